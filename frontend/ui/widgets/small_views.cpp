#include "frontend/ui/widgets/small_views.h"

#include <algorithm>
#include <cmath>

#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/sparkline.h"
#include "frontend/ui/painters/balls.h"

namespace tw::ui::widgets {

namespace {
int pixels(double v) { return std::isfinite(v) && v > 0 ? static_cast<int>(std::ceil(v)) : 0; }
Rect allocation(Gtk::Widget& w) { return {0, 0, double(w.get_allocated_width()), double(w.get_allocated_height())}; }
constexpr gint64 kSparklineMicros = 150000;
}  // namespace

PrettyQr::PrettyQr(double size, std::string data, Argb color) : color_(color) {
  set_size_request(pixels(size), pixels(size));
  data_ = std::move(data);
  matrix_ = encodeQr(data_);
  ++encodes_;
}

void PrettyQr::setData(std::string data) {
  if (data == data_) return;
  data_ = std::move(data);
  matrix_ = encodeQr(data_);
  ++encodes_;
  queue_draw();
}

bool PrettyQr::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double side = std::min(get_allocated_width(), get_allocated_height());
  painters::paintQr(cr->cobj(), side, matrix_, color_);
  return true;
}

Sparkline::Sparkline(std::vector<double> values, Argb color) : values_(std::move(values)), color_(color) {
  set_size_request(-1, 36);
}

void Sparkline::setValues(std::vector<double> values) {
  if (values == values_) return;
  from_ = lastDrawn_;
  values_ = std::move(values);
  changedAt_ = g_get_monotonic_time();
  if (tick_ == 0) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      if (g_get_monotonic_time() - changedAt_ < kSparklineMicros) return true;
      tick_ = 0;
      return false;
    });
  }
  queue_draw();
}

bool Sparkline::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto box = allocation(*this);
  auto target = sparklinePoints(values_, box.width, box.height);
  double t = changedAt_ == 0 ? 1 : double(g_get_monotonic_time() - changedAt_) / kSparklineMicros;
  lastDrawn_ = from_.empty() ? target : lerpPoints(from_, target, t);
  painters::paintSparkline(cr->cobj(), lastDrawn_, color_);
  return true;
}

GradientText::GradientText(std::string text, painters::Gradient gradient, painters::TextStyle style,
                           PangoAlignment alignment)
    : text_(std::move(text)), gradient_(std::move(gradient)), style_(std::move(style)), alignment_(alignment) {
  // The text's own size, measured on a scratch surface.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* c = cairo_create(s);
  PangoLayout* layout = painters::textLayout(c, text_, style_);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  cairo_destroy(c);
  cairo_surface_destroy(s);
  set_size_request(w, h);
}

bool GradientText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painters::paintGradientText(cr->cobj(), text_, gradient_, style_, alignment_);
  return true;
}

ChipText::ChipText(const std::string& text, double cellWidth, double fontSize, Argb textColor, Argb backgroundColor)
    : size_(chipTextFontSize(cellWidth, fontSize)), background_(backgroundColor) {
  set_text(text);
  set_ellipsize(Pango::ELLIPSIZE_END);
  set_justify(Gtk::JUSTIFY_CENTER);
  set_xalign(0.5);
  set_single_line_mode(true);
  auto attrs = Pango::AttrList();
  auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::max(1.0, size_) * PANGO_SCALE));
  attrs.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_NORMAL);
  attrs.insert(weight);
  auto rgba = painters::Rgba::of(textColor);
  auto fg = Pango::Attribute::create_attr_foreground(guint16(rgba.r * 65535), guint16(rgba.g * 65535),
                                                     guint16(rgba.b * 65535));
  attrs.insert(fg);
  auto alpha = Pango::Attribute::create_attr_foreground_alpha(guint16(rgba.a * 65535));
  attrs.insert(alpha);
  set_attributes(attrs);
}

bool ChipText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if ((background_ >> 24) != 0) {
    painters::setSource(cr->cobj(), background_);
    cr->paint();
  }
  return Gtk::Label::on_draw(cr);
}

SortArrow::SortArrow(bool ascending, async::Scheduler& scheduler) : motion_(scheduler, ascending) {
  set_size_request(15, 15);
  motion_.onSettled([this] { queue_draw(); });
}

SortArrow::~SortArrow() {
  if (tick_ != 0) remove_tick_callback(tick_);
}

void SortArrow::setAscending(bool ascending) {
  motion_.configure(ascending);
  if (motion_.animating() && tick_ == 0) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      if (motion_.animating()) return true;
      tick_ = 0;
      return false;
    });
  }
  queue_draw();
}

bool SortArrow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  painters::paintSortArrow(cr->cobj(), {w / 2, h / 2 - 1.5}, 15, motion_.angle(),
                           painters::Theme::current().colors.onSurface);
  return true;
}

SelectableColorTile::SelectableColorTile(Config config) : config_(std::move(config)), state_(config_.selected) {
  set_size_request(pixels(config_.width) + 2 * kShadowRoom, pixels(config_.height) + 2 * kShadowRoom);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  from_ = target();
}

SelectableColorTile::~SelectableColorTile() {
  if (tick_ != 0) remove_tick_callback(tick_);
}

TileLook SelectableColorTile::target() const {
  return selectableTileLook(state_.selected(), state_.hovered(), config_.selectionColor, config_.borderWidth);
}

double SelectableColorTile::progress() const {
  if (changedAt_ == 0) return 1;
  return double(g_get_monotonic_time() - changedAt_) / (kLookChangeMs * 1000.0);
}

void SelectableColorTile::changed() {
  queue_draw();
  if (tick_ != 0) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    queue_draw();
    if (progress() < 1) return true;
    tick_ = 0;
    return false;
  });
}

void SelectableColorTile::restyle(const std::function<void()>& change) {
  // The new look starts from the one shown now, also in the middle of a change.
  TileLook now = lerpTileLook(from_, target(), progress());
  change();
  from_ = now;
  changedAt_ = g_get_monotonic_time();
  changed();
}

void SelectableColorTile::configure(Config config) {
  restyle([&] {
    state_.configure(config.selected);
    config_ = std::move(config);
    set_size_request(pixels(config_.width) + 2 * kShadowRoom, pixels(config_.height) + 2 * kShadowRoom);
  });
}

bool SelectableColorTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = std::max(0.0, config_.width), h = std::max(0.0, config_.height);
  Rect box{(get_allocated_width() - w) / 2, (get_allocated_height() - h) / 2, w, h};
  painters::paintSelectableTile(cr->cobj(), box, config_.color, config_.label, config_.fontSize, config_.labelColor,
                                lerpTileLook(from_, target(), progress()));
  return true;
}

bool SelectableColorTile::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  bool selected = false;
  restyle([&] { selected = state_.toggle(); });
  if (config_.onChanged) config_.onChanged(selected);
  return true;
}

bool SelectableColorTile::on_enter_notify_event(GdkEventCrossing*) {
  restyle([this] { state_.setHovered(true); });
  return false;
}

bool SelectableColorTile::on_leave_notify_event(GdkEventCrossing*) {
  restyle([this] { state_.setHovered(false); });
  return false;
}

ColorBands::ColorBands(std::vector<Argb> colors, Corners corners) : colors_(std::move(colors)), corners_(corners) {}

bool ColorBands::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painters::paintColorBands(cr->cobj(), allocation(*this), colors_, corners_);
  return true;
}

}  // namespace tw::ui::widgets
