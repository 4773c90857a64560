// The route-count grid function of "hm012lu".
#include "backend/filter/qxc/dw.h"

namespace tw::filter::qxc {

std::int64_t FHit012Lu(utils::Numbers b, const Grid& g) {
  std::int64_t c[3] = {0, 0, 0};
  for (std::uint8_t n : b) {
    const std::uint8_t r = utils::kDiv3[n];
    if (r < 3) ++c[r];  // the marks 254 and 255 have no remainder
  }
  return g.At(0, c[0]) + g.At(1, c[1]) + g.At(2, c[2]);
}

}  // namespace tw::filter::qxc
