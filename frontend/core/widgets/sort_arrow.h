// The sort arrow's turn: each change of direction turns it by half a turn
// in 150 ms (ease-in), and a change back while it turns reverses the turn.
// Time comes from a Scheduler so that tests run it on a virtual clock.
#pragma once

#include <functional>

#include "frontend/core/async/scheduler.h"

namespace tw::ui::widgets {

// The ease-in curve, cubic (0.42, 0) (1, 1).
double easeIn(double t);

class SortArrowMotion {
 public:
  static constexpr async::Millis kDuration{150};

  SortArrowMotion(async::Scheduler& scheduler, bool ascending, async::Millis duration = kDuration);
  ~SortArrowMotion();
  SortArrowMotion(const SortArrowMotion&) = delete;
  SortArrowMotion& operator=(const SortArrowMotion&) = delete;

  // The header was rebuilt with this direction.
  void configure(bool ascending);
  // The arrow's rotation in radians (0: pointing up), for now.
  double angle() const;
  bool animating() const { return direction_ != 0; }
  // Called when a turn settles (the view stops its frame ticks).
  void onSettled(std::function<void()> fn) { settled_ = std::move(fn); }

 private:
  double progress() const;  // 0 to 1 of the running turn
  void run(int direction);
  void finish();

  async::Scheduler& scheduler_;
  async::Millis duration_;
  bool ascending_;
  double offset_;
  // The turn's progress at `since`, and its direction: +1, -1 or 0 at rest.
  double from_ = 0;
  async::Millis since_{0};
  int direction_ = 0;
  async::Scheduler::TimerId timer_ = 0;
  std::function<void()> settled_;
};

}  // namespace tw::ui::widgets
