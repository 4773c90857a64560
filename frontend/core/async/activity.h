// Work the front end has in flight: service calls on their way and view
// refreshes queued. The screen check's probe answers "idle" once it is zero.
#pragma once

#include <cstdint>

namespace tw::ui::async {

inline std::int64_t& pendingWork() {
  static std::int64_t n = 0;
  return n;
}

// Counts one piece of work for as long as it lives.
class PendingWork {
 public:
  PendingWork() { ++pendingWork(); }
  ~PendingWork() { --pendingWork(); }
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;
};

}  // namespace tw::ui::async
