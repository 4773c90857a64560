// Plain geometry of the painted components, in logical pixels, so that their
// layout rules are computed and tested without a display.
#pragma once

#include <cmath>

namespace tw::ui::widgets {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  Point centre() const { return {x + width / 2, y + height / 2}; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool operator==(const Rect&) const = default;
};

// Corner radii, clockwise from the top left.
struct Corners {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
  static constexpr Corners all(double r) { return {r, r, r, r}; }
  bool operator==(const Corners&) const = default;
};

// Space around a box.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static constexpr Insets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
};

// A length that a painter may use: finite and not negative.
inline bool usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace tw::ui::widgets
