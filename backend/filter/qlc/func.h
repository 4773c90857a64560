// The big-number values of a seven-of-30 single: 16 to 30 are big.
#pragma once

#include <cstdint>

#include "backend/filter/ssq/values.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::qlc {

using BigZone = ssq::OneZone<16>;

inline std::int64_t CountBig(utils::Numbers b) { return ssq::ZoneCountBig<BigZone>(b); }
inline std::int64_t SumBig(utils::Numbers b) { return ssq::ZoneSumBig<BigZone>(b); }
inline std::int64_t SumSmall(utils::Numbers b) { return ssq::ZoneSumSmall<BigZone>(b); }

}  // namespace tw::filter::qlc
