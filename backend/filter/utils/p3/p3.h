// The codec of the three-digit games "p3" (game 4) and "3d" (game 1): one
// digit 0-9 for each of hundreds, tens and units.
//
// Shapes: a decimal single holds the three digits (Len 3); its binary form,
// a compound direct code and a group code hold two bytes per position (Len
// 6, the digit-code base's layout). A group code repeats its digit set in
// every position and keeps its play in Style: 1 group-three ("Z3|"), 2
// group-six ("Z6|"), 3 both ("ZX|").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/qxc/qxc.h"

namespace tw::filter::utils::p3 {

inline constexpr int kLen = 3;
inline constexpr int kBinLen = 6;

class code : public qxc::Qxc {
 public:
  // Shared bits over all bytes of a: the agreeing positions of two singles,
  // or the positions of a single that a compound allows.
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  // 1 for a single; by Style for a compound (n the digits of the group):
  // the product of the positions' digit counts, n(n-1), C(n,3), or both.
  std::int64_t Count(const ByteBuffer& r) const override;
  // The six bytes packed at 4-bit steps (they overlap): it only picks the
  // merge position, and the merge's output depends on it.
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  // Blank, "(", ",", "-" or the bar; neither "+" nor a tab.
  bool IsFs(std::string_view line) const override;
  int Len() const override { return kLen; }
  void Merge(FCode& set) const override { qxc::MergeP5(set); }
  // Not offered for these games: throws std::logic_error("implement me").
  void MergeByCount(FCode& set, const Range& r) const override;
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  // Every arrangement of the positions' digits, hundreds slowest; Style is
  // not consulted, so a group of n digits gives n^3 singles.
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::string String(const ByteBuffer& r) const override;

  bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The codec and an empty set bound to it, for the conditions that need one.
std::shared_ptr<Code> New();
FCode NewFCode();

// Per position the digits it holds: the set bits ascending for a binary
// record, else one list per number byte.
std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r);

// Direct hits of two decimal singles: positions holding the same digit.
int Hit(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// Group hits: the size of the multiset intersection of their digits.
int HitZu(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// All three digits equal ("AAA", the leopard form).
inline bool IsAAA(std::span<const std::uint8_t> d) { return d[0] == d[1] && d[1] == d[2]; }

// "无效3D、排列3号码: %s".
tw::Error newError(std::string_view text);

// Enters the driver under games 4 and 1.
void RegisterCodec();

}  // namespace tw::filter::utils::p3
