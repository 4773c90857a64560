/*
 * Maps message kinds to names, icons and colours, runs the notification queue, and reads and
 * formats the dialogs' numbers. In the queue, show adds a bar to the deque, and next moves the
 * front one into current_ and starts its timer. The timer or dismissCurrent then empties current_
 * and calls next again, so at most one timer runs, and timer_ is 0 when none does.
 */
#include "frontend/core/alerts/alerts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "frontend/core/utils/json.h"

namespace tw::ui::alerts {

std::string_view kindName(MessageType t) {
  switch (t) {
    case MessageType::info: return "info";
    case MessageType::success: return "success";
    case MessageType::warning: return "warning";
    case MessageType::error: return "error";
    case MessageType::custom: return "custom";
  }
  return "info";
}

NotificationStyle notificationStyle(MessageType t) {
  switch (t) {
    case MessageType::success: return {0xFF388E3C, "emblem-ok-symbolic"};
    case MessageType::warning: return {0xFFF57C00, "dialog-warning-symbolic"};
    case MessageType::error: return {0xFFD32F2F, "dialog-error-symbolic"};
    // No caller passes custom; it looks like info.
    case MessageType::info:
    case MessageType::custom: break;
  }
  return {0xFF37474F, "dialog-information-symbolic"};
}

std::string_view defaultTitle(MessageType t) {
  switch (t) {
    case MessageType::info: return "信息";
    case MessageType::success: return "成功";
    case MessageType::warning: return "警告";
    case MessageType::error: return "错误";
    case MessageType::custom: return "提示";
  }
  return "信息";
}

const char* messageIcon(MessageType t) {
  switch (t) {
    case MessageType::info: return "dialog-information-symbolic";
    case MessageType::success: return "emblem-ok-symbolic";
    case MessageType::warning: return "dialog-warning-symbolic";
    case MessageType::error: return "dialog-error-symbolic";
    case MessageType::custom: return "starred-symbolic";
  }
  return "dialog-information-symbolic";
}

theme::Argb messageColor(MessageType t, const theme::ColorScheme& s) {
  switch (t) {
    case MessageType::info: return s.primary;
    case MessageType::success: return s.tertiary;
    // Replaces the scheme's own alpha with 150 (0x96) and keeps the other three bytes: 0xFF112233
    // becomes 0x96112233.
    case MessageType::warning: return (s.error & 0x00FFFFFFu) | (150u << 24);
    case MessageType::error: return s.error;
    case MessageType::custom: return s.secondary;
  }
  return s.primary;
}

NotificationQueue::~NotificationQueue() {
  // The timer's callback captures this, so a pending one must not outlive the queue.
  if (timer_ != 0) scheduler_.cancel(timer_);
}

std::uint64_t NotificationQueue::show(Notification n, bool replace) {
  n.id = nextId_++;
  std::uint64_t id = n.id;
  if (replace) {
    // The front place puts this bar ahead of those already waiting, so the next() inside
    // dismissCurrent picks it.
    queue_.push_front(std::move(n));
    if (current_) return dismissCurrent(), id;
  } else {
    queue_.push_back(std::move(n));
  }
  if (!current_) next();
  return id;
}

void NotificationQueue::dismissCurrent() {
  if (timer_ != 0) scheduler_.cancel(timer_);
  timer_ = 0;
  current_.reset();
  next();
}

void NotificationQueue::next() {
  if (queue_.empty()) {
    if (onChange) onChange();
    return;
  }
  current_ = std::move(queue_.front());
  queue_.pop_front();
  timer_ = scheduler_.schedule(async::Millis(current_->seconds * 1000), [this] {
    // This timer is spent; zeroing its id first keeps a later dismissCurrent or the destructor
    // from cancelling it.
    timer_ = 0;
    current_.reset();
    next();
  });
  if (onChange) onChange();
}

std::optional<std::int64_t> readPositiveInt(std::string_view text, std::int64_t max) {
  std::string s = utils::trim(text);
  // With digits only, strtoll meets no sign, point or trailing text; a number too long for it
  // shows as ERANGE below.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno == ERANGE || v <= 0) return std::nullopt;
  if (max >= 1 && v > max) v = max;
  return v;
}

std::string progressPercent(double fraction) {
  // 0.374 gives 37.9, floored to 37; 0.375 gives exactly 38. Fractions above 1 are not capped.
  return std::to_string(static_cast<long long>(std::floor(fraction * 100 + 0.5))) + "%";
}

}  // namespace tw::ui::alerts
