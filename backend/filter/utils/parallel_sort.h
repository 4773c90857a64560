// A comparison sort of a large vector on the pool's workers: one sorted run
// per worker, merged pairwise through a second vector of the same size. For
// a strict total order (no two elements equivalent) the result is the one
// std::sort gives; with ties the order of equivalent elements is unspecified.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "backend/filter/utils/group_pool.h"

namespace tw::filter::utils {

template <class T, class Alloc, class Cmp>
void SortOnWorkers(std::vector<T, Alloc>& v, Cmp cmp) {
  const std::size_t n = v.size();
  std::size_t runs = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(Workers()), n / 65536));
  std::vector<std::size_t> at(runs + 1);
  for (std::size_t r = 0; r <= runs; ++r) at[r] = n * r / runs;
  RunSpread(runs, [&](std::size_t r) {
    std::sort(v.begin() + static_cast<std::ptrdiff_t>(at[r]), v.begin() + static_cast<std::ptrdiff_t>(at[r + 1]), cmp);
  });
  std::vector<T, Alloc> other(runs > 1 ? n : 0);
  while (runs > 1) {
    const std::size_t pairs = runs / 2;
    RunSpread(pairs + runs % 2, [&](std::size_t k) {
      auto from = [&](std::size_t r) { return v.begin() + static_cast<std::ptrdiff_t>(at[r]); };
      auto to = other.begin() + static_cast<std::ptrdiff_t>(at[2 * k]);
      if (2 * k + 1 < runs) {
        std::merge(from(2 * k), from(2 * k + 1), from(2 * k + 1), from(2 * k + 2), to, cmp);
      } else {
        std::copy(from(2 * k), from(2 * k + 1), to);
      }
    });
    std::vector<std::size_t> next;
    for (std::size_t r = 0; r < runs; r += 2) next.push_back(at[r]);
    next.push_back(n);
    at.swap(next);
    runs = at.size() - 1;
    v.swap(other);
  }
}

}  // namespace tw::filter::utils
