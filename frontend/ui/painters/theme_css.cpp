/*
 * Renders a theme's colour roles into one style sheet and loads it for the whole screen.
 * `applyTheme` is the entry: it feeds `themeCss` to a single provider kept for the life of the
 * process, then hands the theme to `Theme::install`, which tells the painters. By the time they
 * hear of the change the CSS is already in place.
 */
#include "frontend/ui/painters/theme_css.h"

#include <gtkmm.h>

#include "frontend/core/alerts/alerts.h"

namespace tw::ui::painters {

namespace {
// `withAlpha` replaces the alpha, so the colour's own is multiplied in first: a top byte of 255
// with `alpha` 0.3 gives 0.3.
std::string c(Argb argb, double alpha = 1) { return Rgba::of(argb).withAlpha(alpha * (argb >> 24) / 255.0).css(); }
}  // namespace

std::string themeCss(const Theme& t) {
  const auto& s = t.colors;
  std::string css;
  // The second family is the fallback when the theme's own face is not installed.
  css += "* { font-family: \"" + t.fontFamily + "\", \"Noto Sans CJK SC\"; }\n";
  // The runner's black stays until the first frame: only the app's own views are painted.
  css += ".tw-root, .tw-page { background-color: " + c(s.surface) + "; color: " + c(s.onSurface) + "; }\n";
  css += "label { color: " + c(s.onSurface) + "; }\n";
  css += ".tw-appbar { background-color: " + c(s.surfaceContainer) + "; padding: 4px 8px; }\n";
  css += ".tw-appbar label.tw-title { font-size: 20px; font-weight: 700; color: " + c(s.onSurface) + "; }\n";
  css += ".tw-scrim { background-color: rgba(0,0,0,0.32); }\n";
  css += ".tw-dialog { background-color: " + c(s.surfaceContainerHigh) + "; border-radius: 28px; box-shadow: 0 2px 8px " +
         c(s.shadow, 0.3) + "; }\n";
  css += ".tw-dialog-title { font-size: 18px; font-weight: 600; }\n";
  css += "button.tw-text-button label { color: " + c(s.primary) + "; }\n";
  // A GTK theme may paint buttons with a background image, which would cover the colour; hence
  // `none`.
  css += "button.tw-filled-button, button.tw-primary-button { background-image: none; background-color: " +
         c(s.primary) + "; border: none; border-radius: 20px; padding: 6px 18px; }\n";
  css += "button.tw-primary-button label { color: " + c(s.onPrimary) + "; }\n";
  css += ".tw-bar { border-radius: 8px; box-shadow: 0 3px 6px rgba(0,0,0,0.3); }\n";
  css += ".tw-bar label { color: #ffffff; } .tw-bar image { color: #ffffff; }\n";
  for (auto type : {alerts::MessageType::info, alerts::MessageType::success, alerts::MessageType::warning,
                    alerts::MessageType::error, alerts::MessageType::custom}) {
    css += ".tw-bar-" + std::string(alerts::kindName(type)) +
           " { background-color: " + c(alerts::notificationStyle(type).background) + "; }\n";
  }
  // These two rules have the same specificity as the `.tw-bar` ones, so on a widget with both
  // classes they win only by coming later.
  css += ".tw-bar-simple { background-color: " + c(s.inverseSurface) + "; border-radius: 4px; }\n";
  css += ".tw-bar-simple label { color: " + c(s.inverseOnSurface) + "; }\n";
  css += ".tw-rail { background-color: " + c(s.surfaceContainerLow) + "; }\n";
  css += ".tw-rail row:selected { background-color: " + c(s.secondaryContainer) + "; }\n";
  css += ".tw-rail row:selected label { color: " + c(s.onSecondaryContainer) + "; }\n";
  css += ".tw-error-card { background-color: " + c(s.surfaceContainerLow) + "; border-radius: 15px; box-shadow: 0 1px 4px " +
         c(s.primary, 0.05) + "; }\n";
  css += ".tw-device-backdrop { background-color: " + c(s.surfaceContainerHighest) + "; }\n";
  return css;
}

void applyTheme(Theme theme) {
  // Adding a provider on each call would pile up old sheets; this one is added once and reloaded.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (!provider) {
    provider = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Must come before the install, which moves `theme` away.
  provider->load_from_data(themeCss(theme));
  Theme::install(std::move(theme));
}

}  // namespace tw::ui::painters
