/*
 * Turns ready-made geometry into cairo paths and Pango text: boxes, ribbons, colour bands, QR
 * modules, lines, an arrow and letters filled with a gradient. roundedRect only adds a path, which
 * its caller then fills, strokes or clips with. textLayout hands out a layout that its caller must
 * release. The painters put their changes of colour, clip and transform between cairo_save and
 * cairo_restore, so these do not leak into the next drawing. The lookup of a gradient's colours
 * and its cairo patterns share one rule for the stops.
 */
#include "frontend/ui/painters/shapes.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/boxes.h"

namespace tw::ui::painters {

namespace {
constexpr double kPi = std::numbers::pi;

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
// Negative, infinite and NaN radii become square corners; large ones stop at half the shorter
// side, so 20 in a box of 30 by 10 becomes 5.
double radius(double r, const Rect& box) {
  if (!std::isfinite(r) || r <= 0) return 0;
  return std::min({r, box.width / 2, box.height / 2});
}
}  // namespace

void roundedRect(cairo_t* cr, const Rect& r, const Corners& c) {
  if (!finite(r) || r.width <= 0 || r.height <= 0) return;
  double tl = radius(c.topLeft, r), tr = radius(c.topRight, r), br = radius(c.bottomRight, r),
         bl = radius(c.bottomLeft, r);
  // Without a new sub-path, cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  // The arcs run clockwise from the top right. Cairo joins each arc to the end of the one before,
  // and these joins are the straight sides.
  cairo_arc(cr, r.x + r.width - tr, r.y + tr, tr, -kPi / 2, 0);
  cairo_arc(cr, r.x + r.width - br, r.y + r.height - br, br, 0, kPi / 2);
  cairo_arc(cr, r.x + bl, r.y + r.height - bl, bl, kPi / 2, kPi);
  cairo_arc(cr, r.x + tl, r.y + tl, tl, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// The caller owns the layout and must release it with g_object_unref.
PangoLayout* textLayout(cairo_t* cr, const std::string& text, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  const std::string& family = style.family.empty() ? Theme::current().fontFamily : style.family;
  pango_font_description_set_family(font, family.c_str());
  // A size that is zero, negative or not finite falls back to 1, so Pango gets a usable font.
  double size = std::isfinite(style.size) && style.size > 0 ? style.size : 1;
  // An absolute size is in device units and so not scaled by the screen's resolution; Pango counts
  // in 1/1024, so 14 becomes 14336.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(std::clamp(style.weight, 100, 1000)));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

void centredText(cairo_t* cr, const Rect& box, const std::string& text, const TextStyle& style, Argb color) {
  if (text.empty() || !finite(box) || box.width <= 0 || box.height <= 0) return;
  PangoLayout* layout = textLayout(cr, text, style);
  // Both the ellipsis and the centring work against this width; without it the layout would be as
  // wide as its text.
  pango_layout_set_width(layout, static_cast<int>(box.width * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  // Line breaks in the text do not start new lines, which keeps the label to one line.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_save(cr);
  setSource(cr, color);
  // Pango centres across the box, so only the height is worked out here: text 14 high in a box of
  // 20 starts 3 below the top. Text taller than the box sticks out equally above and below.
  cairo_move_to(cr, box.x, box.y + (box.height - h) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void paintBadge(cairo_t* cr, const Rect& box, Argb color, double size, const std::string& text, Argb textColor,
                double fontSize) {
  // The layout comes before the geometry, because the geometry needs the text's height. The early
  // return therefore has to release it too.
  PangoLayout* layout = textLayout(cr, text, {fontSize, 400, {}});
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  auto g = widgets::badgeGeometry(box.width, size, th);
  if (g.size <= 0 || !finite(box)) {
    g_object_unref(layout);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, box.x + g.x, box.y + g.y);
  // The half above the diagonal from top left to bottom right, its outer corner rounded.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  // The line runs along the top edge into the rounded corner, then down the right side; closing
  // the path draws the diagonal.
  cairo_arc(cr, g.size - g.cornerRadius, g.cornerRadius, g.cornerRadius, -kPi / 2, 0);
  cairo_line_to(cr, g.size, g.size);
  cairo_close_path(cr);
  setSource(cr, color);
  cairo_fill(cr);
  if (!text.empty()) {
    // Set only after measuring, so the height above belongs to the text without a width limit.
    pango_layout_set_width(layout, static_cast<int>(g.textWidth * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    // Equal steps right and up move the text at right angles away from the diagonal, and the turn
    // then lays it along the slope. The order matters: after the turn, the shift would follow the
    // turned axes.
    cairo_translate(cr, g.textShift, -g.textShift);
    cairo_rotate(cr, g.angle);
    setSource(cr, textColor);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
  g_object_unref(layout);
}

void paintColorBands(cairo_t* cr, const Rect& box, const std::vector<Argb>& colors, const Corners& corners) {
  auto bands = widgets::colorBands(box, static_cast<int>(colors.size()), corners);
  if (bands.empty() || !finite(box)) return;
  cairo_save(cr);
  roundedRect(cr, box, corners);
  // The clip holds the bands to the outline of the whole box; the restore at the end lifts it.
  cairo_clip(cr);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    roundedRect(cr, bands[i].rect, bands[i].corners);
    setSource(cr, colors[i]);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void paintQr(cairo_t* cr, double side, const widgets::QrMatrix& matrix, Argb color) {
  double c = widgets::qrModuleSide(side, matrix);
  if (c <= 0) return;
  cairo_save(cr);
  setSource(cr, color);
  for (int y = 0; y < matrix.count; ++y) {
    for (int x = 0; x < matrix.count; ++x) {
      if (matrix.at(x, y)) cairo_rectangle(cr, x * c, y * c, c, c);
    }
  }
  // The modules are filled as one path, so neighbours that share an edge between two pixels show
  // no seam, and a translucent colour stays even.
  cairo_fill(cr);
  cairo_restore(cr);
}

void paintSparkline(cairo_t* cr, const std::vector<Point>& points, Argb color) {
  if (points.size() < 2) return;
  cairo_save(cr);
  // Drops a path left by the caller. With no current point, the first cairo_line_to acts as a
  // move.
  cairo_new_path(cr);
  for (const auto& p : points) cairo_line_to(cr, p.x, p.y);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  setSource(cr, color);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void paintConnectors(cairo_t* cr, const std::vector<widgets::ConnectorLine>& lines) {
  cairo_save(cr);
  cairo_set_line_width(cr, widgets::kConnectorWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const auto& l : lines) {
    cairo_move_to(cr, l.from.x, l.from.y);
    cairo_line_to(cr, l.to.x, l.to.y);
    setSource(cr, l.color);
    // Each line is stroked by itself, since a stroke has one colour and each line brings its own.
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void paintSortArrow(cairo_t* cr, Point centre, double size, double angle, Argb color) {
  // A size of 0 would make a scale that cannot be inverted, which puts the cairo context into an
  // error state.
  if (!std::isfinite(size) || size <= 0 || !std::isfinite(angle)) return;
  cairo_save(cr);
  cairo_translate(cr, centre.x, centre.y);
  // Moving to the centre before turning makes the arrow turn about its own middle. The y axis
  // points down, so positive angles turn clockwise.
  cairo_rotate(cr, angle);
  double s = size / 24;  // drawn on the 24-unit grid of the arrow icon
  cairo_scale(cr, s, s);
  cairo_move_to(cr, 0, -8);
  cairo_line_to(cr, 8, 0);
  cairo_line_to(cr, 6.59, 1.41);
  cairo_line_to(cr, 1, -4.17);
  cairo_line_to(cr, 1, 8);
  cairo_line_to(cr, -1, 8);
  cairo_line_to(cr, -1, -4.17);
  cairo_line_to(cr, -6.58, 1.42);
  cairo_line_to(cr, -8, 0);
  cairo_close_path(cr);
  setSource(cr, color);
  cairo_fill(cr);
  cairo_restore(cr);
}

Gradient Gradient::linear(std::vector<Argb> colors, Point begin, Point end) {
  Gradient g;
  g.colors = std::move(colors);
  g.begin = begin;
  g.end = end;
  return g;
}

Gradient Gradient::radial(std::vector<Argb> colors, Point centre, double radius) {
  Gradient g;
  g.kind = Kind::radial;
  g.colors = std::move(colors);
  g.centre = centre;
  g.radius = radius;
  return g;
}

Gradient Gradient::sweep(std::vector<Argb> colors, Point centre) {
  Gradient g;
  g.kind = Kind::sweep;
  g.colors = std::move(colors);
  g.centre = centre;
  return g;
}

namespace {
double stopOf(const Gradient& g, std::size_t i) {
  std::size_t n = g.colors.size();
  // Colours without a stop of their own are spread evenly: three of them sit at 0, 0.5 and 1. A
  // single colour sits at 0, which avoids dividing by zero.
  double at = i < g.stops.size() ? g.stops[i] : (n == 1 ? 0 : static_cast<double>(i) / (n - 1));
  return std::clamp(std::isfinite(at) ? at : 0, 0.0, 1.0);
}
}  // namespace

Argb Gradient::at(double t) const {
  if (colors.empty()) return 0;
  // Places at or before the first stop, and NaN, take the first colour.
  if (!(t > stopOf(*this, 0))) return colors.front();
  for (std::size_t i = 1; i < colors.size(); ++i) {
    double a = stopOf(*this, i - 1), b = stopOf(*this, i);
    // The first stop not before t ends the right segment. Stops should not decrease; two equal
    // ones make a sharp edge, as no place lies between them.
    if (t <= b) return widgets::lerpColor(colors[i - 1], colors[i], b > a ? (t - a) / (b - a) : 1);
  }
  return colors.back();
}

namespace {
// The gradient as a cairo source over a box of w by h at the origin.
cairo_pattern_t* shaderOf(const Gradient& g, double w, double h) {
  cairo_pattern_t* p = nullptr;
  if (g.kind == Gradient::Kind::sweep) {
    // Thin wedges round the centre, each shading between its two edge colours.
    p = cairo_pattern_create_mesh();
    // The reach is the distance to the farthest corner: with the centre in the middle of 200 by 80
    // it is hypot(100, 40) + 1, about 108.7. The extra 1 gives some slack for the straight outer
    // edges of the wedges, which run slightly inside the circle.
    double cx = g.centre.x * w, cy = g.centre.y * h, r = std::hypot(std::max(cx, w - cx), std::max(cy, h - cy)) + 1;
    constexpr int kWedges = 72;
    for (int i = 0; i < kWedges; ++i) {
      double a0 = 2 * kPi * i / kWedges, a1 = 2 * kPi * (i + 1) / kWedges;
      // Each wedge ends on the colour the next one starts with. Full circle, the last colour meets
      // the first, so the round is seamless only if these two are equal.
      Rgba c0 = Rgba::of(g.at(double(i) / kWedges)), c1 = Rgba::of(g.at(double(i + 1) / kWedges));
      cairo_mesh_pattern_begin_patch(p);
      cairo_mesh_pattern_move_to(p, cx, cy);
      cairo_mesh_pattern_line_to(p, cx + r * std::cos(a0), cy + r * std::sin(a0));
      cairo_mesh_pattern_line_to(p, cx + r * std::cos(a1), cy + r * std::sin(a1));
      // Corner 0 is the centre and corners 1 and 2 are the outer ends, in the order of the path
      // above.
      cairo_mesh_pattern_set_corner_color_rgba(p, 0, c0.r, c0.g, c0.b, c0.a);
      cairo_mesh_pattern_set_corner_color_rgba(p, 1, c0.r, c0.g, c0.b, c0.a);
      cairo_mesh_pattern_set_corner_color_rgba(p, 2, c1.r, c1.g, c1.b, c1.a);
      cairo_mesh_pattern_end_patch(p);
    }
    return p;
  }
  if (g.kind == Gradient::Kind::radial) {
    // The radius is a share of the shorter side: 0.5 in 200 by 80 gives 40. Negative or non-finite
    // values count as 0.
    double r = std::max(0.0, std::isfinite(g.radius) ? g.radius : 0) * std::min(w, h);
    p = cairo_pattern_create_radial(g.centre.x * w, g.centre.y * h, 0, g.centre.x * w, g.centre.y * h, r);
  } else {
    p = cairo_pattern_create_linear(g.begin.x * w, g.begin.y * h, g.end.x * w, g.end.y * h);
  }
  for (std::size_t i = 0; i < g.colors.size(); ++i) {
    Rgba c = Rgba::of(g.colors[i]);
    cairo_pattern_add_color_stop_rgba(p, stopOf(g, i), c.r, c.g, c.b, c.a);
  }
  return p;
}
}  // namespace

widgets::Size paintGradientText(cairo_t* cr, const std::string& text, const Gradient& gradient,
                                const TextStyle& style, PangoAlignment alignment) {
  PangoLayout* layout = textLayout(cr, text, style);
  pango_layout_set_alignment(layout, alignment);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  // Empty text has no width and is not drawn, nor is text without colours; the measured size is
  // still answered.
  if (w > 0 && h > 0 && !gradient.colors.empty()) {
    cairo_pattern_t* shader = shaderOf(gradient, w, h);
    // The white letters as a mask: the gradient shows only where they are.
    cairo_save(cr);
    // The letters go to a group of their own, not onto the surface; popping it gives the pattern
    // that serves as the mask.
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_pattern_t* letters = cairo_pop_group(cr);
    // The pattern follows the context's current transform, so the gradient moves with the text
    // when the caller has translated.
    cairo_set_source(cr, shader);
    cairo_mask(cr, letters);
    cairo_pattern_destroy(letters);
    cairo_pattern_destroy(shader);
    cairo_restore(cr);
  }
  g_object_unref(layout);
  return {static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace tw::ui::painters
