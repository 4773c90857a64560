/*
 * Builds labels, rows and bands for lists, and the swipe that moves a view off its background. In
 * the swipe, the drag gesture feeds a motion object, the stage reads offset and height factor from
 * that same object whenever it measures, places or draws, and follow() queues the layout that
 * makes a change visible. Any new code that moves the motion must therefore call follow()
 * afterwards. Theme colours are taken when a piece is built, except for the drawer header's band,
 * which looks its colour up at each draw.
 */
#include "frontend/ui/widgets/list_pieces.h"

#include <algorithm>
#include <cmath>

#include "frontend/core/widgets/highlight.h"
#include "frontend/ui/widgets/layout_container.h"
#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

namespace {
const theme::ColorScheme& colors() { return painters::Theme::current().colors; }

// Pango wants 16-bit channels, so 1.0 becomes 65535. It also counts in bytes of the UTF-8 text,
// not in characters, with the end exclusive: "删除" runs from 0 to 6.
void colour(Pango::AttrList& attrs, Argb c, std::size_t begin, std::size_t end) {
  auto rgba = painters::Rgba::of(c);
  auto fg = Pango::Attribute::create_attr_foreground(guint16(rgba.r * 65535), guint16(rgba.g * 65535),
                                                     guint16(rgba.b * 65535));
  fg.set_start_index(static_cast<unsigned>(begin));
  fg.set_end_index(static_cast<unsigned>(end));
  // The range has to be set by now, since the list stores a copy of the attribute and later
  // changes to `fg` would not reach it.
  attrs.insert(fg);
}

void textColour(Gtk::Widget& w, Argb c) { w.override_color(Gdk::RGBA(painters::Rgba::of(c).css())); }
}  // namespace

SubstringHighlight::SubstringHighlight(const std::string& text, const std::vector<std::string>& terms,
                                       std::optional<Argb> highlight, Argb grey) {
  set_text(text);
  set_xalign(0);
  set_line_wrap(true);
  Pango::AttrList attrs;
  for (const auto& span : substringHighlightSpans(text, terms)) {
    // Without a colour from the caller, matches take the theme's primary. A stretch that no span
    // covers would keep the label's own colour.
    colour(attrs, span.highlight ? highlight.value_or(colors().primary) : grey, span.begin, span.end);
    if (span.highlight) {
      auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
      bold.set_start_index(static_cast<unsigned>(span.begin));
      bold.set_end_index(static_cast<unsigned>(span.end));
      attrs.insert(bold);
    }
  }
  set_attributes(attrs);
}

ScrollbarListView::ScrollbarListView(int count, const std::function<Gtk::Widget*(int)>& item,
                                     const std::function<Gtk::Widget*(int)>& separator) {
  // The bar below is shown even when everything fits. With no vertical scrolling, the view has to
  // be as high as its row.
  set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  // An overlay bar would lie over the items; this one gets its own room.
  set_overlay_scrolling(false);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && separator) {
      // The separator gets the index of the item before it, so three items ask for separators 0
      // and 1. A null separator is skipped.
      if (auto* s = separator(i - 1)) row_.pack_start(*s, Gtk::PACK_SHRINK);
    }
    if (auto* w = item ? item(i) : nullptr) row_.pack_start(*w, Gtk::PACK_SHRINK);
  }
  add(row_);
}

SwipeBackground::SwipeBackground(Argb fill, const std::string& iconName, const std::string& text, Argb textColor,
                                 Side side, int margin)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), fill_(fill), text_(text) {
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  textColour(icon_, kWhite);
  // The text goes into markup, so a "&" or "<" in it must be escaped or the label could not parse
  // it. Pango sizes are in 1024ths: 16 becomes 16384.
  text_.set_markup("<span weight='bold' size='" + std::to_string(16 * PANGO_SCALE) + "'>" +
                   Glib::Markup::escape_text(text) + "</span>");
  textColour(text_, textColor);
  set_margin_start(margin);
  set_margin_end(margin);
  if (side == Side::start) {
    pack_start(icon_, Gtk::PACK_SHRINK);
    pack_start(text_, Gtk::PACK_SHRINK);
  } else {
    // pack_end fills from the outer edge inwards, so the icon, packed first, sits at the edge with
    // the text on its inner side.
    pack_end(icon_, Gtk::PACK_SHRINK);
    pack_end(text_, Gtk::PACK_SHRINK);
  }
}

bool SwipeBackground::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the base class draws, or the band would cover the icon and the text.
  painters::setSource(cr->cobj(), fill_);
  cr->paint();
  return Gtk::Box::on_draw(cr);
}

SwipeBackground* AnimatedSwipeDeleteBackground(const std::string& iconName) {
  return Gtk::manage(
      new SwipeBackground(colors().error, iconName, "删除", colors().onError, SwipeBackground::Side::start));
}

SwipeBackground* AnimatedSwipeRenameBackground(const std::string& text, const std::string& iconName) {
  return Gtk::manage(
      new SwipeBackground(colors().secondary, iconName, text, colors().onSecondary, SwipeBackground::Side::end));
}

