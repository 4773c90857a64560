// The rules behind the front end's notifications, message boxes and input
// boxes, kept free of the toolkit: message kinds with their colours, icons
// and default titles, the notification host's queue, the integer input
// box's reading and the batch dialog's percentage.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/theme/color_scheme.h"

namespace tw::ui::alerts {

enum class MessageType { info, success, warning, error, custom };
// "info", "success" ...
std::string_view kindName(MessageType t);

// The notification bar of a kind: background and icon name (drawn white).
struct NotificationStyle {
  theme::Argb background;
  const char* icon;
};
NotificationStyle notificationStyle(MessageType t);

// "信息", "成功", "警告", "错误", "提示".
std::string_view defaultTitle(MessageType t);
// The icon of a message box of this kind.
const char* messageIcon(MessageType t);
// The colour of a kind in a scheme: primary, tertiary, error at alpha 150,
// error, secondary.
theme::Argb messageColor(MessageType t, const theme::ColorScheme& scheme);

struct Notification {
  std::string text;
  int seconds = 3;
  MessageType type = MessageType::info;
  std::uint64_t id = 0;  // given by the queue
};

// The window's notification host: one bar at a time. A replacing bar takes
// the place of the current one at once; a queued bar waits until the current
// one has gone. Each bar leaves after its seconds.
class NotificationQueue {
 public:
  explicit NotificationQueue(async::Scheduler& scheduler = async::mainScheduler()) : scheduler_(scheduler) {}
  ~NotificationQueue();

  std::uint64_t show(Notification n, bool replace);
  // Takes the current bar away now; the next queued one follows.
  void dismissCurrent();

  const std::optional<Notification>& current() const { return current_; }
  std::size_t waiting() const { return queue_.size(); }
  // Called after every change of the current bar.
  std::function<void()> onChange;

 private:
  void next();

  async::Scheduler& scheduler_;
  std::optional<Notification> current_;
  std::deque<Notification> queue_;
  async::Scheduler::TimerId timer_ = 0;
  std::uint64_t nextId_ = 1;
};

// The number an integer input box reports: a whole number above 0, limited
// to max when max is at least 1; none for anything else.
std::optional<std::int64_t> readPositiveInt(std::string_view text, std::int64_t max);

// The progress fraction as a whole percentage, halves upwards: "37%".
std::string progressPercent(double fraction);

}  // namespace tw::ui::alerts
