// The cover reduction of the keno-type game: out of a set of single bets in
// the binary form, keep a subset such that every removed bet shares at least
// its kept neighbour's pick size minus n numbers with a kept bet.
#pragma once

#include <cstdint>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::kl8 {

// Seeded shuffle (0: from the clock), then for every kept bet in order the
// later bets sharing Style - n or more numbers with it are removed. The
// result keeps the shuffled order.
FCode& Shrink(FCode& set, std::int64_t n, std::uint32_t seed);

}  // namespace tw::filter::utils::kl8
