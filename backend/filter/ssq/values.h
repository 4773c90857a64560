// The big-number values of a two-zone single (number bytes in decimal form,
// fronts first): a number is big from its zone's threshold up. They run per
// combination, so they are inline and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/filter/ssq/zones.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::ssq {

// Z gives kFrontPick, kFrontBig and kBackBig; places from kFrontPick on
// take the back threshold.
template <class Z>
inline bool IsBig(std::size_t place, std::uint8_t n) {
  return n >= (place < static_cast<std::size_t>(Z::kFrontPick) ? Z::kFrontBig : Z::kBackBig);
}

template <class Z>
inline std::int64_t ZoneCountBig(utils::Numbers b) {
  std::int64_t c = 0;
  for (std::size_t i = 0; i < b.size(); ++i) c += IsBig<Z>(i, b[i]);
  return c;
}

template <class Z>
inline std::int64_t ZoneSumBig(utils::Numbers b) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < b.size(); ++i) s += IsBig<Z>(i, b[i]) ? b[i] : 0;
  return s;
}

template <class Z>
inline std::int64_t ZoneSumSmall(utils::Numbers b) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < b.size(); ++i) s += IsBig<Z>(i, b[i]) ? 0 : b[i];
  return s;
}

// One zone whose numbers are big from Big up (the one-zone ball games).
template <int Big>
struct OneZone {
  static constexpr int kFrontPick = 255;
  static constexpr int kFrontBig = Big;
  static constexpr int kBackBig = Big;
};

// Reds from 17, the blue from 9.
inline std::int64_t CountBig(utils::Numbers b) { return ZoneCountBig<SsqZones>(b); }
inline std::int64_t SumBig(utils::Numbers b) { return ZoneSumBig<SsqZones>(b); }
inline std::int64_t SumSmall(utils::Numbers b) { return ZoneSumSmall<SsqZones>(b); }

}  // namespace tw::filter::ssq
