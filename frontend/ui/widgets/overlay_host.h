// The root of the window's content: a Gtk::Overlay whose main child is the
// app, and whose overlay layer carries the modal dialogs (each over a scrim;
// a tap on the scrim of a dismissible dialog completes it with no value) and
// the notification bars at the bottom. The app frame installs one host; code
// without a place in the view tree reaches it through `OverlayHost::app()`.
#pragma once

#include <gtkmm.h>

#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/core/alerts/alerts.h"
#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"

namespace tw::ui::widgets {

namespace json = boost::json;
using DialogResult = std::optional<json::value>;

class OverlayHost : public Gtk::Overlay {
 public:
  explicit OverlayHost(async::Scheduler& scheduler = async::mainScheduler());
  ~OverlayHost() override;

  // The host of the app frame; null before the frame is built.
  static OverlayHost* app();
  static void setApp(OverlayHost* host);

  void setContent(Gtk::Widget& content);

  // Shows content (the host takes it) as a modal dialog; the task finishes
  // with the value it is closed with, none when dismissed.
  async::Task<DialogResult> openDialog(Gtk::Widget* content, bool dismissible = true, int maxWidth = 560);
  // Closes the dialog holding this widget (or the top one when null).
  bool closeDialog(Gtk::Widget* inside, DialogResult value = std::nullopt);
  bool closeTop(DialogResult value = std::nullopt) { return closeDialog(nullptr, std::move(value)); }
  // The top dialog when it may be dismissed: by Escape, by a tap outside.
  bool dismissTop();
  std::size_t dialogCount() const { return dialogs_.size(); }
  // The content of the top dialog; null when none is open.
  Gtk::Widget* topDialog() const;

  alerts::NotificationQueue& notifications() { return queue_; }
  // Bars given by a view's position queue; without one they replace.
  void notify(alerts::Notification n, bool replace);
  // A bar of the default look holding a ready text view, queued.
  void notifySimple(Gtk::Widget* text, int seconds = 3);

 private:
  struct Dialog {
    Gtk::EventBox* scrim;
    Gtk::Widget* content;
    bool dismissible;
    async::Completer<DialogResult> done;
  };
  void showBar();
  bool onKey(GdkEventKey* event);

  async::Scheduler& scheduler_;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  alerts::NotificationQueue queue_;
  Gtk::Box barArea_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* bar_ = nullptr;
  std::vector<std::pair<std::uint64_t, Gtk::Widget*>> simpleBars_;
};

}  // namespace tw::ui::widgets