// The background and the view over it: the view is laid out at its offset
// and the whole takes the share of the view's height the swipe leaves.
class Dismissible::Stage : public LayoutContainer {
 public:
  Stage(Gtk::Widget& content, Gtk::Widget& background, const SwipeDismissMotion& motion)
      : content_(content), background_(background), motion_(motion) {
    add(background);
    add(content);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    // Only the content decides the size the stage asks for; the background has to fit in with it.
    content_.get_preferred_width(minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    content_.get_preferred_width(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    content_.get_preferred_height_for_width(width, minimum, natural);
    // The shrinking happens here: a content height of 60 at a factor of 0.5 is reported as 30, and
    // the rows below move up as the factor falls.
    minimum = scaled(minimum);
    natural = scaled(natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    content_.get_preferred_height(minimum, natural);
    minimum = scaled(minimum);
    natural = scaled(natural);
  }
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    // Both keep at least their own size while the whole shrinks; drawing clips them.
    int min = 0, nat = 0, height = 0, unused = 0;
    content_.get_preferred_width(min, nat);
    // `height` receives the minimum, and the natural height is dropped. It is asked for the width
    // the view really gets, because wrapped text grows taller as it gets narrower.
    content_.get_preferred_height_for_width(std::max(a.get_width(), min), height, unused);
    // The swipe moves the view's place, not its size. With a minimum height of 60 and 30 left for
    // the whole, the view still gets 60.
    Gtk::Allocation view(a.get_x() + static_cast<int>(std::lround(motion_.offset())), a.get_y(),
                         std::max(a.get_width(), min), std::max(a.get_height(), height));
    content_.size_allocate(view);
    background_.get_preferred_width(min, nat);
    background_.get_preferred_height_for_width(std::max(a.get_width(), min), height, unused);
    Gtk::Allocation behind(a.get_x(), a.get_y(), std::max(a.get_width(), min), std::max(a.get_height(), height));
    background_.size_allocate(behind);
    // The children may have been placed beyond the stage, so its clip is set back to its own area.
    set_clip(a);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int width = get_allocated_width(), height = get_allocated_height();
    const long shift = std::lround(motion_.offset());
    // The background only in the strip the view has uncovered.
    if (shift != 0) {
      cr->save();
      // At a width of 300, a shift of 80 uncovers 0 to 80 and a shift of -80 uncovers 220 to 300.
      // A content with transparent parts thus never shows the background through them.
      cr->rectangle(shift > 0 ? 0 : width + shift, 0, static_cast<double>(std::labs(shift)), height);
      cr->clip();
      propagate_draw(background_, cr);
      cr->restore();
    }
    cr->save();
    // The shifted or taller content would otherwise paint over the neighbouring rows.
    cr->rectangle(0, 0, width, height);
    cr->clip();
    propagate_draw(content_, cr);
    cr->restore();
    return true;
  }

 private:
  int scaled(int height) const { return static_cast<int>(std::lround(height * motion_.heightFactor())); }
  Gtk::Widget& content_;
  Gtk::Widget& background_;
  // The owner declares its motion ahead of the stage, so the motion is destroyed later and this
  // reference stays valid.
  const SwipeDismissMotion& motion_;
};

Dismissible::Dismissible(Gtk::Widget& content, Gtk::Widget& background, std::function<void()> dismissed,
                         async::Scheduler& scheduler)
    : motion_(scheduler, std::move(dismissed)) {
  set_name("tw-dismissible");
  set_visible_window(false);
  stage_ = std::make_unique<Stage>(content, background, motion_);
  add(*stage_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  // Ahead of the content: a part of it that keeps its own presses or
  // releases (a tappable emoji) must not leave the drag unfinished.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) {
    // The motion learns the row's current width at each press, before the first drag() call.
    motion_.begin(get_allocated_width());
    follow();
  });
  drag_->signal_drag_update().connect([this](double dx, double) {
    motion_.drag(dx);
    follow();
  });
  drag_->signal_drag_end().connect([this](double dx, double) {
    // GTK gives the distance from the press point, not from the last update. The final one is
    // passed on before end(), so the motion settles from where the pointer was let go.
    motion_.drag(dx);
    motion_.end();
    follow();
  });
  stage_->show_all();
}

Dismissible::~Dismissible() {
  // The callback captures `this` and must not run after the destructor.
  if (tick_ != 0) remove_tick_callback(tick_);
}

void Dismissible::follow() {
  stage_->queue_resize();
  // Frame by frame while it slides or shrinks on its own.
  if (!motion_.animating() || tick_ != 0) return;
  // One callback serves the whole animation; `tick_` being non-zero keeps further calls from
  // adding a second.
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    // Queued before the check, so the frame in which the motion stops is still laid out at its
    // final place.
    stage_->queue_resize();
    if (motion_.animating()) return true;
    // Cleared as the callback removes itself, so that the next drag can start a new one and the
    // destructor does not remove it again.
    tick_ = 0;
    return false;
  });
}

VelvetDrawerHeader::VelvetDrawerHeader(const std::string& title, int topInset) : title_(title) {
  set_visible_window(false);
  // The width is left to the parent. An inset of 24 gives a height of 80, and the title, aligned
  // to the bottom, stays clear of the inset.
  set_size_request(-1, topInset + 56);
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_valign(Gtk::ALIGN_END);
  title_.set_margin_start(16);
  title_.set_margin_bottom(12);
  textColour(title_, colors().onPrimary);
  add(title_);
}

bool VelvetDrawerHeader::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painters::setSource(cr->cobj(), colors().primary);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

std::string ListTileError::textOf(const jsonrpc2::RpcError& error) {
  std::string text = "💡 ";
  text.append(error.message());
  return text;
}

ListTileError::ListTileError(const jsonrpc2::RpcError& error) {
  set_text(textOf(error));
  set_xalign(0);
  set_line_wrap(true);
  set_margin_start(8);
  set_margin_end(8);
  set_margin_top(8);
  set_margin_bottom(8);
  textColour(*this, colors().primary);
  Pango::AttrList attrs;
  // An absolute size is in device units, not points. With no range set, it covers the whole text.
  auto small = Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE);
  attrs.insert(small);
  set_attributes(attrs);
}

}  // namespace tw::ui::widgets
