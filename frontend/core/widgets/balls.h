// The rules of the number balls, captions and tiles: font sizes, readable
// text colours, the shaded fill, the shrink-to-fit search and the game logos'
// picture names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/core/utils/lot_id.h"

namespace tw::ui::widgets {

using Argb = std::uint32_t;

inline constexpr Argb kBallRed = 0xFFF44336;
inline constexpr Argb kBallBlue = 0xFF2196F3;
inline constexpr Argb kBlack = 0xFF000000;
inline constexpr Argb kWhite = 0xFFFFFFFF;

// The colour with its alpha replaced (0 to 255).
constexpr Argb withAlpha(Argb c, unsigned alpha) { return (c & 0x00FFFFFFu) | ((alpha & 255u) << 24); }
// The colour at an opacity from 0 to 1, replacing its alpha.
constexpr Argb withOpacity(Argb c, double opacity) {
  double o = opacity > 0 ? (opacity < 1 ? opacity : 1) : 0;
  return withAlpha(c, static_cast<unsigned>(o * 255 + 0.5));
}

// Part of the way (t from 0 to 1) from one colour to another, per channel.
Argb lerpColor(Argb from, Argb to, double t);
// How long a ball's or tile's change of look takes.
inline constexpr int kLookChangeMs = 200;

// The number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view text);

// A given size above 0, else 0.6 of the height for one character and 0.51
// for longer texts.
double codeBallFontSize(std::string_view text, double height, std::optional<double> fontSize = std::nullopt);
// A given text colour, else black on a light fill and white on a dark one.
Argb codeBallTextColor(Argb fill, std::optional<Argb> textColor = std::nullopt);
// Whether a fill counts as light for the text on it.
bool isLightColor(Argb c);
// Opacities of the ball's radial fill, centre outward at even steps.
inline constexpr std::array<double, 4> kBallShadeOpacities{0.72, 0.81, 0.9, 1.0};

// The shadow of a raised ball; none for an elevation not above 0.
struct BallShadow {
  double opacity = 0, offsetY = 0, blur = 0;
};
std::optional<BallShadow> codeBallShadow(double elevation);

// A given size above 0, else the height / 1.8 (rectangle balls, shrinking texts).
double ballBoxFontSize(double height, double fontSize);
// A given size above 0, else the cell width / 1.8.
double chipTextFontSize(double cellWidth, double fontSize);
// A given size above 0, else the width / 2.5.
double colorTileFontSize(double width, double fontSize);

inline constexpr double kMinFitFontSize = 3;
// From start, in steps of 1 down to 3, the first size at which fits() holds;
// 3 when none does (the text is then cut with an ellipsis).
double fitFontSize(double start, const std::function<bool(double size)>& fits);

// The logo picture under "assets/images/" of a game; none for the games
// without one (they show a transparent picture).
std::optional<std::string_view> lotAvatarImage(utils::ID game);
inline constexpr double kLotAvatarRadius = 9;

}  // namespace tw::ui::widgets
