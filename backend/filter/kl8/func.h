// The value and pattern functions of the keno-type game: big numbers are
// 41-80, zone counts, and the neighbour gaps of a bet taken as a circle of
// 1-80.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <span>

#include "backend/filter/qxc/joxt.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/kl8/kl8.h"

namespace tw::filter::kl8 {

inline constexpr int kBigFrom = 41;

// How many numbers are above 40.
inline std::int64_t CountBig(utils::Numbers b) {
  std::int64_t n = 0;
  for (std::uint8_t v : b) n += v >= kBigFrom && v <= utils::kl8::kMax;
  return n;
}

// The numbers n of the code with width * index < n <= width * (index + 1).
inline std::int64_t ZoneCount(utils::Numbers b, int width, int index) {
  std::int64_t n = 0;
  for (std::uint8_t v : b) n += v > width * index && v <= width * (index + 1);
  return n;
}

// Class 1 big, 2 small at every position; compounds always pass.
extern const qxc::XtFunc FCountDxXt;

// The neighbour gaps of the bet in stored order: |a(i+1) - a(i)| - 1 for
// each neighbour pair, then the wrap-around gap a1 - ak + 79; a one-number
// bet has the one gap 0. Gaps are written to out (at most out.size(), the
// rest dropped) and their count returned. Repeated or unsorted numbers give
// gaps outside 0-79, which no table holds.
inline std::size_t Gaps(utils::Numbers b, std::span<int> out) {
  if (b.empty() || out.empty()) return 0;
  if (b.size() == 1) {
    out[0] = 0;
    return 1;
  }
  std::size_t k = 0;
  for (std::size_t i = 1; i < b.size() && k < out.size(); ++i) out[k++] = std::abs(b[i] - b[i - 1]) - 1;
  if (k < out.size()) out[k++] = b.front() - b.back() + 79;
  return k;
}

// A bet has at most 80 numbers, so at most 80 gaps.
using GapBuffer = std::array<int, utils::kl8::kMax>;

// The largest and the smallest neighbour gap (0 for an empty bet).
inline std::int64_t LhjjMax(utils::Numbers b) {
  GapBuffer g;
  const std::size_t n = Gaps(b, g);
  return n == 0 ? 0 : *std::max_element(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(n));
}
inline std::int64_t LhjjMin(utils::Numbers b) {
  GapBuffer g;
  const std::size_t n = Gaps(b, g);
  return n == 0 ? 0 : *std::min_element(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace tw::filter::kl8
