// The one CSS provider of the app, generated from the installed theme: the
// window and page colours, the text face, dialogs over their scrim, buttons
// and notification bars. Installing a theme replaces the provider's rules.
#pragma once

#include <string>

#include "frontend/ui/painters/theme.h"

namespace tw::ui::painters {

std::string themeCss(const Theme& theme);
// Installs the theme for painters (Theme::install) and its CSS for the screen.
void applyTheme(Theme theme);

}  // namespace tw::ui::painters
