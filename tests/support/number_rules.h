// The number games' value rules as the end-to-end tests work them out on
// their own, apart from the service's feature functions.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <set>

namespace tw::testing {

// The lottery tables count 1 as prime.
inline bool Prime(int n) {
  if (n == 1) return true;
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return n > 1;
}

template <class C, class F>
int SumIf(const C& s, F f) {
  int c = 0;
  for (int n : s) c += f(n) ? n : 0;
  return c;
}

template <class C>
int Sum(const C& s) {
  return SumIf(s, [](int) { return true; });
}

// Distinct absolute differences of all pairs minus (count - 1), not below 0.
template <class C>
int Ac(const C& s) {
  std::set<int> d;
  for (auto i = s.begin(); i != s.end(); ++i) {
    for (auto j = std::next(i); j != s.end(); ++j) d.insert(std::abs(*i - *j));
  }
  return std::max(0, static_cast<int>(d.size()) - static_cast<int>(s.size() - 1));
}

inline bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

}  // namespace tw::testing
