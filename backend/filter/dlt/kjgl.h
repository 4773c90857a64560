// "kjgl" of the five-of-35 plus two game: the two-zone draw-history
// condition over this game's zones, with the messages "前区命中范围…" and
// "后区命中范围…".
#pragma once

#include "backend/filter/dlt/zones.h"
#include "backend/filter/ssq/twozone.h"

// Instantiated once, in kjgl.cpp.
extern template struct tw::filter::ssq::KjGlParams<tw::filter::dlt::DltZones>;
extern template class tw::filter::ssq::KjGl<tw::filter::dlt::DltZones>;

namespace tw::filter::dlt {

using ParamsKjGl = ssq::KjGlParams<DltZones>;
using FilterKjGl = ssq::KjGl<DltZones>;

}  // namespace tw::filter::dlt
