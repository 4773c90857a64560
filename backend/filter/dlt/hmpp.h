// "hmpp" of the five-of-35 plus two game: the two-zone number match over
// this game's zones.
#pragma once

#include "backend/filter/dlt/zones.h"
#include "backend/filter/ssq/twozone.h"

// Instantiated once, in hmpp.cpp.
extern template struct tw::filter::ssq::HmPpParams<tw::filter::dlt::DltZones>;
extern template class tw::filter::ssq::HmPp<tw::filter::dlt::DltZones>;

namespace tw::filter::dlt {

using ParamsHmPp = ssq::HmPpParams<DltZones>;
using FilterHmPp = ssq::HmPp<DltZones>;

}  // namespace tw::filter::dlt
