#include "backend/filter/utils/dc/bets.h"

#include "backend/filter/utils/fcode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tw::filter::utils::dc {

tw::Error CheckExpansion(std::int64_t n, std::size_t bytesEach, const char* what) {
  return CheckExpansion(n, what, SplitLimit(bytesEach));
}

tw::Error CheckExpansion(std::int64_t n, const char* what, std::int64_t limit) {
  if (n <= limit) return {};
  return tw::Errorf("%s过多: %lld，超过上限 %lld", what, static_cast<long long>(n), static_cast<long long>(limit));
}

std::int64_t SatAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  return __builtin_add_overflow(a, b, &r) ? kMaxBets : r;
}

std::int64_t SatMul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kMaxBets : r;
}

std::int64_t Choose(std::int64_t n, std::int64_t k) {
  if (k < 0 || n < 0 || k > n) return 0;
  k = std::min(k, n - k);
  // r stays C(n - k + i, i): each step's division is exact.
  __int128 r = 1;
  for (std::int64_t i = 1; i <= k; ++i) {
    r = r * (n - k + i) / i;
    if (r > kMaxBets) return kMaxBets;
  }
  return static_cast<std::int64_t>(r);
}

std::int64_t ElementarySum(std::span<const std::int64_t> counts, std::int64_t k) {
  const auto m = static_cast<std::int64_t>(counts.size());
  if (k < 0 || k > m) return 0;
  std::vector<std::int64_t> e(static_cast<std::size_t>(k) + 1, 0);
  e[0] = 1;
  for (std::int64_t i = 0; i < m; ++i) {
    for (std::int64_t j = std::min(i + 1, k); j >= 1; --j) e[j] = SatAdd(e[j], SatMul(e[j - 1], counts[i]));
  }
  return e[k];
}

// Each k-subset of the m matches lies in C(m - k, x - k) of the x-groups, so
// summing the group's sub-combinations is a weighted elementary symmetric
// sum of the option counts: no enumeration of groups.
std::int64_t PassBets(const PassTable& table, std::int64_t x, std::int64_t y, std::span<const std::int64_t> counts) {
  const auto m = static_cast<std::int64_t>(counts.size());
  if (m == 0) return 0;
  if (m == 1) return counts[0];
  if (m == x && y == 1) {
    std::int64_t p = 1;
    for (auto c : counts) p = SatMul(p, c);
    return p;
  }
  const OnePass* row = Find(table, std::to_string(x) + "*" + std::to_string(y));
  if (row == nullptr || m < x) return 0;
  std::int64_t total = 0;
  for (auto k : row->Len) total = SatAdd(total, SatMul(Choose(m - k, x - k), ElementarySum(counts, k)));
  return total;
}

}  // namespace tw::filter::utils::dc
