// The message boxes of the front end: one per kind of message, the
// confirmation box that answers true or false (no value when dismissed), the
// processing dialog that a tap outside cannot close, and its dismissal.
// `host` is the overlay of the window (the app's when null); without one
// nothing is shown and the tasks finish at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frontend/core/alerts/alerts.h"
#include "frontend/core/async/task.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

using alerts::MessageType;

struct MessageOptions {
  std::optional<std::string> confirmText;
  std::optional<std::string> title;
  std::function<void()> onConfirm;
  std::optional<theme::Argb> customColor;
  std::optional<std::string> customIcon;  // an icon name
};

struct MessageBox {
  static async::Task<void> show(OverlayHost* host, std::string message, MessageType type, MessageOptions o = {});
  static async::Task<void> info(OverlayHost* host, std::string message, std::optional<std::string> title = {});
  static async::Task<void> warning(OverlayHost* host, std::string message, std::optional<std::string> title = {});
  static async::Task<void> error(OverlayHost* host, std::string message, std::optional<std::string> title = {});
  static async::Task<void> success(OverlayHost* host);
  static async::Task<std::optional<bool>> showConfirm(OverlayHost* host, std::string message, std::string title,
                                                      std::string cancelText = "取消",
                                                      std::string confirmText = "确认",
                                                      MessageType type = MessageType::info);
  static void showLoading(OverlayHost* host);
  static void dismiss(OverlayHost* host);
};

// The host of a view's position, else the app's.
OverlayHost* hostOf(Gtk::Widget* context);

// A plain text button and a filled one in a colour (text black or white by luminance).
Gtk::Button* textButton(const std::string& label, const std::string& name);
Gtk::Button* filledButton(const std::string& label, const std::string& name, theme::Argb color);

}  // namespace tw::ui::widgets
