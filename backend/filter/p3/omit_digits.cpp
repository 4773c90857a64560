/*
 * Maps a draw to the keys it hits in each dimension and gives the number of codes and the expected
 * cycle per key. HitOf starts from a buffer with one slot per key and sets the slot of a hit key
 * to 0; dimensions with a single key per draw leave that to OneKeyHit, where -1 stands for no key.
 * Counts come from fixed tables or short formulas over the 1000 codes, and a cycle is 1000 divided
 * by the count. Only the route dimension builds state, once, behind a flag.
 */
#include "backend/filter/p3/omit_digits.h"

#include <algorithm>
#include <cstdio>

namespace tw::filter::p3 {

namespace {

// Codes per sum 0-27, per nearest average 0-9, per largest digit, per
// smallest digit and per span.
constexpr std::array<std::int64_t, 28> kSumCount = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 63, 69, 73, 75,
                                                    75, 73, 69, 63, 55, 45, 36, 28, 21, 15, 10, 6,  3,  1};
// Key k takes the sums 3k-1 to 3k+1: key 1 is sums 2 to 4, 6 + 10 + 15 = 31. Key 0 has only sums 0
// and 1, 1 + 3 = 4.
constexpr std::array<std::int64_t, 10> kAverageCount = {4, 31, 85, 163, 217, 217, 163, 85, 31, 4};
// Codes with largest digit k number (k+1)^3 - k^3, for example 27 - 8 = 19 for 2. The
// smallest-digit table is the same list reversed.
constexpr std::array<std::int64_t, 10> kBigCount = {1, 7, 19, 37, 61, 91, 127, 169, 217, 271};
constexpr std::array<std::int64_t, 10> kSmallCount = {271, 217, 169, 127, 91, 61, 37, 19, 7, 1};
// A span k above 0 has 6k(10-k) codes: 6 * 5 * 5 = 150 for 5. Span 0 is the ten triples.
constexpr std::array<std::int64_t, 10> kSpanCount = {10, 54, 96, 126, 144, 150, 144, 126, 96, 54};

template <std::size_t N>
std::int64_t CountAt(const std::array<std::int64_t, N>& t, int k) {
  return k >= 0 && static_cast<std::size_t>(k) < N ? t[static_cast<std::size_t>(k)] : 0;
}
template <std::size_t N>
double CycleAt(const std::array<std::int64_t, N>& t, int k) {
  const std::int64_t n = CountAt(t, k);
  // A key with no codes gets cycle 0 instead of a division by zero.
  return n > 0 ? 1000.0 / static_cast<double>(n) : 0;
}

// The three digits of a draw or code, when it holds three digits 0-9.
bool Digits(std::span<const std::uint8_t> n) { return n.size() >= 3 && n[0] <= 9 && n[1] <= 9 && n[2] <= 9; }

// The sum of three digits, or a list of one number taken as the sum; -1 for
// anything else.
int SumOf(std::span<const std::uint8_t> n) {
  // The single number is returned unchecked and may exceed 27, so callers that use it as a key
  // must bound it.
  if (n.size() == 1) return n[0];
  return Digits(n) ? n[0] + n[1] + n[2] : -1;
}

int Largest(std::span<const std::uint8_t> n) { return Digits(n) ? std::max({n[0], n[1], n[2]}) : -1; }
int Smallest(std::span<const std::uint8_t> n) { return Digits(n) ? std::min({n[0], n[1], n[2]}) : -1; }

}  // namespace

OmitBuffer HitP3::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = omit::GetOmitBuffer(10);
  if (Digits(numbers)) {
    // A repeated digit clears the same slot again, so 1 1 2 marks just keys 1 and 2.
    for (std::size_t i = 0; i < 3; ++i) b[numbers[i]] = 0;
  }
  return b;
}

int OmitHitDw::Index(const utils::ByteBuffer& c) const {
  const auto n = c.Numbers();
  // ID is a public field that any caller can change, hence the range test before it is used as an
  // index.
  return ID >= 0 && ID < 3 && Digits(n) ? n[static_cast<std::size_t>(ID)] : -1;
}

