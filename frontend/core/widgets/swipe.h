// A view swiped away sideways: it follows the drag; let go past 40 % of its
// width, or flung faster than 700 pixels a second, it slides out (200 ms)
// and then shrinks to nothing (300 ms) before it counts as dismissed;
// otherwise it slides back. Time comes from a Scheduler so that tests run it
// on a virtual clock.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "frontend/core/async/scheduler.h"

namespace tw::ui::widgets {

class SwipeDismissMotion {
 public:
  static constexpr double kThreshold = 0.4;
  static constexpr double kFlingVelocity = 700;  // pixels per second
  static constexpr async::Millis kMove{200};
  static constexpr async::Millis kShrink{300};

  enum class Phase { rest, dragging, returning, leaving, shrinking, gone };

  SwipeDismissMotion(async::Scheduler& scheduler, std::function<void()> dismissed);
  ~SwipeDismissMotion();
  SwipeDismissMotion(const SwipeDismissMotion&) = delete;
  SwipeDismissMotion& operator=(const SwipeDismissMotion&) = delete;

  // A press on a view this wide; a view sliding back is caught where it is,
  // one on its way out is not.
  void begin(double width);
  // The pointer's sideways movement since the press.
  void drag(double dx);
  // The release.
  void end();

  Phase phase() const { return phase_; }
  bool animating() const {
    return phase_ == Phase::returning || phase_ == Phase::leaving || phase_ == Phase::shrinking;
  }
  // The sideways offset in pixels and the share of its height the view still
  // takes (1 to 0), for now.
  double offset() const;
  double heightFactor() const;

 private:
  double progress() const;  // 0 to 1 of the running phase
  void run(Phase phase, double from, double to, async::Millis duration);
  void finish();
  double velocity() const;

  async::Scheduler& scheduler_;
  std::function<void()> dismissed_;
  Phase phase_ = Phase::rest;
  double width_ = 0;
  double grabbed_ = 0;  // the offset at the press
  double offset_ = 0;   // while dragging
  double from_ = 0, to_ = 0;
  async::Millis since_{0}, duration_{0};
  async::Scheduler::TimerId timer_ = 0;
  std::deque<std::pair<async::Millis, double>> samples_;  // the drag's recent positions
};

}  // namespace tw::ui::widgets
