/*
 * Turns a draw into a buffer with one entry per key, where writing 0 marks a key as hit. Each
 * HitOf takes a fresh buffer of its dimension's length and returns it untouched when the draw is
 * unreadable. Pattern and ratio dimensions get their digit test from the derived class's Flag,
 * while both tractor dimensions share one lookup table in TractorKey.
 */
#include "backend/filter/p3/omit_shape.h"

#include <algorithm>
#include <array>

namespace tw::filter::p3 {

using filter::omit::GetOmitBuffer;

bool IsEvenDigit(std::uint8_t d) { return d % 2 == 0; }
bool IsSmallDigit(std::uint8_t d) { return d < 5; }
bool IsPrimeDigit(std::uint8_t d) { return d == 1 || d == 2 || d == 3 || d == 5 || d == 7; }

OmitBuffer PatternDim::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(8);
  if (!Readable(numbers)) return b;
  // With the even test, draw 0 1 2 gives 4 + 0 + 1 = key 5.
  b[4 * Flag(numbers[0]) + 2 * Flag(numbers[1]) + Flag(numbers[2])] = 0;
  return b;
}

namespace {
// Choices of positions times 5 * 5 * 5 digit fillings: one flagged digit can stand in 3 places, so
// 3 * 125 = 375.
constexpr std::array<std::int64_t, 4> kRatioCodes{125, 375, 375, 125};
}  // namespace

double RatioDim::Cycle(int k) const { return 1000.0 / static_cast<double>(Num(k)); }

std::int64_t RatioDim::Num(int k) const { return k >= 0 && k < 4 ? kRatioCodes[static_cast<std::size_t>(k)] : 0; }

OmitBuffer RatioDim::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(4);
  if (!Readable(numbers)) return b;
  b[Flag(numbers[0]) + Flag(numbers[1]) + Flag(numbers[2])] = 0;
  return b;
}

OmitBuffer HitC3t::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(2);
  if (!Readable(numbers)) return b;
  b[numbers[0] == numbers[1] && numbers[1] == numbers[2] ? 0 : 1] = 0;
  return b;
}

OmitBuffer HitCJo::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(2);
  if (!Readable(numbers)) return b;
  // The bools add up as 0 or 1; counts 1 and 2 leave both keys unhit.
  const int even = IsEvenDigit(numbers[0]) + IsEvenDigit(numbers[1]) + IsEvenDigit(numbers[2]);
  if (even == 0) b[0] = 0;
  if (even == 3) b[1] = 0;
  return b;
}

int TractorKey(std::span<const std::uint8_t> d) {
  // Built once (a function-local static is initialised under a guard):
  // the key of each code's number 100 d1 + 10 d2 + d3, -1 for no tractor.
  static const std::array<std::int8_t, 1000> keys = [] {
    std::array<std::int8_t, 1000> t;
    t.fill(-1);
    // Rising x x+1 x+2 and falling x+2 x+1 x, both without wrapping; their
    // texts in ascending order interleave as 012, 123, 210, 234, 321, ...
    std::array<int, 16> codes{};
    int n = 0;
    // x stops at 7 so that x + 2 stays a digit; 8 starts in 2 directions fill the 16 places.
    for (int x = 0; x <= 7; ++x) {
      codes[static_cast<std::size_t>(n++)] = 100 * x + 10 * (x + 1) + (x + 2);
      codes[static_cast<std::size_t>(n++)] = 100 * (x + 2) + 10 * (x + 1) + x;
    }
    std::sort(codes.begin(), codes.end());
    for (int k = 0; k < 16; ++k) t[static_cast<std::size_t>(codes[static_cast<std::size_t>(k)])] = static_cast<std::int8_t>(k);
    return t;
  }();
  // The table is built before this check, so the empty span passed by Init still builds it and
  // then gets -1.
  if (d.size() < 3 || d[0] > 9 || d[1] > 9 || d[2] > 9) return -1;
  return keys[static_cast<std::size_t>(100 * d[0] + 10 * d[1] + d[2])];
}

OmitBuffer HitTljC::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(2);
  if (!Readable(numbers)) return b;
  b[TractorKey(numbers) >= 0 ? 0 : 1] = 0;
  return b;
}

OmitBuffer HitTlj::HitOf(std::span<const std::uint8_t> numbers) const {
  // TractorKey checks the draw itself, so an unreadable draw arrives here as -1, like a draw that
  // is no tractor.
  return filter::omit::OneKeyHit(16, TractorKey(numbers));
}

OmitBuffer HitBz::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(10);
  if (Readable(numbers) && numbers[0] == numbers[1] && numbers[1] == numbers[2]) b[numbers[0]] = 0;
  return b;
}

}  // namespace tw::filter::p3
