// The big-number values of a five-of-15 single: 8 to 15 are big.
#pragma once

#include <cstdint>

#include "backend/filter/ssq/values.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::swxw {

using BigZone = ssq::OneZone<8>;

inline std::int64_t CountBig(utils::Numbers b) { return ssq::ZoneCountBig<BigZone>(b); }
inline std::int64_t SumBig(utils::Numbers b) { return ssq::ZoneSumBig<BigZone>(b); }
inline std::int64_t SumSmall(utils::Numbers b) { return ssq::ZoneSumSmall<BigZone>(b); }

}  // namespace tw::filter::swxw
