/*
 * Derives the arrow's angle from the clock whenever it is asked for. A turn is stored as its
 * starting progress, time and direction, and a single timer ends it; finish then moves a completed
 * half turn into offset_, so the angle doesn't jump.
 */
#include "frontend/core/widgets/sort_arrow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw::ui::widgets {

double easeIn(double t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  constexpr double x1 = 0.42, y1 = 0, x2 = 1, y2 = 1;
  auto bezier = [](double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    (bezier(x1, x2, mid) < t ? lo : hi) = mid;
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

SortArrowMotion::SortArrowMotion(async::Scheduler& scheduler, bool ascending, async::Millis duration)
    : scheduler_(scheduler),
      duration_(duration.count() > 0 ? duration : kDuration),
      ascending_(ascending),
      offset_(ascending ? 0 : std::numbers::pi) {}

SortArrowMotion::~SortArrowMotion() { scheduler_.cancel(timer_); }

double SortArrowMotion::progress() const {
  if (direction_ == 0) return from_;
  double elapsed = static_cast<double>((scheduler_.now() - since_).count()) / static_cast<double>(duration_.count());
  return std::clamp(from_ + direction_ * elapsed, 0.0, 1.0);
}

double SortArrowMotion::angle() const { return offset_ + std::numbers::pi * easeIn(progress()); }

void SortArrowMotion::configure(bool ascending) {
  if (ascending == ascending_) return;
  ascending_ = ascending;
  // Forward from rest or while turning back, else back: the arrow always
  // heads for the orientation of the new direction.
  run(direction_ == 1 ? -1 : 1);
}

void SortArrowMotion::run(int direction) {
  // Progress must be read before since_ and direction_ change. Reversed after 60 of 150 ms, the
  // turn goes back from 0.4 and needs 60 ms.
  from_ = progress();
  since_ = scheduler_.now();
  direction_ = direction;
  scheduler_.cancel(timer_);
  double left = direction > 0 ? 1 - from_ : from_;
  auto delay = async::Millis(static_cast<long long>(std::ceil(left * static_cast<double>(duration_.count()))));
  timer_ = scheduler_.schedule(delay, [this] {
    timer_ = 0;
    finish();
  });
}

void SortArrowMotion::finish() {
  // A reversed turn ends where it began, so only a forward one adds to the offset.
  if (direction_ > 0) offset_ += std::numbers::pi;
  offset_ = std::fmod(offset_, 2 * std::numbers::pi);
  from_ = 0;
  direction_ = 0;
  if (settled_) settled_();
}

}  // namespace tw::ui::widgets
