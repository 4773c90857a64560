// The shared operations with which screens tell the user something or ask
// for one short input: floating notifications, alert, content and help
// dialogs, and the text and integer input boxes. Dialogs dismissed by a tap
// outside complete with no value, which callers treat as cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "frontend/core/alerts/alerts.h"
#include "frontend/core/async/task.h"
#include "frontend/core/models/change_notifier.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

// Without a context the bar replaces the current one on the app's host
// (nothing when there is none yet); with one it queues on that view's host.
void showNotification(const std::string& message, int seconds = 3, alerts::MessageType type = alerts::MessageType::info,
                      Gtk::Widget* context = nullptr);
// A bar of the default look holding the text view, queued on the app's host
// for 3 seconds; without a host an error is logged.
void showSimpleNotification(Gtk::Widget* text);

// "确认操作": true for OK, false for cancel, none when dismissed.
async::Task<std::optional<bool>> showAlertDialog(OverlayHost* host, const std::string& message);
// Content with a "关闭" button.
void showBox(OverlayHost* host, Gtk::Widget* content, Gtk::Widget* title = nullptr);
// Content in a scroll view with one button (the given label or "关闭").
void showSimpleDialog(OverlayHost* host, Gtk::Widget* content, std::optional<std::string> buttonLabel = {},
                      Gtk::Widget* title = nullptr);
void developing(OverlayHost* host);
void showMsg(OverlayHost* host, const std::string& message);

// The text when OK is pressed (and the check, when given, answers true);
// none for cancel or a tap outside.
async::Task<std::optional<std::string>> showTextInputBox(OverlayHost* host, const std::string& title,
                                                         const std::string& initial,
                                                         std::function<bool(const std::string&)> onPressed = {},
                                                         Gtk::Widget* tip = nullptr);
struct IntInputOptions {
  std::int64_t max = 0;
  std::string prefix, suffix;
  Gtk::Widget* title = nullptr;
  std::int64_t value = 1;
};
// OK calls the action with a whole number above 0 (limited to max when max
// is at least 1); the box closes in every case.
async::Task<void> showIntInputBox(OverlayHost* host, std::function<void(std::int64_t)> action,
                                  IntInputOptions o = {});
// OK closes only when the check answers true.
async::Task<void> inputBox(OverlayHost* host, std::function<bool(const std::string&)> check, const std::string& title,
                           const std::string& initial);

}  // namespace tw::ui::widgets

namespace tw::ui::widgets {

// The two dialogs of the filter workspace: content with cancel and OK; OK
// runs the action and closes the dialog.
async::Task<void> showFilterDialog(OverlayHost* host, Gtk::Widget* content, std::function<void()> onOk,
                                   Gtk::Widget* title = nullptr);
// An editor in a dialog: OK closes it only when the action's task answers
// true and the dialog is still open.
async::Task<void> showEditorDialog(OverlayHost* host, Gtk::Widget* editor, std::function<async::Task<bool>()> onOk,
                                   Gtk::Widget* title = nullptr, bool scrollable = true);

// One option row of a choice dialog: a tap closes the top dialog with its value.
Gtk::Widget* DialogDemoItem(OverlayHost* host, const std::string& icon, theme::Argb color, const std::string& text,
                            std::int64_t value);

// What the batch progress dialog reads of its batch model.
struct BatchProgress {
  virtual ~BatchProgress() = default;
  virtual double progress() const = 0;     // 0 to 1
  virtual bool cancelling() const = 0;
  virtual models::ChangeNotifier& notifier() = 0;
};

// The progress dialog of long batch runs: a spinner, the whole percentage,
// "正在取消..." while cancelling, one button ("取消", then "关闭") running the
// caller's action. It follows the model while shown and stops when closed.
class BatchProgressDialog : public Gtk::Box {
 public:
  BatchProgressDialog(BatchProgress& model, std::function<void()> onButton);
  ~BatchProgressDialog() override;

 private:
  void refresh();
  BatchProgress& model_;
  Gtk::Label percent_, cancelling_;
  Gtk::Button button_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
};

}  // namespace tw::ui::widgets
