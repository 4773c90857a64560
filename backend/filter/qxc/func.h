// The seven-position game's value functions: big numbers, digit counts and
// the zone of a single in the space of its first six positions.
#pragma once

#include <cstdint>

#include "backend/filter/qxc/zone.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::qxc {

// Big: 5-9 at positions 1-6 (index 0-5), 7-14 at the seventh (index 6);
// nothing at any other index.
inline bool IsBig(std::size_t p, std::uint8_t n) { return p < 6 ? n >= 5 : p == 6 && n >= 7; }

// The big numbers of a decimal single.
inline std::int64_t CountBig(utils::Numbers b) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < b.size(); ++i) n += IsBig(i, b[i]);
  return n;
}

template <std::uint8_t d>
std::int64_t NumCount(utils::Numbers b) {
  std::int64_t n = 0;
  for (std::uint8_t v : b) n += v == d;
  return n;
}
inline std::int64_t Num0(utils::Numbers b) { return NumCount<0>(b); }
inline std::int64_t Num1(utils::Numbers b) { return NumCount<1>(b); }
inline std::int64_t Num2(utils::Numbers b) { return NumCount<2>(b); }
inline std::int64_t Num3(utils::Numbers b) { return NumCount<3>(b); }
inline std::int64_t Num4(utils::Numbers b) { return NumCount<4>(b); }
inline std::int64_t Num5(utils::Numbers b) { return NumCount<5>(b); }
inline std::int64_t Num6(utils::Numbers b) { return NumCount<6>(b); }
inline std::int64_t Num7(utils::Numbers b) { return NumCount<7>(b); }
inline std::int64_t Num8(utils::Numbers b) { return NumCount<8>(b); }
inline std::int64_t Num9(utils::Numbers b) { return NumCount<9>(b); }

// Zones of "s.qj": positions 1-6 read as one six-digit number (the seventh
// adds nothing) in index equal zones of 1000000 / index values each.
class FFilterZoneQxc : public ZoneFunc {
 public:
  static constexpr std::int64_t kSpace = 1000000;

  std::int64_t Ds(utils::Numbers b, std::int64_t index) const override {
    std::int64_t v = 0;
    for (std::size_t i = 0; i < b.size() && i < 6; ++i) v = v * 10 + b[i];
    return v / (kSpace / index);
  }
  std::int64_t Fs(const utils::ByteBuffer&, std::int64_t) const override { return 0; }
  // A split of more zones than values would divide by zero.
  bool ValidIndex(std::int64_t index) const override { return index >= 1 && index <= kSpace; }
};

}  // namespace tw::filter::qxc
