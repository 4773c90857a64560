#include "frontend/core/widgets/swipe.h"

#include <algorithm>
#include <cmath>

namespace tw::ui::widgets {

namespace {

// The speed at the release is the movement of its last 50 ms.
constexpr async::Millis kVelocityWindow{50};

async::Millis share(async::Millis whole, double part) {
  return async::Millis(static_cast<long long>(std::ceil(std::clamp(part, 0.0, 1.0) * static_cast<double>(whole.count()))));
}

}  // namespace

SwipeDismissMotion::SwipeDismissMotion(async::Scheduler& scheduler, std::function<void()> dismissed)
    : scheduler_(scheduler), dismissed_(std::move(dismissed)) {}

SwipeDismissMotion::~SwipeDismissMotion() { scheduler_.cancel(timer_); }

double SwipeDismissMotion::progress() const {
  if (duration_.count() <= 0) return 1;
  double elapsed = static_cast<double>((scheduler_.now() - since_).count()) / static_cast<double>(duration_.count());
  return std::clamp(elapsed, 0.0, 1.0);
}

double SwipeDismissMotion::offset() const {
  switch (phase_) {
    case Phase::dragging:
      return offset_;
    case Phase::returning:
    case Phase::leaving:
      return from_ + (to_ - from_) * progress();
    case Phase::shrinking:
    case Phase::gone:
      return to_;
    case Phase::rest:
      break;
  }
  return 0;
}

double SwipeDismissMotion::heightFactor() const {
  if (phase_ == Phase::gone) return 0;
  if (phase_ == Phase::shrinking) return 1 - progress();
  return 1;
}

void SwipeDismissMotion::begin(double width) {
  if (!(width > 0) || (phase_ != Phase::rest && phase_ != Phase::returning)) return;
  grabbed_ = offset();
  scheduler_.cancel(timer_);
  timer_ = 0;
  width_ = width;
  offset_ = grabbed_;
  phase_ = Phase::dragging;
  samples_.clear();
  samples_.emplace_back(scheduler_.now(), offset_);
}

void SwipeDismissMotion::drag(double dx) {
  if (phase_ != Phase::dragging) return;
  offset_ = std::clamp(grabbed_ + dx, -width_, width_);
  auto now = scheduler_.now();
  samples_.emplace_back(now, offset_);
  while (samples_.size() > 2 && now - samples_.front().first > kVelocityWindow) samples_.pop_front();
}

double SwipeDismissMotion::velocity() const {
  // Held still before the release: no fling.
  if (samples_.size() < 2 || scheduler_.now() - samples_.back().first > kVelocityWindow) return 0;
  auto dt = samples_.back().first - samples_.front().first;
  if (dt.count() <= 0) return 0;
  return (samples_.back().second - samples_.front().second) * 1000.0 / static_cast<double>(dt.count());
}

void SwipeDismissMotion::end() {
  if (phase_ != Phase::dragging) return;
  double v = velocity();
  // A quick flick in the direction of the drag counts like a long drag.
  bool flung = std::abs(v) >= kFlingVelocity && (offset_ == 0 || (v > 0) == (offset_ > 0));
  if (flung || std::abs(offset_) >= kThreshold * width_) {
    double target = (flung ? v > 0 : offset_ > 0) ? width_ : -width_;
    run(Phase::leaving, offset_, target, share(kMove, std::abs(target - offset_) / width_));
  } else {
    run(Phase::returning, offset_, 0, share(kMove, std::abs(offset_) / width_));
  }
}

void SwipeDismissMotion::run(Phase phase, double from, double to, async::Millis duration) {
  phase_ = phase;
  from_ = from;
  to_ = to;
  since_ = scheduler_.now();
  duration_ = duration;
  scheduler_.cancel(timer_);
  timer_ = scheduler_.schedule(duration, [this] {
    timer_ = 0;
    finish();
  });
}

void SwipeDismissMotion::finish() {
  switch (phase_) {
    case Phase::returning:
      phase_ = Phase::rest;
      break;
    case Phase::leaving:
      run(Phase::shrinking, to_, to_, kShrink);
      break;
    case Phase::shrinking:
      phase_ = Phase::gone;
      if (dismissed_) dismissed_();
      break;
    default:
      break;
  }
}

}  // namespace tw::ui::widgets
