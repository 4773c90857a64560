// The overflow row's layout: as many items as fit on one line, then an
// indicator built for the number of hidden items.
#pragma once

#include <functional>
#include <vector>

#include "frontend/core/widgets/geometry.h"

namespace tw::ui::widgets {

enum class MainAxisAlignment { start, center, end };

inline constexpr double kOverflowSpacing = 3;

struct OverflowPlacement {
  int item = 0;  // position among the items; kIndicator for the indicator
  Rect rect;
  bool operator==(const OverflowPlacement&) const = default;
};

struct OverflowLayout {
  static constexpr int kIndicator = -1;
  std::vector<OverflowPlacement> shown;  // in paint order, the indicator last
  int hidden = 0;                        // the count the indicator is built for
  bool indicator = false;                // false when everything fits
  // The indicator alone is wider than the row: it is shown alone, clipped.
  bool clipped = false;
  Size size;
};

// items: the natural sizes of the items. indicatorSize(hidden): the size of
// the indicator built for that many hidden items. maxWidth and maxHeight: the
// parent's limits.
OverflowLayout layoutOverflow(const std::vector<Size>& items, const std::function<Size(int hidden)>& indicatorSize,
                              double maxWidth, double maxHeight, MainAxisAlignment alignment);

}  // namespace tw::ui::widgets
