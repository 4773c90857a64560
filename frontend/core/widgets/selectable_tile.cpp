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

}  // namespace tw::ui::widgets
