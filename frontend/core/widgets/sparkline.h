// The sparkline's points: the values spread over the box's width, the
// smallest at the bottom edge and the largest at the top.
#pragma once

#include <vector>

#include "frontend/core/widgets/geometry.h"

namespace tw::ui::widgets {

// Values that are not finite are left out (the line joins their neighbours);
// equal values give a flat line through the middle. Fewer than two usable
// values, or an empty box, give no points.
std::vector<Point> sparklinePoints(const std::vector<double>& values, double width, double height);

// The line part of the way (t from 0 to 1) from one set of points to another,
// for the change to new values; points without a partner appear at once.
std::vector<Point> lerpPoints(const std::vector<Point>& from, const std::vector<Point>& to, double t);

}  // namespace tw::ui::widgets
