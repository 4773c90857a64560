// Bet arithmetic of pass types in saturating 64-bit integers: a ticket's
// item count is unbounded, so counts clamp at kMaxBets instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "backend/filter/utils/dc/pass.h"

namespace tw::filter::utils::dc {

inline constexpr std::int64_t kMaxBets = std::numeric_limits<std::int64_t>::max();

std::int64_t SatAdd(std::int64_t a, std::int64_t b);
std::int64_t SatMul(std::int64_t a, std::int64_t b);
// C(n, k), clamped; 0 when k < 0 or k > n.
std::int64_t Choose(std::int64_t n, std::int64_t k);

// The bets of pass x*y over the matches' option counts: a lone match bets
// each option whatever the pass; as many matches as x with y = 1 is the
// product; otherwise every x-group of the matches bets every sub-combination
// of each size its table row lists (no row: 0).
std::int64_t PassBets(const PassTable& table, std::int64_t x, std::int64_t y, std::span<const std::int64_t> counts);

}  // namespace tw::filter::utils::dc
