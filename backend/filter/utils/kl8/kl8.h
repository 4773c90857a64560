// The codec of the keno-type game "kl8" (game 22): a bet picks 1 to 10
// numbers out of 1-80 and a draw has 20. The pick size travels in the text
// as a prefix, '10|01 02 ... 12', and lives in Style; a text naming more
// numbers than its pick size is a compound, kept in the number-list form.
//
// Shapes: the number-list form holds one byte per number in the order read
// (Len = count of numbers, up to 80); the binary form is 10 bytes, number n
// at byte (n-1)/8, bit (n-1)%8. Len() is 1 and Count() is 1 for every code:
// bet counts of a compound are C(numbers, pick size), taken by the entry.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::kl8 {

inline constexpr int kMax = 80;     // numbers 1-80
inline constexpr int kBinLen = 10;  // bytes of the binary form
inline constexpr int kDraw = 20;    // numbers of a draw

class code : public Code {
 public:
  // Shared numbers: the bit count of a AND b over a's bytes.
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  std::int64_t Count(const ByteBuffer& r) const override;
  // Only "NoPrefix" is known: every code's numbers and CR LF; any other
  // format gives an empty text.
  tw::Result<std::string> FormatString(const BufferList& records, std::string_view format) const override;
  // Not offered: throws std::logic_error("implement me").
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  // Always false: every text is read through NewDs.
  bool IsFs(std::string_view line) const override;
  int Len() const override { return 1; }
  // Not offered: both throw std::logic_error("implement me").
  void Merge(FCode& set) const override;
  void MergeByCount(FCode& set, const Range& r) const override;
  tw::Result<ByteBuffer> New(std::string_view line) const override { return NewDs(line); }
  // The numbers in reading order with the pick size of the prefix.
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  // Not offered: ErrImplementMe().
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  // Style numbers of 1-80 (bankers first, or drawn among the candidates),
  // ascending.
  tw::Result<ByteBuffer> Random(Randomizer& r) const override;
  // Every selection of Style numbers, lexicographic by position, each
  // keeping the code's order; a code with no pick size below its count of
  // numbers is appended as it is.
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::string String(const ByteBuffer& r) const override;
  void ToBin(ByteBuffer& r) const override;
  // Ascending and free of repeats afterwards.
  void ToDec(ByteBuffer& r) const override;
  // Number lists of any size 1-80 (with or without a pick size) and the
  // 10-byte binary form.
  bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// An empty set bound to the codec, the set constructor handed to the
// conditions that read reference files.
FCode NewFCode();

// The numbers of a code: ascending set bits of the binary form, else the
// stored bytes.
std::vector<std::uint8_t> NumbersOf(const ByteBuffer& r);

// The numbers of a code as a set of 80 bits: number n at bit n-1 of lo for
// 1-64, at bit n-65 of hi for 65-80; numbers outside 1-80 are left out.
struct Mask {
  std::uint64_t lo = 0, hi = 0;
};
Mask MaskOf(const ByteBuffer& r);

// "无效快乐8开奖号码: %s" with the whole text.
tw::Error newError(std::string_view text);

// Enters the driver under game 22.
void RegisterCodec();

}  // namespace tw::filter::utils::kl8
