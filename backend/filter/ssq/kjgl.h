// "kjgl" of the six-of-33 plus one game: against how many of the chosen
// past draws the single's red and blue hits are accepted ones. Both count
// lists share the name "命中范围" in the messages.
#pragma once

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/ssq/zones.h"

namespace tw::filter::ssq {

// Instantiated once, in kjgl.cpp.
extern template struct KjGlParams<SsqZones>;
extern template class KjGl<SsqZones>;

using ParamsKjGl = KjGlParams<SsqZones>;
using FilterKjGl = KjGl<SsqZones>;

}  // namespace tw::filter::ssq
