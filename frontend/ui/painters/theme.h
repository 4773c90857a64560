// The look that cairo painters draw with: the colour roles of the current
// scheme, light or dark, and the text face. The app frame installs the theme
// of the theme model; painters read `Theme::current()` when they draw and
// redraw when it changes.
#pragma once

#include <cairo.h>
#include <sigc++/sigc++.h>

#include <string>

#include "frontend/core/theme/color_scheme.h"

namespace tw::ui::painters {

using theme::Argb;

// A colour as cairo takes it, 0 to 1 per channel.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  static Rgba of(Argb argb);
  Rgba withAlpha(double alpha) const { return {r, g, b, alpha}; }
  // "rgba(r,g,b,a)" for CSS.
  std::string css() const;
};

// "Noto Sans CJK SC": with any other default Pango picks the Japanese forms.
inline constexpr const char* kDefaultFontFamily = "Noto Sans CJK SC";

struct Theme {
  theme::ColorScheme colors;
  std::string fontFamily = kDefaultFontFamily;

  bool dark() const { return colors.dark; }
  static Theme fromSeed(Argb seed, bool dark, std::string fontFamily = kDefaultFontFamily);

  // The installed theme; deep orange and light until the app frame installs one.
  static const Theme& current();
  static void install(Theme theme);
  // Emitted after every install.
  static sigc::signal<void()>& changed();
};

inline constexpr Argb kDeepOrange = 0xFFFF5722;

void setSource(cairo_t* cr, Argb argb, double alpha = 1.0);
void setSource(cairo_t* cr, const Rgba& c);

}  // namespace tw::ui::painters

namespace Gtk {
class Widget;
}

namespace tw::ui::painters {
// Styles one widget with its own CSS rules ("label { color: ... }").
void applyCss(Gtk::Widget& widget, const std::string& css);
}  // namespace tw::ui::painters
