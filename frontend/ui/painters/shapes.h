// Cairo painters of the shared components. Pure cairo and Pango on any
// surface, so that they are checked on image surfaces without a display;
// the widgets call them from their draw handlers.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/core/widgets/connector_lines.h"
#include "frontend/core/widgets/geometry.h"
#include "frontend/core/widgets/qr.h"
#include "frontend/ui/painters/theme.h"

namespace tw::ui::painters {

using widgets::Corners;
using widgets::Point;
using widgets::Rect;

// A path of a rectangle with rounded corners (radii held to half the sides).
void roundedRect(cairo_t* cr, const Rect& r, const Corners& corners);

// A one-line Pango layout of the text in the theme's face at a size (pixels).
struct TextStyle {
  double size = 14;
  int weight = 400;
  std::string family;  // the theme's face when empty
};
PangoLayout* textLayout(cairo_t* cr, const std::string& text, const TextStyle& style);
// Draws the text centred in a box, cut with an ellipsis when wider.
void centredText(cairo_t* cr, const Rect& box, const std::string& text, const TextStyle& style, Argb color);

// The corner ribbon of a box with its text along the diagonal.
void paintBadge(cairo_t* cr, const Rect& box, Argb color, double size, const std::string& text, Argb textColor,
                double fontSize = 10);
// Equal bands of the colours over the box, clipped to its rounded corners.
void paintColorBands(cairo_t* cr, const Rect& box, const std::vector<Argb>& colors, const Corners& corners);

// The dark modules in a square of the side at the origin; nothing for an
// empty matrix.
void paintQr(cairo_t* cr, double side, const widgets::QrMatrix& matrix, Argb color);
// A line 1 wide with flat ends through the points.
void paintSparkline(cairo_t* cr, const std::vector<Point>& points, Argb color);
// Straight lines 0.6 wide with round caps and joins.
void paintConnectors(cairo_t* cr, const std::vector<widgets::ConnectorLine>& lines);
// An upward arrow of the size centred at a point, turned by the angle.
void paintSortArrow(cairo_t* cr, Point centre, double size, double angle, Argb color);

// A gradient over a box; points are fractions of its width and height.
struct Gradient {
  enum class Kind { linear, radial, sweep };
  Kind kind = Kind::linear;
  std::vector<Argb> colors;
  std::vector<double> stops;  // evenly spread when empty
  Point begin{0, 0.5}, end{1, 0.5};  // linear
  Point centre{0.5, 0.5};             // radial and sweep
  double radius = 0.5;                // radial, of the box's shorter side

  static Gradient linear(std::vector<Argb> colors, Point begin = {0, 0.5}, Point end = {1, 0.5});
  static Gradient radial(std::vector<Argb> colors, Point centre = {0.5, 0.5}, double radius = 0.5);
  // Clockwise from the right of the centre, once round.
  static Gradient sweep(std::vector<Argb> colors, Point centre = {0.5, 0.5});
  // The colour at a place from 0 to 1 along the gradient.
  Argb at(double t) const;
};
// The text's letters filled with the gradient over the text's own box, at
// the origin; answers the text's size.
widgets::Size paintGradientText(cairo_t* cr, const std::string& text, const Gradient& gradient,
                                const TextStyle& style, PangoAlignment alignment = PANGO_ALIGN_LEFT);

}  // namespace tw::ui::painters
