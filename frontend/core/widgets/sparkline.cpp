#include "frontend/core/widgets/sparkline.h"

#include <algorithm>
#include <cmath>

namespace tw::ui::widgets {

std::vector<Point> sparklinePoints(const std::vector<double>& values, double width, double height) {
  std::vector<Point> out;
  if (!usable(width) || !usable(height) || values.size() < 2) return out;
  double lo = INFINITY, hi = -INFINITY;
  int usableCount = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    ++usableCount;
  }
  if (usableCount < 2) return out;
  // The index range comes from all values, so a left-out one keeps its place.
  double step = width / static_cast<double>(values.size() - 1);
  double span = hi - lo;
  for (std::size_t i = 0; i < values.size(); ++i) {
    double v = values[i];
    if (!std::isfinite(v)) continue;
    double y = span > 0 && std::isfinite(span) ? height - (v - lo) / span * height : height / 2;
    if (!std::isfinite(y)) y = height / 2;
    out.push_back({static_cast<double>(i) * step, y});
  }
  return out;
}

std::vector<Point> lerpPoints(const std::vector<Point>& from, const std::vector<Point>& to, double t) {
  if (!(t < 1)) return to;
  t = std::max(0.0, t);
  std::vector<Point> out = to;
  for (std::size_t i = 0; i < out.size() && i < from.size(); ++i) {
    out[i].x = from[i].x + (to[i].x - from[i].x) * t;
    out[i].y = from[i].y + (to[i].y - from[i].y) * t;
  }
  return out;
}

}  // namespace tw::ui::widgets
