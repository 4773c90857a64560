// The selectable colour tile's state and look: the tile keeps the user's
// toggle until its owner passes a different `selected`.
#pragma once

#include <optional>

#include "frontend/core/widgets/balls.h"

namespace tw::ui::widgets {

class SelectableTileState {
 public:
  explicit SelectableTileState(bool selected) : selected_(selected), configured_(selected) {}

  // The owner rebuilt the tile with this `selected`.
  void configure(bool selected) {
    if (selected != configured_) selected_ = selected;
    configured_ = selected;
  }
  // A click; answers the new selection.
  bool toggle() { return selected_ = !selected_; }
  void setHovered(bool hovered) { hovered_ = hovered; }

  bool selected() const { return selected_; }
  bool hovered() const { return hovered_; }

 private:
  bool selected_;
  bool configured_;
  bool hovered_ = false;
};

// The border and shadow of a tile in a state; no border for width 0.
struct TileLook {
  double borderWidth = 0;
  Argb borderColor = 0;
  std::optional<Argb> shadowColor;
  double shadowOffsetY = 0, shadowBlur = 0, shadowSpread = 0;
};
TileLook selectableTileLook(bool selected, bool hovered, Argb selectionColor, double borderWidth);
// Part of the way from one look to another (the tile's 200 ms change); a
// missing border or shadow moves from or to its own colour made transparent.
TileLook lerpTileLook(const TileLook& from, const TileLook& to, double t);

}  // namespace tw::ui::widgets
