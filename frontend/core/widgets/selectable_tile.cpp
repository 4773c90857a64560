/*
 * Works out a tile's border and shadow from its state, with selection taking precedence over
 * hover, and blends two such looks by a progress from 0 to 1. Both functions depend on their
 * arguments alone.
 */
#include "frontend/core/widgets/selectable_tile.h"

#include <cmath>

namespace tw::ui::widgets {

TileLook selectableTileLook(bool selected, bool hovered, Argb selectionColor, double borderWidth) {
  TileLook look;
  if (selected) {
    look.borderWidth = std::isfinite(borderWidth) && borderWidth > 0 ? borderWidth : 0;
    look.borderColor = selectionColor;
    look.shadowColor = withAlpha(selectionColor, 120);
    look.shadowOffsetY = 2;
    look.shadowBlur = 8;
    look.shadowSpread = 2;
  } else if (hovered) {
    look.borderWidth = 0.75;
    look.borderColor = withAlpha(selectionColor, 120);
    look.shadowColor = withAlpha(kBlack, 30);
    look.shadowOffsetY = 2;
    look.shadowBlur = 4;
  }
  return look;
}

TileLook lerpTileLook(const TileLook& from, const TileLook& to, double t) {
  // The negated test also sends a NaN progress to the final look, which is returned exactly,
  // without rounding from the mix.
  if (!(t < 1)) return to;
  t = t > 0 ? t : 0;
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  // Without a border or shadow a side is its partner's colour at alpha 0.
  auto colourOf = [](const TileLook& l, const TileLook& other, bool shadow) {
    // Going from no border to a red one starts at transparent red, so only the opacity changes and
    // no foreign hue shows on the way.
    if (shadow) return l.shadowColor ? *l.shadowColor : withAlpha(other.shadowColor.value_or(0), 0);
    return l.borderWidth > 0 ? l.borderColor : withAlpha(other.borderColor, 0);
  };
  TileLook out;
  out.borderWidth = mix(from.borderWidth, to.borderWidth);
  out.borderColor = lerpColor(colourOf(from, to, false), colourOf(to, from, false), t);
  if (from.shadowColor || to.shadowColor) {
    out.shadowColor = lerpColor(colourOf(from, to, true), colourOf(to, from, true), t);
  }
  out.shadowOffsetY = mix(from.shadowOffsetY, to.shadowOffsetY);
  out.shadowBlur = mix(from.shadowBlur, to.shadowBlur);
  out.shadowSpread = mix(from.shadowSpread, to.shadowSpread);
  return out;
}

}  // namespace tw::ui::widgets
