/*
 * Turns box sizes and group positions into corner radii, ribbon placement, bands and tile widths.
 * The functions are independent and keep no state; they share only the three radii below. Unusable
 * sizes give an empty or zero-width result instead of an error.
 */
#include "frontend/core/widgets/boxes.h"

#include <algorithm>
#include <cmath>

namespace tw::ui::widgets {

namespace {
constexpr double kWide = 12, kNarrow = 3, kCaptionInner = 9;
}

Corners cardBoxCorners(bool first, bool last) {
  double top = first ? kWide : kNarrow, bottom = last ? kWide : kNarrow;
  return {top, top, bottom, bottom};
}

// Corners run clockwise from the top left, so this rounds the top left with the frame and the
// bottom right by 9.
Corners labelCaptionCorners(bool first) { return {first ? kWide : kNarrow, 0, kCaptionInner, 0}; }

// Mirrors the top caption: the bottom left follows the frame and the top right is rounded by 9.
Corners labelBottomCaptionCorners(bool last) { return {0, kCaptionInner, 0, last ? kWide : kNarrow}; }

BadgeGeometry badgeGeometry(double boxWidth, double size, double textHeight) {
  BadgeGeometry g;
  if (!usable(size) || !std::isfinite(boxWidth)) return g;
  g.size = size;
  g.x = boxWidth - size;
  g.y = 0;
  // A ribbon smaller than 12 limits the radius to its own side.
  g.cornerRadius = std::min(12.0, size);
  g.textWidth = size * std::sqrt(2.0);
  double h = std::isfinite(textHeight) && textHeight > 0 ? textHeight : 0;
  // For a text height of 14 this is 1.4142 * 0.42 * 14 + 1, about 9.32.
  g.textShift = std::sqrt(2.0) * 0.42 * h + 1;
  g.angle = 0.785398;
  return g;
}

std::vector<Band> colorBands(const Rect& box, int count, const Corners& corners) {
  std::vector<Band> bands;
  if (count <= 0 || !usable(box.width) || !usable(box.height)) return bands;
  double w = box.width / count;
  for (int i = 0; i < count; ++i) {
    Band b;
    // The last band takes what is left up to the box's right edge, so rounding in w cannot leave a
    // gap there.
    b.rect = {box.x + i * w, box.y, i == count - 1 ? box.right() - (box.x + i * w) : w, box.height};
    if (i == 0) {
      b.corners.topLeft = corners.topLeft;
      b.corners.bottomLeft = corners.bottomLeft;
    }
    // Not an else: a single band is both first and last and needs all four corners.
    if (i == count - 1) {
      b.corners.topRight = corners.topRight;
      b.corners.bottomRight = corners.bottomRight;
    }
    bands.push_back(b);
  }
  return bands;
}

WrapLine wrapAutoLine(double available, double itemWidth) {
  WrapLine line;
  if (!std::isfinite(available) || available <= 0) return {1, 0};
  // 450 over 140 gives 3 columns of 150. An item wider than the line floors to 0 and is raised to
  // 1, which also keeps the division below valid.
  if (usable(itemWidth)) line.columns = std::max(1, static_cast<int>(std::floor(available / itemWidth)));
  line.itemWidth = available / line.columns;
  return line;
}

}  // namespace tw::ui::widgets
