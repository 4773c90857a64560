/*
 * Converts packed ARGB numbers into cairo colours and CSS text, and holds the one theme the
 * process draws with. That theme is a function-local static, so the first read builds the default.
 * `install` overwrites it before it emits, so a listener that calls `current()` gets the new
 * theme.
 */
#include "frontend/ui/painters/theme.h"

#include <cstdio>
#include <utility>

namespace tw::ui::painters {

Rgba Rgba::of(Argb argb) {
  // Alpha is the top byte: 0xFFFF5722 gives r 1.0, g 87/255, b 34/255 and a 1.0.
  return {((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0, (argb >> 24) / 255.0};
}

std::string Rgba::css() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", static_cast<int>(r * 255 + 0.5),
                static_cast<int>(g * 255 + 0.5), static_cast<int>(b * 255 + 0.5), a);
  return buf;
}

Theme Theme::fromSeed(Argb seed, bool dark, std::string fontFamily) {
  return Theme{theme::ColorScheme::fromSeed(seed, dark), std::move(fontFamily)};
}

namespace {
Theme& installed() {
  static Theme theme = Theme::fromSeed(kDeepOrange, false);
  return theme;
}
}  // namespace

const Theme& Theme::current() { return installed(); }

void Theme::install(Theme theme) {
  installed() = std::move(theme);
  changed().emit();
}

sigc::signal<void()>& Theme::changed() {
  static sigc::signal<void()> signal;
  return signal;
}

void setSource(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
void setSource(cairo_t* cr, Argb argb, double alpha) {
  Rgba c = Rgba::of(argb);
  // The factor scales the colour's own alpha instead of replacing it.
  c.a *= alpha;
  setSource(cr, c);
}

}  // namespace tw::ui::painters

#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

namespace tw::ui::painters {
void applyCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  // One step above the priority `applyTheme` uses, so a widget's own rules win over the theme's.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}
}  // namespace tw::ui::painters
