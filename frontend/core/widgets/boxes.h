// The geometry of boxes and box decorations: the corner rules of grouped
// cards and label boxes, the corner ribbon, the colour bands and the wrap of
// equal tiles.
#pragma once

#include <vector>

#include "frontend/core/widgets/geometry.h"

namespace tw::ui::widgets {

// A card's corners by its place in a group: large outer corners, small inner ones.
Corners cardBoxCorners(bool first, bool last);
// A label box's frame follows the card rule; its captions share the frame's
// corner and round their opposite corner by 9.
inline Corners labelBoxCorners(bool first, bool last) { return cardBoxCorners(first, last); }
Corners labelCaptionCorners(bool first);
Corners labelBottomCaptionCorners(bool last);

// The corner ribbon in a box's top-right corner.
struct BadgeGeometry {
  double x = 0, y = 0;  // top left of the size by size square, box coordinates
  double size = 0;
  double cornerRadius = 0;  // of the box's top-right corner
  double textWidth = 0;     // the diagonal the text is centred on
  double textShift = 0;     // the text moves by (shift, -shift) before it turns
  double angle = 0;         // of the text line, radians
};
inline constexpr double kBadgeSize = 27;
// textHeight: the laid-out height of the badge text. Empty (size 0) when the
// size is not usable.
BadgeGeometry badgeGeometry(double boxWidth, double size, double textHeight);

// One band of a colour-band box.
struct Band {
  Rect rect;
  Corners corners;
};
// Equal vertical bands left to right; the outer bands take the box's outer
// corners. None for no colours or an empty box.
std::vector<Band> colorBands(const Rect& box, int count, const Corners& corners);

// Tiles of a wrap: how many whole items fit on a line and how wide each is
// then, so that a line is filled exactly. At least one per line.
struct WrapLine {
  int columns = 1;
  double itemWidth = 0;
};
WrapLine wrapAutoLine(double available, double itemWidth);

}  // namespace tw::ui::widgets
