// The swatches of the colour panel: the primary and accent colours of the
// palette and the shade row of a colour, lighter to darker.
#pragma once

#include <vector>

#include "frontend/core/theme/color_scheme.h"

namespace tw::ui::widgets {

const std::vector<theme::Argb>& primarySwatches();
const std::vector<theme::Argb>& accentSwatches();
// Ten shades of c: mixed with white for the light half, with black for the
// dark half, c itself sixth.
std::vector<theme::Argb> shadesOf(theme::Argb c);
// The colour at angle (degrees) of a full-saturation, full-value wheel.
theme::Argb wheelColour(double degrees);

}  // namespace tw::ui::widgets
