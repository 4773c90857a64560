// The codec of the seven-position game "qxc" (game 10): six positions of a
// digit 0-9 and a seventh of a number 0-14.
//
// Shapes: a decimal single holds the seven numbers (Len 7); its binary form
// and a compound hold two bytes per position (Len 14, the digit-code base's
// layout), the seventh position's 8-14 in bits 0-6 of byte 13.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/qxc/qxc.h"

namespace tw::filter::utils::qxc {

inline constexpr int kLen = 7;
inline constexpr int kBinLen = 14;
inline constexpr int kLastMax = 14;  // the seventh number's largest value

class code : public Qxc {
 public:
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  // 1 for a single; a compound the product of its positions' number counts.
  std::int64_t Count(const ByteBuffer& r) const override;
  // The 14 bytes packed at 4-bit steps (they overlap): only the merge reads
  // it, to count distinct codes with one position blanked.
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return kLen; }
  void Merge(FCode& set) const override { qxc::Merge(set); }
  // Not offered for this game: throws std::logic_error("implement me").
  void MergeByCount(FCode& set, const Range& r) const override;
  // Exactly seven ASCII digits, else NewFs.
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  // Every single, position 1 slowest and 7 fastest, numbers ascending.
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::uint64_t SplitSize(const ByteBuffer& r) const override;
  void SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const override;
  // "1 2 3 4 5 6+14" for a single, "12 34 5 6 7 8+0 1 2" for a compound.
  std::string String(const ByteBuffer& r) const override;

  bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The codec and an empty set bound to it.
std::shared_ptr<Code> New();
FCode NewFCode();

// Per position the numbers it holds: the set bits ascending for a binary or
// compound record, else one list per number byte.
std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r);

// "无效七星彩号码: %s".
tw::Error newError(std::string_view text);

// Enters the driver under game 10.
void RegisterCodec();

}  // namespace tw::filter::utils::qxc
