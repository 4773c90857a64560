// Bet arithmetic of pass types in saturating 64-bit integers: a ticket's
// item count is unbounded, so counts clamp at kMaxBets instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "backend/filter/utils/dc/pass.h"
#include "libs/utils/result.h"

namespace tw::filter::utils::dc {

inline constexpr std::int64_t kMaxBets = std::numeric_limits<std::int64_t>::max();

std::int64_t SatAdd(std::int64_t a, std::int64_t b);
std::int64_t SatMul(std::int64_t a, std::int64_t b);
// C(n, k), clamped; 0 when k < 0 or k > n.
std::int64_t Choose(std::int64_t n, std::int64_t k);

// Refuses an expansion of n tickets or bets of about bytesEach bytes each
// above the engine's split limit: "<what>过多: n，超过上限 limit".
tw::Error CheckExpansion(std::int64_t n, std::size_t bytesEach, const char* what);
// The same against a limit the caller took once (the limit reads the
// system's free memory, too slow for every line of a large file).
tw::Error CheckExpansion(std::int64_t n, const char* what, std::int64_t limit);

// The sum over every k-subset of the counts of their product (e_k), clamped.
std::int64_t ElementarySum(std::span<const std::int64_t> counts, std::int64_t k);

// Calls f(indexes) for every way of taking one index below sizes[i] at each
// position, the first position turning slowest; nothing when a size is 0.
template <class F>
void Odometer(std::span<const std::size_t> sizes, F&& f) {
  for (auto s : sizes) {
    if (s == 0) return;
  }
  std::vector<std::size_t> idx(sizes.size(), 0);
  for (;;) {
    f(static_cast<const std::vector<std::size_t>&>(idx));
    std::size_t p = idx.size();
    for (;;) {
      if (p == 0) return;
      --p;
      if (++idx[p] < sizes[p]) break;
      idx[p] = 0;
    }
  }
}

// The bets of pass x*y over the matches' option counts: a lone match bets
// each option whatever the pass; as many matches as x with y = 1 is the
// product; otherwise every x-group of the matches bets every sub-combination
// of each size its table row lists (no row: 0).
std::int64_t PassBets(const PassTable& table, std::int64_t x, std::int64_t y, std::span<const std::int64_t> counts);

}  // namespace tw::filter::utils::dc