OmitBuffer OmitHitDw::HitOf(std::span<const std::uint8_t> numbers) const {
  return omit::OneKeyHit(10, ID >= 0 && ID < 3 && Digits(numbers) ? numbers[static_cast<std::size_t>(ID)] : -1);
}

double HitP3Hz::Cycle(int k) const { return CycleAt(kSumCount, k); }
std::int64_t HitP3Hz::Num(int k) const { return CountAt(kSumCount, k); }
OmitBuffer HitP3Hz::HitOf(std::span<const std::uint8_t> numbers) const { return omit::OneKeyHit(28, SumOf(numbers)); }
int HitP3Hz::Index(const utils::ByteBuffer& c) const {
  const int s = SumOf(c.Numbers());
  // Bounds the one-number case; three digits cannot sum above 27.
  return s <= 27 ? s : -1;
}

OmitBuffer HitP3HzDx::HitOf(std::span<const std::uint8_t> numbers) const {
  const int s = SumOf(numbers);
  // Each side holds 165 codes: the counts for sums 0 to 8 add up to 165, and 19 to 27 mirror them.
  // The s >= 0 test keeps the -1 of an unreadable list out of key 1.
  return omit::OneKeyHit(2, s >= 19 ? 0 : s >= 0 && s <= 8 ? 1 : -1);
}

OmitBuffer HitP3HzW::HitOf(std::span<const std::uint8_t> numbers) const {
  // SumOf is not used here, so a list of one number hits nothing in this dimension.
  const int s = Digits(numbers) ? numbers[0] + numbers[1] + numbers[2] : -1;
  return omit::OneKeyHit(10, s >= 0 ? s % 10 : -1);
}

double HitP3Pjz::Cycle(int k) const { return CycleAt(kAverageCount, k); }
std::int64_t HitP3Pjz::Num(int k) const { return CountAt(kAverageCount, k); }
OmitBuffer HitP3Pjz::HitOf(std::span<const std::uint8_t> numbers) const {
  // The largest sum, 27, gives 9, so the key stays within the ten slots. A draw 0 0 2 lands on key
  // 0, while kAverageCount counts its code under key 1.
  return omit::OneKeyHit(10, Digits(numbers) ? (numbers[0] + numbers[1] + numbers[2]) / 3 : -1);
}

double HitP3Big::Cycle(int k) const { return CycleAt(kBigCount, k); }
std::int64_t HitP3Big::Num(int k) const { return CountAt(kBigCount, k); }
OmitBuffer HitP3Big::HitOf(std::span<const std::uint8_t> numbers) const { return omit::OneKeyHit(10, Largest(numbers)); }

double HitP3Small::Cycle(int k) const { return CycleAt(kSmallCount, k); }
std::int64_t HitP3Small::Num(int k) const { return CountAt(kSmallCount, k); }
OmitBuffer HitP3Small::HitOf(std::span<const std::uint8_t> numbers) const { return omit::OneKeyHit(10, Smallest(numbers)); }

double HitP3Kd::Cycle(int k) const { return CycleAt(kSpanCount, k); }
std::int64_t HitP3Kd::Num(int k) const { return CountAt(kSpanCount, k); }
OmitBuffer HitP3Kd::HitOf(std::span<const std::uint8_t> numbers) const {
  return omit::OneKeyHit(10, Digits(numbers) ? Largest(numbers) - Smallest(numbers) : -1);
}

OmitBuffer HitP3Zx::HitOf(std::span<const std::uint8_t> numbers) const {
  return omit::OneKeyHit(1000, Digits(numbers) ? numbers[0] * 100 + numbers[1] * 10 + numbers[2] : -1);
}
int HitP3Zx::Index(const utils::ByteBuffer& c) const {
  const auto n = c.Numbers();
  return Digits(n) ? n[0] * 100 + n[1] * 10 + n[2] : -1;
}
std::string HitP3Zx::Title(int k) const {
  char t[16];
  // The precision pads with zeros, so key 81 becomes "081".
  std::snprintf(t, sizeof t, "%.3d", k);
  return t;
}

