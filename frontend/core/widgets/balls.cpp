/*
 * Computes the look of number balls and tiles as plain values, with no drawing. The font rules
 * share one pattern: a finite size above 0 wins, otherwise the size is a share of the box side,
 * and an unusable side gives 0. Text colour follows from the fill's luminance, and fitFontSize
 * leaves the measuring to its caller's callback.
 */
#include "frontend/core/widgets/balls.h"

#include <cmath>

#include "frontend/core/utils/func.h"

namespace tw::ui::widgets {

std::size_t characterCount(std::string_view text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte Chinese
  // character counts once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {
// The finite test also turns away NaN and infinity, which then count as no size given.
bool given(double size) { return std::isfinite(size) && size > 0; }
double sideOrZero(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
}  // namespace

double codeBallFontSize(std::string_view text, double height, std::optional<double> fontSize) {
  if (fontSize && given(*fontSize)) return *fontSize;
  return sideOrZero(height) * (characterCount(text) == 1 ? 0.6 : 0.51);
}

Argb lerpColor(Argb from, Argb to, double t) {
  // Written as a negation so that NaN also lands here and never reaches the rounding below.
  if (!(t > 0)) return from;
  if (t >= 1) return to;
  Argb out = 0;
  // Alpha is blended like the colour channels. From 0 to 255 at 0.5 a channel is 127.5, which
  // rounds to 128.
  for (int shift = 0; shift < 32; shift += 8) {
    double a = (from >> shift) & 255, b = (to >> shift) & 255;
    out |= static_cast<Argb>(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

bool isLightColor(Argb c) {
  // The material estimate: light when (L + 0.05)^2 exceeds 0.15.
  double l = utils::luminance(c) + 0.05;
  // The limit corresponds to a luminance of about 0.337, since the square root of 0.15 is about
  // 0.387.
  return l * l > 0.15;
}

Argb codeBallTextColor(Argb fill, std::optional<Argb> textColor) {
  if (textColor) return *textColor;
  return isLightColor(fill) ? kBlack : kWhite;
}

std::optional<BallShadow> codeBallShadow(double elevation) {
  if (!given(elevation)) return std::nullopt;
  // Opacity grows by 0.1 per unit and stops at 1 from elevation 10; offset and blur keep growing.
  return BallShadow{std::min(1.0, 0.1 * elevation), elevation / 2, elevation};
}

double ballBoxFontSize(double height, double fontSize) {
  return given(fontSize) ? fontSize : sideOrZero(height) / 1.8;
}

double chipTextFontSize(double cellWidth, double fontSize) {
  return given(fontSize) ? fontSize : sideOrZero(cellWidth) / 1.8;
}

double colorTileFontSize(double width, double fontSize) {
  return given(fontSize) ? fontSize : sideOrZero(width) / 2.5;
}

// Calls fits from the largest size down and stops at the first success. A fractional start keeps
// its fraction: 5.5 tries 5.5, 4.5 and 3.5, then falls back to 3. A start below 3 is returned
// unchanged without asking fits.
double fitFontSize(double start, const std::function<bool(double)>& fits) {
  if (!given(start)) return kMinFitFontSize;
  for (double size = start; size >= kMinFitFontSize; size -= 1) {
    if (fits(size)) return size;
  }
  return std::min(start, kMinFitFontSize);
}

// The views point at string literals, so they stay valid for the whole run. A game without a case
// of its own gets no picture.
std::optional<std::string_view> lotAvatarImage(utils::ID game) {
  using utils::ID;
  switch (game) {
    case ID::Id3d: return "3d.png";
    case ID::IdSsq: return "ssq.png";
    case ID::IdDlt: return "dlt.png";
    case ID::IdP3: return "pl3.png";
    case ID::IdP5: return "pl5.png";
    case ID::IdZc:
    case ID::IdZc14: return "sfc.png";
    case ID::IdJqc: return "jqc.png";
    case ID::IdBqc: return "bqc.png";
    case ID::IdQlc: return "qlc.png";
    case ID::IdQxc: return "qxc.png";
    case ID::Id15x5: return "15x5.png";
    case ID::IdRx9: return "r9.png";
    case ID::IdDc: return "dc.png";
    case ID::IdJcZq: return "jczq.png";
    case ID::IdJcLq: return "jclq.png";
    case ID::IdKl8: return "kl8.png";
    default: return std::nullopt;
  }
}

}  // namespace tw::ui::widgets
