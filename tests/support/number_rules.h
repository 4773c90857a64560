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

inline bool Between(int v, int n, int x) { return v >= n && v <= x; }
inline bool Odd(int n) { return n % 2 == 1; }
inline bool Even(int n) { return n % 2 == 0; }

template <class C, class F>
int CountIf(const C& s, F f) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), f));
}
template <class C>
int Max(const C& s) {
  return *std::max_element(s.begin(), s.end());
}
template <class C>
int Min(const C& s) {
  return *std::min_element(s.begin(), s.end());
}
// Neighbouring positions whose numbers differ.
template <class C>
int Breaks(const C& s) {
  int n = 0;
  for (std::size_t p = 1; p < s.size(); ++p) n += s[p] != s[p - 1];
  return n;
}
// Values that occur more than once.
template <class C>
int Repeats(const C& s) {
  std::set<int> twice;
  for (int v : s) {
    if (std::count(s.begin(), s.end(), v) > 1) twice.insert(v);
  }
  return static_cast<int>(twice.size());
}

}  // namespace tw::testing
