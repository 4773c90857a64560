// "hmpp" of the six-of-33 plus one game: the single's reds among chosen reds
// and its blue among chosen blues, each count one of the accepted ones.
#pragma once

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/ssq/zones.h"

namespace tw::filter::ssq {

// Instantiated once, in hmpp.cpp.
extern template struct HmPpParams<SsqZones>;
extern template class HmPp<SsqZones>;

using ParamsHmPp = HmPpParams<SsqZones>;
using FilterHmPp = HmPp<SsqZones>;

}  // namespace tw::filter::ssq
