// Timers of the front end. Every delay (status polls, reconnection, box
// writes, refresh coalescing) goes through a Scheduler so that tests can run
// them on a virtual clock instead of waiting.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "frontend/core/async/task.h"

typedef struct _GMainContext GMainContext;

namespace tw::ui::async {

using Millis = std::chrono::milliseconds;

class Scheduler {
 public:
  using TimerId = std::uint64_t;  // 0 is never a timer

  virtual ~Scheduler() = default;
  // Runs fn once after delay; a zero delay runs it on a later main-loop turn,
  // never from inside this call.
  virtual TimerId schedule(Millis delay, std::function<void()> fn) = 0;
  // Runs fn once, on the next main-loop turn, before anything is drawn.
  virtual TimerId post(std::function<void()> fn) { return schedule(Millis(0), std::move(fn)); }
  // Forgets a timer that has not fired; unknown or fired ids are ignored.
  virtual void cancel(TimerId id) = 0;
  // Monotonic time since an arbitrary start.
  virtual Millis now() const = 0;
};

// Timers as GLib sources on a main context (the thread-default one when none
// is given).
class MainLoopScheduler final : public Scheduler {
 public:
  explicit MainLoopScheduler(GMainContext* context = nullptr);
  ~MainLoopScheduler() override;
  TimerId schedule(Millis delay, std::function<void()> fn) override;
  TimerId post(std::function<void()> fn) override;
  void cancel(TimerId id) override;
  // Cancels every pending timer and post.
  void cancelAll();
  Millis now() const override;

  // Moves this clock ahead of the real one by d: the timers that fall due on
  // the way fire now, in due order, and the others keep their remaining
  // time. Screen checks use it to reach delays of many seconds without
  // waiting them out.
  void advance(Millis d);

 private:
  struct Pending;
  TimerId attach(void* source, std::function<void()> fn, std::optional<Millis> due);
  static int fire(void* data);

  GMainContext* context_;
  TimerId next_ = 1;
  Millis shift_{0};
  // While advancing, the clock stands at the due time of the timer that
  // runs, so timers it schedules fall due exactly on the moved clock.
  std::optional<Millis> pinned_;
  std::map<TimerId, Pending*> pending_;
};

// The scheduler of the UI thread's default main context.
MainLoopScheduler& mainScheduler();

// A clock that moves only when a test moves it. Timers fire in due order,
// equal times in the order they were scheduled.
class VirtualScheduler final : public Scheduler {
 public:
  TimerId schedule(Millis delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  Millis now() const override { return now_; }

  // Moves the clock forward by d, firing every timer that falls due on the way
  // (also timers scheduled by the ones that fire).
  void advance(Millis d);
  // Fires the timers that are due now, without moving the clock.
  void runDue() { advance(Millis(0)); }
  // Moves the clock to the next timer and fires it; false when none is left.
  bool runNext();
  std::size_t pendingCount() const { return timers_.size(); }
  // When the next timer falls due, relative to now; none when there is none.
  std::optional<Millis> nextDelay() const;

 private:
  struct Key {
    Millis due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  Millis now_{0};
  TimerId next_ = 1;
  std::map<Key, std::function<void()>> timers_;
};

// A task that finishes after d on the given scheduler.
Task<void> sleep(Scheduler& scheduler, Millis d);

}  // namespace tw::ui::async
