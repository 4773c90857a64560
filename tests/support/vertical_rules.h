// The vertical conditions' rules of the digit games as the end-to-end tests
// work them out on their own: hits of a single on reference lines taken in
// order, and the runs of equal hit counts.
#pragma once

#include <boost/json/array.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/number_rules.h"

namespace tw::testing {

template <std::size_t N>
using Digits = std::array<int, N>;

// The positions (of the flagged ones) on which s and the line agree.
template <std::size_t N>
int Hit(const Digits<N>& s, const Digits<N>& line, const std::array<bool, N>& flags) {
  int h = 0;
  for (std::size_t p = 0; p < N; ++p) h += flags[p] && s[p] == line[p];
  return h;
}

// Runs of equal consecutive hit counts: (value, length) in order.
template <std::size_t N>
std::vector<std::pair<int, int>> Runs(const Digits<N>& s, const std::vector<Digits<N>>& lines,
                                      const std::array<bool, N>& flags) {
  std::vector<std::pair<int, int>> runs;
  for (const auto& l : lines) {
    const int h = Hit(s, l, flags);
    if (!runs.empty() && runs.back().first == h) {
      ++runs.back().second;
    } else {
      runs.push_back({h, 1});
    }
  }
  return runs;
}

// The longest run of lines with h hits.
template <std::size_t N>
int Longest(const Digits<N>& s, const std::vector<Digits<N>>& lines, int h, const std::array<bool, N>& flags) {
  int best = 0;
  for (auto [v, n] : Runs(s, lines, flags)) best = v == h ? std::max(best, n) : best;
  return best;
}

// The runs of h hits on every position whose length lies in n~x.
template <std::size_t N>
int RunCount(const Digits<N>& s, const std::vector<Digits<N>>& lines, int h, int n, int x) {
  std::array<bool, N> all;
  all.fill(true);
  int k = 0;
  for (auto [v, len] : Runs(s, lines, all)) k += v == h && Between(len, n, x);
  return k;
}

// The codes as a JSON list of texts.
inline boost::json::array Lines(const std::vector<std::string>& codes) {
  boost::json::array a;
  for (const auto& c : codes) a.push_back(boost::json::value(c));
  return a;
}

// Each code's digits.
template <std::size_t N>
std::vector<Digits<N>> Parsed(const std::vector<std::string>& codes) {
  std::vector<Digits<N>> out;
  for (const auto& c : codes) {
    Digits<N> d{};
    for (std::size_t p = 0; p < N; ++p) d[p] = c[p] - '0';
    out.push_back(d);
  }
  return out;
}

}  // namespace tw::testing
