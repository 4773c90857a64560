// The codec of the five-of-35 plus two game: five front numbers of 1-35 and
// two back numbers of 1-12, written '01 02 03 04 05+06 07'. It shares the
// layout, bit tables and text scanner of the six-of-33 plus one codec: seven
// bytes in every form, fronts in bytes 0-4 and backs in bytes 5-6 of the
// binary form; a decimal single holds the five fronts and then the two backs
// in the order read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::dlt {

inline constexpr int kFrontMax = 35;
inline constexpr int kBackMax = 12;
inline constexpr int kFrontPick = 5;
inline constexpr int kBackPick = 2;

class code : public Code {
 public:
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  std::int64_t Count(const ByteBuffer& r) const override;
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  bool IsFs(std::string_view line) const override;
  int Len() const override;
  // Not offered for this game: both throw std::logic_error("implement me").
  void Merge(FCode& set) const override;
  void MergeByCount(FCode& set, const Range& r) const override;
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::uint64_t SplitSize(const ByteBuffer& r) const override;
  void SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const override;
  std::string String(const ByteBuffer& r) const override;
  void ToBin(ByteBuffer& r) const override;
  void ToDec(ByteBuffer& r) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The front list and the back list: ascending for the binary form, as
// stored for a decimal single.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r);

// A compound with exactly the given front (back) bits set and the other zone
// empty. Numbers that have no place in the seven bytes (0, fronts above 40,
// backs above 16) are left out.
ByteBuffer NewRedFs(std::span<const std::uint8_t> fronts);
ByteBuffer NewBlueFs(std::span<const std::uint8_t> backs);

// Every compound of a of the fronts and b of the backs, fronts varying
// slowest; "号码选择有误无法转换" when either list is too short.
tw::Result<FCode> Convert(std::span<const std::uint8_t> fronts, std::span<const std::uint8_t> backs, int a, int b);

// "无效大乐透号码: %s" with the whole text.
tw::Error newError(std::string_view text);

// Enters the driver under game 3.
void RegisterCodec();

}  // namespace tw::filter::utils::dlt
