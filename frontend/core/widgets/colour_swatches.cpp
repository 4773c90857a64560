/*
 * Supplies the colours of a colour panel: two fixed lists, a row of shades and a hue wheel. The
 * lists are built on first use and handed out by reference, so callers share one copy. Shades come
 * from mixing a colour with white or black, and wheel colours are computed from the angle alone.
 */
#include "frontend/core/widgets/colour_swatches.h"

#include <cmath>

namespace tw::ui::widgets {

namespace {

// t is the share of b: a channel of 100 mixed with 255 at 0.2 gives 80 + 51 = 131. The alphas of
// both inputs are ignored and the result is opaque.
theme::Argb mix(theme::Argb a, theme::Argb b, double t) {
  auto ch = [&](int shift) {
    double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<theme::Argb>(std::lround(x)) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace

const std::vector<theme::Argb>& primarySwatches() {
  static const std::vector<theme::Argb> v = {
      0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50,
      0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B};
  return v;
}

const std::vector<theme::Argb>& accentSwatches() {
  static const std::vector<theme::Argb> v = {0xFFFF5252, 0xFFFF4081, 0xFFE040FB, 0xFF7C4DFF, 0xFF536DFE, 0xFF448AFF,
                                             0xFF40C4FF, 0xFF18FFFF, 0xFF64FFDA, 0xFF69F0AE, 0xFFB2FF59, 0xFFEEFF41,
                                             0xFFFFFF00, 0xFFFFD740, 0xFFFFAB40, 0xFFFF6E40};
  return v;
}

std::vector<theme::Argb> shadesOf(theme::Argb c) {
  std::vector<theme::Argb> out;
  // The shares of white fall, so the row runs from the palest shade towards c.
  for (double t : {0.9, 0.75, 0.6, 0.4, 0.2}) out.push_back(mix(c, 0xFFFFFFFF, t));
  // c is added unmixed and keeps its own alpha, unlike its nine neighbours.
  out.push_back(c);
  for (double t : {0.15, 0.3, 0.45, 0.6}) out.push_back(mix(c, 0xFF000000, t));
  return out;
}

theme::Argb wheelColour(double degrees) {
  // The inner fmod keeps the sign of a negative angle, so 360 is added and the remainder taken
  // again: -30 becomes 330, which is 5.5 sixths of the wheel.
  double h = std::fmod(std::fmod(degrees, 360) + 360, 360) / 60;
  // The channel that is neither full nor 0 rises and falls between neighbouring sixths. At 90
  // degrees h is 1.5 and x is 0.5, giving red 128, green 255 and blue 0.
  double x = 1 - std::fabs(std::fmod(h, 2) - 1);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
  }
  auto ch = [](double v) { return static_cast<theme::Argb>(std::lround(v * 255)); };
  return 0xFF000000u | ch(r) << 16 | ch(g) << 8 | ch(b);
}

}  // namespace tw::ui::widgets
