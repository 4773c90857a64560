/*
 * Draws number balls and flat tiles on a cairo context and mixes two ball looks while a ball
 * changes shape. The painters check their box first and then work from back to front: shadow,
 * fill, border, label, so that each layer covers the one before. Font sizes, shades and shadow
 * figures come from the widgets code, while outlines and centred text come from the shape
 * painters. A text that has to shrink is measured by ballTextFitSize and then drawn at the size
 * found.
 */
#include "frontend/ui/painters/balls.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace tw::ui::painters {

namespace {
bool usableBox(const Rect& r) { return widgets::usable(r.width) && widgets::usable(r.height); }

// A soft shadow as a few widening, fading copies of the shape.
void shadow(cairo_t* cr, const Rect& r, const Corners& corners, Argb color, double alpha, double dy, double blur,
            double spread) {
  if (alpha <= 0) return;
  // One copy for every 2 of blur, at least one: a blur of 5 gives 3 copies.
  int steps = std::max(1, static_cast<int>(std::ceil(blur / 2)));
  for (int i = steps; i >= 1; --i) {
    // The widest copy comes first. A blur of 4 without spread gives 2 copies, grown by 2 and then
    // by 1 on each side.
    double grow = spread + blur * i / steps / 2;
    Rect s{r.x - grow, r.y - grow + dy, r.width + 2 * grow, r.height + 2 * grow};
    Corners c{corners.topLeft + grow, corners.topRight + grow, corners.bottomRight + grow, corners.bottomLeft + grow};
    roundedRect(cr, s, c);
    // The copies overlap, so their strength adds up towards the middle and thins out at the rim.
    setSource(cr, color, alpha / steps);
    cairo_fill(cr);
  }
}
}  // namespace

namespace {
double cornerOf(const CodeBallLook& look) {
  // A radius set during a change of shape wins over the circle flag.
  return look.cornerRadius.value_or(look.circle ? look.height / 2 : 3);
}
double mix(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

CodeBallLook lerpLook(const CodeBallLook& from, const CodeBallLook& to, double t) {
  // Written as a negation so that NaN also ends at the new look. Returning it unmixed leaves its
  // corner radius as it was, so a finished change follows the circle flag again.
  if (!(t < 1)) return to;
  t = std::max(0.0, t);
  CodeBallLook look = to;
  look.color = widgets::lerpColor(from.color, to.color, t);
  // A border mixes only when both looks have one; otherwise the new look's border, or its absence,
  // shows at once.
  if (from.borderColor && to.borderColor) look.borderColor = widgets::lerpColor(*from.borderColor, *to.borderColor, t);
  look.width = mix(from.width, to.width, t);
  look.height = mix(from.height, to.height, t);
  look.elevation = mix(from.elevation, to.elevation, t);
  look.cornerRadius = mix(cornerOf(from), cornerOf(to), t);
  return look;
}

void paintCodeBall(cairo_t* cr, const CodeBallLook& look) {
  Rect box{0, 0, look.width, look.height};
  if (!usableBox(box)) return;
  Corners corners = Corners::all(cornerOf(look));
  cairo_save(cr);
  if (auto s = widgets::codeBallShadow(look.elevation)) {
    shadow(cr, box, corners, widgets::kBlack, s->opacity, s->offsetY, s->blur, 0);
  }
  // The shading reaches half the shorter side; on an oblong ball the last shade carries on beyond
  // it.
  double cx = look.width / 2, cy = look.height / 2, r = std::min(look.width, look.height) / 2;
  cairo_pattern_t* fill = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  Rgba base = Rgba::of(look.color);
  const auto& shades = widgets::kBallShadeOpacities;
  for (std::size_t i = 0; i < shades.size(); ++i) {
    // The shades are spread evenly from 0 at the centre to 1 at the rim, which takes at least two
    // of them.
    cairo_pattern_add_color_stop_rgba(fill, static_cast<double>(i) / (shades.size() - 1), base.r, base.g, base.b,
                                      shades[i] * base.a);
  }
  roundedRect(cr, box, corners);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // The context keeps its own reference to the pattern, so this gives up only the local one.
  cairo_pattern_destroy(fill);
  if (look.borderColor) {
    // The inset of 0.3 is half the line width, so the stroke stays inside the box: at a width of
    // 21 the line runs from 0.3 to 20.7 and its outer edge from 0 to 21.
    roundedRect(cr, {0.3, 0.3, look.width - 0.6, look.height - 0.6}, corners);
    cairo_set_line_width(cr, 0.6);
    setSource(cr, *look.borderColor);
    cairo_stroke(cr);
  }
  if (look.text && !look.text->empty()) {
    double size = widgets::codeBallFontSize(*look.text, look.height, look.fontSize);
    centredText(cr, box, *look.text, {size, look.fontWeight, {}}, widgets::codeBallTextColor(look.color, look.textColor));
  }
  cairo_restore(cr);
}

void paintBallRectangle(cairo_t* cr, const Rect& box, Argb color, const std::string& text, double fontSize,
                        Argb textColor, bool bold) {
  if (!usableBox(box)) return;
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  setSource(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
  centredText(cr, box, text, {widgets::ballBoxFontSize(box.height, fontSize), bold ? 700 : 400, {}}, textColor);
}

double ballTextFitSize(cairo_t* cr, const Rect& box, const std::string& text, double fontSize,
                       const std::string& family) {
  double start = widgets::ballBoxFontSize(box.height, fontSize);
  // Each size tried gets a fresh layout, released before the answer. Weight 400 must match the one
  // in paintBallText, or the drawn text could be wider than the one measured.
  return widgets::fitFontSize(start, [&](double size) {
    PangoLayout* layout = textLayout(cr, text, {size, 400, family});
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w <= box.width && h <= box.height;
  });
}

double paintBallText(cairo_t* cr, const Rect& box, const std::string& text, double fontSize, Argb color,
                     const std::string& family) {
  if (!usableBox(box) || text.empty()) return 0;
  double size = ballTextFitSize(cr, box, text, fontSize, family);
  centredText(cr, box, text, {size, 400, family}, color);
  return size;
}

void paintSelectableTile(cairo_t* cr, const Rect& box, Argb color, const std::string& label, double fontSize,
                         Argb labelColor, const widgets::TileLook& look) {
  if (!usableBox(box)) return;
  cairo_save(cr);
  if (look.shadowColor) {
    Rgba c = Rgba::of(*look.shadowColor);
    // The colour's alpha is handed over as the strength of the shadow, so the colour itself goes
    // in opaque.
    shadow(cr, box, {}, *look.shadowColor | 0xFF000000u, c.a, look.shadowOffsetY, look.shadowBlur, look.shadowSpread);
  }
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  setSource(cr, color);
  cairo_fill(cr);
  if (look.borderWidth > 0) {
    // A stroke lies half on each side of its path. With a border of 2 the path moves in by 1 and
    // the line covers just the outer 2 of the tile.
    double half = look.borderWidth / 2;
    cairo_rectangle(cr, box.x + half, box.y + half, box.width - look.borderWidth, box.height - look.borderWidth);
    cairo_set_line_width(cr, look.borderWidth);
    setSource(cr, look.borderColor);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  centredText(cr, box, label, {widgets::colorTileFontSize(box.width, fontSize), 400, {}}, labelColor);
}

}  // namespace tw::ui::painters
