/*
 * Lays out one row in three passes: items are taken in order until one does not fit, shown items
 * are then dropped from the end to make room for the indicator, and what remains is placed from
 * left to right. sum holds widths only; the gaps are added wherever a total is needed. The
 * indicator's size depends on the hidden count, which grows as items are dropped, so it is
 * measured before and after that step.
 */
#include "frontend/core/widgets/overflow_layout.h"

#include <algorithm>
#include <cmath>

namespace tw::ui::widgets {

namespace {
// NaN, infinite and negative lengths become 0, so one bad size cannot spoil the sums.
double clean(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
Size cleanSize(Size s, double maxHeight) { return {clean(s.width), std::min(clean(s.height), maxHeight)}; }
}  // namespace

OverflowLayout layoutOverflow(const std::vector<Size>& items, const std::function<Size(int)>& indicatorSize,
                              double maxWidth, double maxHeight, MainAxisAlignment alignment) {
  OverflowLayout out;
  const double available = std::isnan(maxWidth) ? 0 : std::max(0.0, maxWidth);
  const double heightLimit = std::isnan(maxHeight) || maxHeight < 0 ? 0 : maxHeight;
  const int n = static_cast<int>(items.size());

  std::vector<int> shown;
  std::vector<Size> sizes(items.size());
  double sum = 0, cross = 0;
  bool stopped = false;
  for (int i = 0; i < n; ++i) {
    sizes[i] = cleanSize(items[i], heightLimit);
    // Taken before the fit check, so the first item that does not fit still counts towards the
    // row's height.
    cross = std::max(cross, sizes[i].height);
    // Item i has i gaps before it: three items of 50 need 150 + 6 = 156.
    if (sum + sizes[i].width + i * kOverflowSpacing <= available) {
      shown.push_back(i);
      sum += sizes[i].width;
    } else {
      stopped = true;
      break;
    }
  }

  Size indicator;
  if (stopped) {
    out.indicator = true;
    out.hidden = n - static_cast<int>(shown.size());
    indicator = indicatorSize ? cleanSize(indicatorSize(out.hidden), heightLimit) : Size{};
    sum += indicator.width;
    // Push out shown items until the indicator fits; with none left the
    // indicator stands alone, clipped to the row.
    while (!shown.empty() && sum + shown.size() * kOverflowSpacing > available) {
      sum -= sizes[shown.back()].width;
      shown.pop_back();
      ++out.hidden;
    }
    // Measured again for the final count, but no further items are dropped if it has grown.
    if (indicatorSize) {
      sum -= indicator.width;
      indicator = cleanSize(indicatorSize(out.hidden), heightLimit);
      sum += indicator.width;
    }
    out.clipped = shown.empty() && sum > available;
    cross = std::max(cross, indicator.height);
  }

  const int count = static_cast<int>(shown.size()) + (out.indicator ? 1 : 0);
  const double free = std::isfinite(available) ? available - sum : 0;
  const double gaps = count > 0 ? (count - 1) * kOverflowSpacing : 0;
  double x = 0;
  if (alignment == MainAxisAlignment::end) x = free - gaps;
  if (alignment == MainAxisAlignment::center) x = (free - gaps) / 2;
  // A clipped indicator would get a negative x from end or centre alignment, and an unbounded row
  // has no free space to share.
  if (out.clipped || !std::isfinite(available)) x = 0;
  auto place = [&](int item, Size s) {
    out.shown.push_back({item, {x, (cross - s.height) / 2, s.width, s.height}});
    x += s.width + kOverflowSpacing;
  };
  for (int i : shown) place(i, sizes[i]);
  if (out.indicator) place(OverflowLayout::kIndicator, indicator);

  out.size = {std::isfinite(available) ? available : sum + gaps, std::min(cross, heightLimit)};
  return out;
}

}  // namespace tw::ui::widgets
