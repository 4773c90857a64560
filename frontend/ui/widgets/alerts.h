// The shared operations with which screens tell the user something or ask
// for one short input: floating notifications, alert, content and help
// dialogs, and the text and integer input boxes. Dialogs dismissed by a tap
// outside complete with no value, which callers treat as cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontend/core/alerts/alerts.h"
#include "frontend/core/async/task.h"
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
