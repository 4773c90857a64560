// The colour scheme of the app's themes: the material seed scheme ("tonal
// spot") in the HCT colour space, derived from one seed colour for a light or
// a dark theme. Colours are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::ui::theme {

using Argb = std::uint32_t;

// Hue (degrees), chroma and tone (L*) of a colour.
struct Hct {
  double hue = 0;
  double chroma = 0;
  double tone = 0;

  static Hct fromArgb(Argb argb);
  // The colour of this hue and tone nearest to the asked chroma.
  static Argb solve(double hue, double chroma, double tone);
};

// L* of a colour and the contrast ratio of two tones (WCAG, 1 to 21).
double lstarFromArgb(Argb argb);
double contrastRatioOfTones(double a, double b);

// Colours of one hue and chroma at any tone.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  Argb tone(double t) const;
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

struct ColorScheme {
  bool dark = false;
  Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
  Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Argb error, onError, errorContainer, onErrorContainer;
  Argb surface, onSurface, surfaceDim, surfaceBright;
  Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  Argb onSurfaceVariant, outline, outlineVariant, shadow, scrim;
  Argb inverseSurface, inverseOnSurface, inversePrimary, surfaceTint;

  // The scheme of a seed colour at standard contrast.
  static ColorScheme fromSeed(Argb seed, bool dark);

  // Every role with its name, in declaration order (tests, CSS).
  template <class F>
  void forEachRole(F&& f) const {
    f("primary", primary), f("onPrimary", onPrimary), f("primaryContainer", primaryContainer),
        f("onPrimaryContainer", onPrimaryContainer), f("secondary", secondary), f("onSecondary", onSecondary),
        f("secondaryContainer", secondaryContainer), f("onSecondaryContainer", onSecondaryContainer),
        f("tertiary", tertiary), f("onTertiary", onTertiary), f("tertiaryContainer", tertiaryContainer),
        f("onTertiaryContainer", onTertiaryContainer), f("error", error), f("onError", onError),
        f("errorContainer", errorContainer), f("onErrorContainer", onErrorContainer), f("surface", surface),
        f("onSurface", onSurface), f("surfaceDim", surfaceDim), f("surfaceBright", surfaceBright),
        f("surfaceContainerLowest", surfaceContainerLowest), f("surfaceContainerLow", surfaceContainerLow),
        f("surfaceContainer", surfaceContainer), f("surfaceContainerHigh", surfaceContainerHigh),
        f("surfaceContainerHighest", surfaceContainerHighest), f("onSurfaceVariant", onSurfaceVariant),
        f("outline", outline), f("outlineVariant", outlineVariant), f("shadow", shadow), f("scrim", scrim),
        f("inverseSurface", inverseSurface), f("inverseOnSurface", inverseOnSurface),
        f("inversePrimary", inversePrimary), f("surfaceTint", surfaceTint);
  }
};

}  // namespace tw::ui::theme
