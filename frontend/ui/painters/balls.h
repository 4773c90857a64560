// Cairo painters of the number balls and tiles.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>

#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/selectable_tile.h"
#include "frontend/ui/painters/shapes.h"

namespace tw::ui::painters {

struct CodeBallLook {
  std::optional<std::string> text;
  Argb color = widgets::kBallRed;
  std::optional<Argb> borderColor;
  std::optional<Argb> textColor;
  double width = 21, height = 21;
  std::optional<double> fontSize;
  double elevation = 0;
  bool circle = true;
  int fontWeight = 500;
  // Set while a change of shape runs: the corner radius between the two.
  std::optional<double> cornerRadius;
};
// Part of the way from one look to another: colours, sizes and the corner
// rounding move; the text and font of the new look show at once.
CodeBallLook lerpLook(const CodeBallLook& from, const CodeBallLook& to, double t);
// The ball with its top-left corner at the origin.
void paintCodeBall(cairo_t* cr, const CodeBallLook& look);

// A flat cell with a centred number.
void paintBallRectangle(cairo_t* cr, const Rect& box, Argb color, const std::string& text, double fontSize,
                        Argb textColor, bool bold);
// A text that shrinks in steps of 1 down to 3 until it fits the box; answers
// the size drawn at.
double paintBallText(cairo_t* cr, const Rect& box, const std::string& text, double fontSize, Argb color,
                     const std::string& family = {});
// The size at which a text fits the box, as paintBallText draws it.
double ballTextFitSize(cairo_t* cr, const Rect& box, const std::string& text, double fontSize,
                       const std::string& family = {});

// The tile's fill, label, border and shadow.
void paintSelectableTile(cairo_t* cr, const Rect& box, Argb color, const std::string& label, double fontSize,
                         Argb labelColor, const widgets::TileLook& look);

}  // namespace tw::ui::painters
