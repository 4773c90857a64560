#include "frontend/ui/widgets/list_pieces.h"

#include "frontend/core/widgets/highlight.h"
#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

namespace {
const theme::ColorScheme& colors() { return painters::Theme::current().colors; }

void colour(Pango::AttrList& attrs, Argb c, std::size_t begin, std::size_t end) {
  auto rgba = painters::Rgba::of(c);
  auto fg = Pango::Attribute::create_attr_foreground(guint16(rgba.r * 65535), guint16(rgba.g * 65535),
                                                     guint16(rgba.b * 65535));
  fg.set_start_index(static_cast<unsigned>(begin));
  fg.set_end_index(static_cast<unsigned>(end));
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
  set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  set_overlay_scrolling(false);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && separator) {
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
  text_.set_markup("<span weight='bold' size='" + std::to_string(16 * PANGO_SCALE) + "'>" +
                   Glib::Markup::escape_text(text) + "</span>");
  textColour(text_, textColor);
  set_margin_start(margin);
  set_margin_end(margin);
  if (side == Side::start) {
    pack_start(icon_, Gtk::PACK_SHRINK);
    pack_start(text_, Gtk::PACK_SHRINK);
  } else {
    pack_end(icon_, Gtk::PACK_SHRINK);
    pack_end(text_, Gtk::PACK_SHRINK);
  }
}

bool SwipeBackground::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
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

VelvetDrawerHeader::VelvetDrawerHeader(const std::string& title, int topInset) : title_(title) {
  set_visible_window(false);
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
  auto small = Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE);
  attrs.insert(small);
  set_attributes(attrs);
}

}  // namespace tw::ui::widgets
