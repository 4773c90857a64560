/*
 * Marks the key that a draw hits at one position, for the six digit positions and the seventh
 * number alike. Both HitOf() methods go through HitAt() and differ only in key count.
 */
#include "backend/filter/qxc/omit_dw.h"

#include <array>

namespace tw::filter::qxc {

namespace {

omit::OmitBuffer HitAt(std::span<const std::uint8_t> numbers, int index, int len) {
  omit::OmitBuffer b = omit::GetOmitBuffer(static_cast<std::size_t>(len));
  const auto at = static_cast<std::size_t>(index);
  if (index >= 0 && at < numbers.size() && numbers[at] < len) b[numbers[at]] = 0;
  return b;
}

}  // namespace

omit::OmitBuffer OmitHitDw::HitOf(std::span<const std::uint8_t> numbers) const { return HitAt(numbers, Index, 10); }

omit::OmitBuffer HitQxcDw7::HitOf(std::span<const std::uint8_t> numbers) const { return HitAt(numbers, Index, 15); }

const omit::Hit& PositionHit(int i) {
  // Built on the first call and kept until program exit, so the returned references stay valid for
  // callers.
  static const std::array<OmitHitDw, 6> digits = {OmitHitDw(0), OmitHitDw(1), OmitHitDw(2),
                                                  OmitHitDw(3), OmitHitDw(4), OmitHitDw(5)};
  static const HitQxcDw7 last;
  if (i >= 0 && i < 6) return digits[static_cast<std::size_t>(i)];
  return last;
}

}  // namespace tw::filter::qxc
