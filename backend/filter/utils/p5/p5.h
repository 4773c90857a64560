// The codec of the five-digit game "p5" (game 5): one digit 0-9 for each of
// ten-thousands, thousands, hundreds, tens and units.
//
// Shapes: a decimal single holds the five digits (Len 5); its binary form
// and a compound hold two bytes per position (Len 10, the digit-code base's
// layout). Made with another position count (CoLen 1-9), the same codec
// reads lists of digit groups for the group omission dimensions: only the
// readers (and the decimal branch of ToDynByteArray) follow CoLen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/qxc/qxc.h"

namespace tw::filter::utils::p5 {

inline constexpr int kLen = 5;
inline constexpr int kBinLen = 10;

class code : public qxc::Qxc {
 public:
  explicit code(std::uint8_t coLen = kLen) : CoLen(coLen) {}
  // The positions a code text must have.
  std::uint8_t CoLen;

  // Shared bits over all bytes of a.
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  // 1 for a single; a compound the product of its five positions' digit counts.
  std::int64_t Count(const ByteBuffer& r) const override;
  // The ten bytes packed at 4-bit steps (they overlap): only the merge reads it.
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return kLen; }
  void Merge(FCode& set) const override { qxc::MergeP5(set); }
  // Not offered for this game: throws std::logic_error("implement me").
  void MergeByCount(FCode& set, const Range& r) const override;
  // Exactly CoLen ASCII digits.
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  // CoLen separated or bracketed positions.
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  // Every single, ten-thousands slowest.
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::uint64_t SplitSize(const ByteBuffer& r) const override;
  void SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const override;
  // "12345" for a single, "01,23,4,5,6789" for a compound.
  std::string String(const ByteBuffer& r) const override;

  bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The codec (CoLen 5) and an empty set bound to it.
std::shared_ptr<Code> New();
FCode NewFCode();

// Per position the digits it holds: five lists of set bits for a binary
// record, else one list per number byte.
std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r);

// Positions 0-4 on which two decimal singles agree.
int Hit(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// "无效排列%d号码: %s" with the position count.
tw::Error newError(int coLen, std::string_view text);

// Enters the driver under game 5.
void RegisterCodec();

}  // namespace tw::filter::utils::p5
