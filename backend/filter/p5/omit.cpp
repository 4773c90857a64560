/*
 * Maps a five-digit draw to the keys it hits in each dimension of the omission store. The simple
 * dimensions reduce the draw to one key, with -1 for none; the group dimensions start from a fresh
 * buffer and write 0 at each group that is hit. Counts per sum key are computed once and shared by
 * Num and Cycle.
 */
#include "backend/filter/p5/omit.h"

#include <array>

namespace tw::filter::p5 {

namespace {

constexpr std::size_t kDigits = 5;

// The sum key of the digits; -1 when a number is not a digit.
int SumKey(std::span<const std::uint8_t> n) {
  int sum = 0;
  if (n.size() == 1) {
    sum = n[0];
    // 45 is the largest possible sum, 5 x 9.
    if (sum > 45) return -1;
  } else {
    for (std::size_t i = 0; i < n.size() && i < kDigits; ++i) {
      if (n[i] > 9) return -1;
      sum += n[i];
    }
  }
  // Both tails are merged: sum 9 gives key 0, 10 gives 1, 35 gives 26, and 36 or more gives 27.
  return sum <= 9 ? 0 : sum <= 35 ? sum - 9 : 27;
}

int LastTwo(std::span<const std::uint8_t> n) {
  if (n.size() < kDigits || n[3] > 9 || n[4] > 9) return -1;
  return n[3] * 10 + n[4];
}

// The combinations per sum key, counted once over the whole space.
const std::array<std::int64_t, 28>& SumCounts() {
  static const std::array<std::int64_t, 28> counts = [] {
    std::array<std::int64_t, 28> c{};
    for (int v = 0; v < kSpace; ++v) {
      std::array<std::uint8_t, kDigits> d{};
      // Fills from the last digit backwards, keeping leading zeros: 123 becomes 0,0,1,2,3.
      for (int i = 4, x = v; i >= 0; --i, x /= 10) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x % 10);
      // These digits are 0-9, so the key is never -1 and the cast gives a valid index.
      ++c[static_cast<std::size_t>(SumKey(d))];
    }
    return c;
  }();
  return counts;
}

}  // namespace

OmitBuffer OmitHitDw::HitOf(std::span<const std::uint8_t> numbers) const {
  const auto at = static_cast<std::size_t>(Index);
  // A negative Index turns into a huge value in the cast, so its sign is tested before the
  // position is read.
  return omit::OneKeyHit(10, Index >= 0 && at < numbers.size() ? numbers[at] : -1);
}

const omit::Hit& PositionHit(int i) {
  static const std::array<OmitHitDw, kDigits> dims = {OmitHitDw(0), OmitHitDw(1), OmitHitDw(2), OmitHitDw(3),
                                                      OmitHitDw(4)};
  // An index outside 0-4 falls back to position 0.
  return dims[i >= 0 && i < static_cast<int>(kDigits) ? static_cast<std::size_t>(i) : 0];
}

double HitHz::Cycle(int k) const {
  const std::int64_t n = Num(k);
  // Key 0 covers 2002 combinations, a cycle of about 49.95 draws; a key without combinations gives
  // 0 instead of a division by zero.
  return n > 0 ? static_cast<double>(kSpace) / static_cast<double>(n) : 0;
}

OmitBuffer HitHz::HitOf(std::span<const std::uint8_t> numbers) const { return omit::OneKeyHit(Len(), SumKey(numbers)); }

std::int64_t HitHz::Num(int k) const {
  return k >= 0 && k < Len() ? SumCounts()[static_cast<std::size_t>(k)] : 0;
}

int HitHz::Index(const utils::ByteBuffer& c) const { return SumKey(c.Numbers()); }

OmitBuffer HitH2::HitOf(std::span<const std::uint8_t> numbers) const { return omit::OneKeyHit(Len(), LastTwo(numbers)); }

int HitH2::Index(const utils::ByteBuffer& c) const { return LastTwo(c.Numbers()); }

// Position 2 with groups of 5 gives "v8.dw12.m.5".
std::string HitDwZu::Bucket() const { return "v8.dw1" + std::to_string(I) + ".m." + std::to_string(table_.N); }

OmitBuffer HitDwZu::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = omit::GetOmitBuffer(static_cast<std::size_t>(Len()));
  const auto at = static_cast<std::size_t>(I);
  if (I < 0 || at >= numbers.size() || numbers[at] > 9) return b;
  const auto& rows = table_.Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Groups may overlap, so the loop goes on after a hit and can mark several.
    if (rows[k][numbers[at]] > 0) b[k] = 0;
  }
  return b;
}

OmitBuffer HitQ4Zu::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = omit::GetOmitBuffer(static_cast<std::size_t>(Len()));
  if (numbers.size() < 4) return b;
  for (std::size_t p = 0; p < 4; ++p) {
    if (numbers[p] > 9) return b;
  }
  const auto& rows = table_.Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Digits 1,1,2,3 in a group holding 1, 2 and 3 once each add 1 + 1 + 1 + 1 = 4; one digit
    // outside the group leaves 3.
    if (rows[k][numbers[0]] + rows[k][numbers[1]] + rows[k][numbers[2]] + rows[k][numbers[3]] == 4) b[k] = 0;
  }
  return b;
}

}  // namespace tw::filter::p5
