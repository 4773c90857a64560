// The codec of the five-of-15 game "15x5" (game 11): five numbers of 1-15,
// '01 03 08 11 15'; more than five number pairs make a compound. There is
// one zone: a "+", "|" or tab is skipped like a blank.
//
// Shapes (Len 5 in both): a single holds its numbers in the order read; the
// binary form holds number n at byte (n-1)/8, bit (n-1)%8 of bytes 0-1.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::swxw {

inline constexpr int kLen = 5;
inline constexpr int kMax = 15;

class code : public Code {
 public:
  // Shared bits over every byte of a.
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  // Not offered: throws std::logic_error("implement me").
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const override;
  // C(numbers, 5) for a compound.
  std::int64_t Count(const ByteBuffer& r) const override;
  // Bytes 0-1 as a 16-bit value: the bit map of a binary form.
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  // More than five number pairs.
  bool IsFs(std::string_view line) const override;
  int Len() const override { return kLen; }
  void Merge(FCode& set) const override;
  void MergeByCount(FCode& set, const Range& r) const override;
  // Exactly five numbers, each 1-15, in text order.
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  // At least five numbers, each 1-15.
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::string String(const ByteBuffer& r) const override;
  void ToBin(ByteBuffer& r) const override;
  void ToDec(ByteBuffer& r) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The numbers: ascending for the binary form, else the five stored.
std::vector<std::uint8_t> ToDynByteArray(const ByteBuffer& r);

// "无效15选5号码: %s" with the whole text.
tw::Error newError(std::string_view text);

// Enters the driver under game 11.
void RegisterCodec();

}  // namespace tw::filter::utils::swxw