int HitP3Zx2M::PairKey(int i, int j) {
  // After the swap i is the smaller digit, so testing i from below and j from above covers both.
  if (i > j) std::swap(i, j);
  if (i < 0 || j > 9) return -1;
  // Row i starts after the 10, 9, 8... pairs of the smaller digits. For 7 and 4 that is 40 - 6 + 3
  // = 37.
  return 10 * i - i * (i - 1) / 2 + (j - i);
}

std::int64_t HitP3Zx2M::Num(int k) const {
  // The pairs of equal digits are the keys that start a smaller digit's row.
  for (int i = 0; i < 10; ++i) {
    // For a pair of equal digits, 27 codes hold the digit exactly twice and one holds it three
    // times.
    if (PairKey(i, i) == k) return 28;
  }
  // Two different digits take 48 codes with a third digit and 6 with one of them doubled. Keys
  // outside 0-54 also end here, so Cycle has no zero divisor.
  return 54;
}

OmitBuffer HitP3Zx2M::HitOf(std::span<const std::uint8_t> numbers) const {
  // The key of both orders of every pair, so the digits are read in draw order.
  static const auto table = [] {
    std::array<std::array<int, 10>, 10> t{};
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = PairKey(i, j);
    }
    return t;
  }();
  OmitBuffer b = omit::GetOmitBuffer(55);
  if (!Digits(numbers)) return b;
  // Pairs may coincide: 1 1 2 marks key 10 once and key 11 twice, and a triple marks a single key.
  b[static_cast<std::size_t>(table[numbers[0]][numbers[1]])] = 0;
  b[static_cast<std::size_t>(table[numbers[1]][numbers[2]])] = 0;
  b[static_cast<std::size_t>(table[numbers[0]][numbers[2]])] = 0;
  return b;
}

void HitP3012Lu::Init() const {
  // The members are mutable because Init is const; call_once lets several threads reach it first
  // without building twice.
  std::call_once(o_, [this] {
    const std::int64_t size[3] = {4, 3, 3};  // 0 3 6 9 / 1 4 7 / 2 5 8
    for (int k = 0; k < 27; ++k) {
      // Splits the key into its base-3 digits. Key 5 gives 0, 1, 2, so the title is "012" and the
      // count 4 * 3 * 3 = 36.
      const int r1 = k / 9, r2 = k / 3 % 3, r3 = k % 3;
      char t[4] = {static_cast<char>('0' + r1), static_cast<char>('0' + r2), static_cast<char>('0' + r3), 0};
      title_[static_cast<std::size_t>(k)] = t;
      num_[static_cast<std::size_t>(k)] = size[r1] * size[r2] * size[r3];
    }
  });
}

double HitP3012Lu::Cycle(int k) const {
  const std::int64_t n = Num(k);
  return n > 0 ? 1000.0 / static_cast<double>(n) : 0;
}

std::int64_t HitP3012Lu::Num(int k) const {
  // The counts are all 0 until Init has run, so the getter triggers it itself.
  Init();
  return k >= 0 && k < 27 ? num_[static_cast<std::size_t>(k)] : 0;
}

OmitBuffer HitP3012Lu::HitOf(std::span<const std::uint8_t> numbers) const {
  Init();
  return omit::OneKeyHit(27, Digits(numbers) ? numbers[0] % 3 * 9 + numbers[1] % 3 * 3 + numbers[2] % 3 : -1);
}

int HitP3012Lu::Index(const utils::ByteBuffer& c) const {
  const auto n = c.Numbers();
  return Digits(n) ? n[0] % 3 * 9 + n[1] % 3 * 3 + n[2] % 3 : -1;
}

std::string HitP3012Lu::Title(int k) const {
  Init();
  return k >= 0 && k < 27 ? title_[static_cast<std::size_t>(k)] : std::string();
}

const omit::Hit& PositionHit(int i) {
  static const std::array<OmitHitDw, 3> dims = {OmitHitDw(0), OmitHitDw(1), OmitHitDw(2)};
  // A negative i is clamped to position 0, anything above 2 to position 2. The objects are static,
  // so the reference stays valid after the call.
  return dims[static_cast<std::size_t>(std::clamp(i, 0, 2))];
}

}  // namespace tw::filter::p3
