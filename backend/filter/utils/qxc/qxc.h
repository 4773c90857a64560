// The digit-code base that the positional digit games share: the binary
// form of two bytes per position (bit k of byte 2p for number k of 0-7, bit
// k of byte 2p+1 for 8 + k), the split-text reader that turns a text with
// separators, a "+" or brackets into per-position groups of digits, and the
// merge that joins singles differing at one position into compounds.
//
// The seven-position, three-digit and five-digit codecs derive from Qxc and
// take its conversions, hit counts and remark operations.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::qxc {

// Set bits of every byte value.
extern const std::array<std::uint8_t, 256> kBitCount;
// A single's first byte of a position (2^k) to its number k; 0 otherwise.
extern const std::array<std::uint8_t, 256> kLowDigit;
// A single's second byte of a position (2^k) to its number 8 + k (k = 0..6);
// 0 otherwise.
extern const std::array<std::uint8_t, 256> kHighDigit;
// The numbers of a first byte in ascending order without separators ("" for
// 0, "01" for 3, "01234567" for 255).
extern const std::array<std::string, 256> kLowText;
// The same for a second byte: "8", "9", "89", then 10 and higher for the
// seven-position game's last number.
extern const std::array<std::string, 256> kHighText;

// The 16-bit value of position p of a binary code: byte 2p + 256 x byte 2p+1.
inline unsigned PositionValue(std::span<const std::uint8_t> b, std::size_t p) {
  return b[2 * p] | (static_cast<unsigned>(b[2 * p + 1]) << 8);
}

// The numbers that the byte pair of a binary position holds, ascending.
std::vector<std::uint8_t> PositionDigits(std::uint8_t low, std::uint8_t high);

// The products and packings that the digit codecs share: the bets of a
// compound of n positions (the product of each position's number count;
// 0 for a shorter record), its first n bytes packed at 4-bit steps, and per
// position the numbers a binary record holds (at most n positions) or one
// list per number byte of a decimal one.
std::int64_t CountPositions(std::span<const std::uint8_t> b, std::size_t n);
std::uint64_t HashPacked(std::span<const std::uint8_t> b, std::size_t n);
std::vector<std::vector<std::uint8_t>> PositionLists(const ByteBuffer& r, std::size_t n);

// Hit count of two seven-position binary codes (14 bytes): the shared bits
// of positions 1-6 + 256 x those of the seventh.
std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b);
// The shared bits over the positions of a whose flag is true; missing flags
// (a shorter list) count as false, as does a shorter b.
std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> mask);

// The split-text reader: the per-position groups of digits and whether the
// text is a compound. A text with "(" goes to the bracket reader kh2Dh.
// Blank, ",", "-" and "|" end a group; "+" ends one and starts the plus part
// (whose digits make one group); a tab and other characters are skipped.
// From the seventh group on, before any "+", every digit is a group of its
// own. A group of several digits before any "+", or more than seven groups,
// makes it a compound.
std::pair<std::vector<std::string>, bool> Kh2Dh(std::string_view text);
// The bracket form: a digit outside brackets is a group, the digits inside
// one pair of brackets form a group while fewer than six groups are done
// (every digit alone afterwards); an unclosed group is dropped.
std::pair<std::vector<std::string>, bool> kh2Dh(std::string_view text);

// The one position at which two binary codes differ: -1 when they differ at
// several, 0 when they are equal.
int FBinIndexDiff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// The position whose blanking leaves the fewest distinct codec hashes over
// the set (binary form, at least one entry); the lowest on equal counts.
int GetBinCodeMinIndex(const FCode& set);
// One join pass at position p; the number of combinations joined away. A
// position value of 255 (the numbers 0-7) is never joined, nor, in the V2
// pass, 127 (the numbers 0-6) at the seventh position.
std::int64_t mergeByIndex(FCode& set, int p);
std::int64_t mergeByIndexV2(FCode& set, int p);
// Joins singles of the set that differ at one position into compounds, in
// place, by passes at GetBinCodeMinIndex until one joins nothing; singles
// come back in decimal form, compounds stay binary. The result depends on
// the set's order. Merge is the seven-position form, MergeP5 that of the
// three-digit and five-digit games.
void Merge(FCode& set);
void MergeP5(FCode& set);

// The shared part of the digit codecs.
class Qxc : public Code {
 public:
  // Seven-position hit count (BinHit above).
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override { return qxc::BinHit(a, b); }
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> mask) const override {
    return qxc::BinHitBy(a, b, mask);
  }
  // Blank, tab, ",", "(", "-", "|" or "+".
  bool IsFs(std::string_view line) const override;
  // Decimal to binary form in place; numbers of 16 and above set no bit;
  // compound or binary codes are left alone.
  void ToBin(ByteBuffer& r) const override;
  // A binary single back to decimal form; compounds are left alone.
  void ToDec(ByteBuffer& r) const override;
};

}  // namespace tw::filter::utils::qxc
