/*
 * Draws cards and captioned boxes by hand and lays out equal-width tiles. CardBox and LabelBox
 * clip to a rounded path made from the allocation, let the GTK base class draw the children, and
 * stroke the border over the content, so the order of the drawing steps matters. In LabelBox both
 * captions feed toggleHighlight, whose flag the inner Frame reads when it strokes the border.
 * WrapAuto measures and places its tiles through the same lineHeights, which keeps both passes in
 * agreement.
 */
#include "frontend/ui/widgets/boxes.h"

#include <algorithm>
#include <cmath>

#include "frontend/core/utils/func.h"
#include "frontend/core/widgets/balls.h"
#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

namespace {
const Insets kBoxMargin = Insets::symmetric(16, 8);
// The 24 above keeps the content clear of the caption laid over the top edge.
const Insets kLabelPadding{0, 24, 0, 4};

Rect allocationOf(Gtk::Widget& w) { return {0, 0, double(w.get_allocated_width()), double(w.get_allocated_height())}; }
const theme::ColorScheme& colors() { return painters::Theme::current().colors; }
}  // namespace

void setMargins(Gtk::Widget& w, const Insets& m) {
  w.set_margin_start(int(m.left));
  w.set_margin_top(int(m.top));
  w.set_margin_end(int(m.right));
  w.set_margin_bottom(int(m.bottom));
}

CardBox::CardBox(Gtk::Widget& child, Config config) : config_(std::move(config)) {
  set_visible_window(false);
  setMargins(*this, config_.margin.value_or(kBoxMargin));
  add(child);
}

bool CardBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  Rect box = allocationOf(*this);
  Corners k = corners();
  cairo_save(c);
  if (config_.elevation > 0) {
    // A soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
      // The widest layer comes first and the narrower ones add to it, so the shade deepens towards
      // the card. At elevation 3 the layers grow by 3, 2 and 1; the first reaches 1.5 past each
      // side and 3 below.
      double grow = config_.elevation * i / 3;
      painters::roundedRect(c, {box.x - grow / 2, box.y + grow / 2, box.width + grow, box.height + grow / 2}, k);
      painters::setSource(c, colors().shadow, 0.06);
      cairo_fill(c);
    }
  }
  painters::roundedRect(c, box, k);
  painters::setSource(c, config_.color.value_or(colors().surfaceContainerLow));
  // Keeps the path so that the same shape clips the child.
  cairo_fill_preserve(c);
  cairo_clip(c);
  Gtk::EventBox::on_draw(cr);
  // Lifts the clip before the outline is drawn over the child.
  cairo_restore(c);
  // Half a pixel in, a line of width 1 fills exactly one row of pixels and stays inside the box.
  painters::roundedRect(c, {0.5, 0.5, box.width - 1, box.height - 1}, k);
  cairo_set_line_width(c, 1);
  painters::setSource(c, colors().outlineVariant);
  cairo_stroke(c);
  return true;
}

CaptionTag::CaptionTag(const std::string& text, Argb fill, Argb textColor, Corners corners)
    : label_(text), fill_(fill), corners_(corners) {
  set_visible_window(false);
  // Puts the input window over the label, so clicks on the text reach the tag.
  set_above_child(true);
  label_.set_margin_start(3);
  label_.set_margin_end(3);
  label_.set_margin_top(3);
  label_.set_margin_bottom(3);
  auto c = painters::Rgba::of(textColor);
  label_.override_color(Gdk::RGBA(c.css()));
  add(label_);
  add_events(Gdk::BUTTON_RELEASE_MASK);
}

bool CaptionTag::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painters::roundedRect(cr->cobj(), allocationOf(*this), corners_);
  painters::setSource(cr->cobj(), fill_);
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

bool CaptionTag::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  tapped_.emit();
  return true;
}

LabelBox::LabelBox(Gtk::Widget& content, Config config) : config_(std::move(config)), frame_(*this) {
  setMargins(*this, config_.margin.value_or(kBoxMargin));
  setMargins(content, config_.padding.value_or(kLabelPadding));
  frame_.add(content);
  add(frame_);

  const auto& scheme = colors();
  if (config_.badge) {
    auto* badge = Gtk::manage(new Badge(*config_.badge));
    badge->set_valign(Gtk::ALIGN_START);
    add_overlay(*badge);
    // The ribbon takes no clicks; they go to what lies under it.
    set_overlay_pass_through(*badge, true);
  }
  Argb fill = config_.captionColor.value_or(withOpacity(scheme.primary, 0.15));
  // A caption colour from the caller gets a text colour derived from it; the pale default tint
  // keeps the theme's surface text.
  Argb text = config_.captionColor ? utils::getTextColor(*config_.captionColor) : scheme.onSurface;
  caption_ = Gtk::manage(new CaptionTag(config_.caption, fill, text, labelCaptionCorners(config_.first)));
  caption_->set_halign(Gtk::ALIGN_START);
  caption_->set_valign(Gtk::ALIGN_START);
  if (config_.captionTip) caption_->set_tooltip_text(*config_.captionTip);
  caption_->signal_tapped().connect([this] { toggleHighlight(); });
  add_overlay(*caption_);
  if (config_.bottomCaption) {
    bottom_ = Gtk::manage(new CaptionTag(*config_.bottomCaption, withOpacity(scheme.secondary, 0.21),
                                         scheme.onSurface, labelBottomCaptionCorners(config_.last)));
    bottom_->set_halign(Gtk::ALIGN_START);
    bottom_->set_valign(Gtk::ALIGN_END);
    if (config_.bottomCaptionTip) bottom_->set_tooltip_text(*config_.bottomCaptionTip);
    bottom_->signal_tapped().connect([this] { toggleHighlight(); });
    add_overlay(*bottom_);
  }
}

