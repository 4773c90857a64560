// The big-number values of a five-of-35 plus two single: fronts from 18 and
// backs from 7 are big.
#pragma once

#include <cstdint>

#include "backend/filter/dlt/zones.h"
#include "backend/filter/ssq/values.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::dlt {

inline std::int64_t CountBig(utils::Numbers b) { return ssq::ZoneCountBig<DltZones>(b); }
inline std::int64_t SumBig(utils::Numbers b) { return ssq::ZoneSumBig<DltZones>(b); }
inline std::int64_t SumSmall(utils::Numbers b) { return ssq::ZoneSumSmall<DltZones>(b); }

}  // namespace tw::filter::dlt
