// The big/middle/small grid function of the seven-position game's "dzx".
#include "backend/filter/qxc/dw.h"

#include <algorithm>

namespace tw::filter::qxc {

namespace {

constexpr std::size_t kPlaces = 7;
constexpr int kBig = 0;
constexpr int kMiddle = 1;
constexpr int kSmall = 2;

// Positions 1-6 hold digits 0-9.
int DigitClass(std::uint8_t n) { return n <= 2 ? kSmall : n <= 6 ? kMiddle : kBig; }
// The seventh position holds 0-14.
int SeventhClass(std::uint8_t n) { return n <= 4 ? kSmall : n <= 9 ? kMiddle : kBig; }

}  // namespace

std::int64_t FHitDzx(utils::Numbers b, const Grid& g) {
  std::int64_t c[3] = {0, 0, 0};
  const std::size_t n = std::min(b.size(), kPlaces);
  for (std::size_t i = 0; i < n; ++i) ++c[i + 1 == kPlaces ? SeventhClass(b[i]) : DigitClass(b[i])];
  return g.At(0, c[kBig]) + g.At(1, c[kMiddle]) + g.At(2, c[kSmall]);
}

}  // namespace tw::filter::qxc