void LabelBox::toggleHighlight() {
  highlighted_ = !highlighted_;
  queue_draw();
}

bool LabelBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Nothing is drawn outside the frame's rounded shape.
  painters::roundedRect(cr->cobj(), allocationOf(*this), labelBoxCorners(config_.first, config_.last));
  cr->clip();
  return Gtk::Overlay::on_draw(cr);
}

bool LabelBox::Frame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Content first, so the border stays visible over it.
  Gtk::EventBox::on_draw(cr);
  Rect box = allocationOf(*this);
  painters::roundedRect(cr->cobj(), {0.5, 0.5, box.width - 1, box.height - 1},
                        labelBoxCorners(box_.config_.first, box_.config_.last));
  cairo_set_line_width(cr->cobj(), 1);
  painters::setSource(cr->cobj(), colors().primary, box_.highlighted_ ? 1.0 : 0.18);
  cr->stroke();
  return true;
}

bool LabelBox::Badge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& scheme = colors();
  painters::paintBadge(cr->cobj(), allocationOf(*this), withOpacity(scheme.primary, 0.36),
                       kBadgeSize, text_, scheme.onPrimary);
  return true;
}

WrapAuto::WrapAuto(double itemWidth, const std::vector<Gtk::Widget*>& children) : itemWidth_(itemWidth) {
  for (auto* child : children) add(*child);
}

Gtk::SizeRequestMode WrapAuto::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void WrapAuto::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int item = std::isfinite(itemWidth_) && itemWidth_ > 0 ? int(std::ceil(itemWidth_)) : 0;
  // The wrap fills the width it is given, one item at the least.
  minimum = natural = item;
}

// One entry per line, holding its tallest natural height: with 3 columns, heights 20, 30, 25 and
// 40 give 30 and 40, a total of 70. line.columns divides here, so it has to be at least 1.
std::vector<int> WrapAuto::lineHeights(int width) const {
  auto line = wrapAutoLine(width, itemWidth_);
  std::vector<int> heights;
  int column = 0;
  for (auto* child : children_) {
    // Hidden tiles take no place. on_size_allocate skips the same ones; otherwise its row could
    // run past the end of heights.
    if (!child->get_visible()) continue;
    int min = 0, nat = 0;
    // The fraction is cut off, so a tile 33.33 wide is measured at 33 and later placed at 33 or
    // 34, not at less.
    child->get_preferred_height_for_width(std::max(1, int(line.itemWidth)), min, nat);
    if (column == 0) heights.push_back(0);
    heights.back() = std::max(heights.back(), nat);
    column = (column + 1) % line.columns;
  }
  return heights;
}

void WrapAuto::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  int total = 0;
  for (int h : lineHeights(width)) total += h;
  minimum = natural = total;
}

void WrapAuto::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int min = 0, nat = 0;
  get_preferred_width_vfunc(min, nat);
  // Without a width, the answer is the height at the narrowest width asked for.
  get_preferred_height_for_width_vfunc(min, minimum, natural);
}

void WrapAuto::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WrapAuto::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  auto line = wrapAutoLine(allocation.get_width(), itemWidth_);
  auto heights = lineHeights(allocation.get_width());
  int column = 0, row = 0, y = 0;
  for (auto* child : children_) {
    if (!child->get_visible()) continue;
    // Whole pixels that still add up to the line's width.
    int x0 = int(std::lround(column * line.itemWidth)), x1 = int(std::lround((column + 1) * line.itemWidth));
    // Both edges are rounded, not the width: 100 pixels in 3 columns give edges 0, 33, 67 and 100,
    // so widths 33, 34 and 33.
    Gtk::Allocation a(allocation.get_x() + x0, allocation.get_y() + y, x1 - x0, heights[row]);
    child->size_allocate(a);
    // A full line moves y down by its own height before row steps on; a full last line leaves row
    // one past the end, with no tile left to read it.
    if (++column == line.columns) {
      column = 0;
      y += heights[row++];
    }
  }
}

}  // namespace tw::ui::widgets
