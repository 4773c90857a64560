// The seven-position game's position dimensions of the omission store:
// the digit at one of positions 1-6 (OmitHitDw) and the seventh number
// (HitQxcDw7). The hot/cold sort reads them, one per position.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "backend/filter/omit/omit.h"

namespace tw::filter::qxc {

// Position Index + 1 (0-5): ten keys, one per digit.
class OmitHitDw : public omit::Hit {
 public:
  explicit OmitHitDw(int index) : Index(index) {}
  int Index;

  std::string Bucket() const override { return "dw" + std::to_string(Index); }
  double Cycle(int) const override { return 10; }
  // 0 at the draw's digit there; a number above 9 (or a shorter draw) hits
  // nothing.
  omit::OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int) const override { return 1500000; }
};

// The seventh number (Index 6): fifteen keys, 0-14.
class HitQxcDw7 : public omit::Hit {
 public:
  int Index = 6;

  std::string Bucket() const override { return "dw" + std::to_string(Index); }
  double Cycle(int) const override { return 15; }
  omit::OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 15; }
  std::int64_t Num(int) const override { return 1000000; }
};

// The dimension of position i (0-6) of the hot/cold sort: OmitHitDw for
// 0-5, HitQxcDw7 for 6 and beyond. Shared, stateless objects.
const omit::Hit& PositionHit(int i);

}  // namespace tw::filter::qxc
