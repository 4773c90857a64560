/*
 * Gives ShrinkBy a threshold taken from each kept bet: Style 10 and n 2 make 8.
 */
#include "backend/filter/utils/kl8/shrink.h"

namespace tw::filter::utils::kl8 {

FCode& Shrink(FCode& set, std::int64_t n, std::uint32_t seed) {
  return set.ShrinkBy([n](const ByteBuffer& kept) { return static_cast<std::int64_t>(kept.Style) - n; }, seed);
}

}  // namespace tw::filter::utils::kl8
