// The codec of the seven-of-30 game "qlc" (game 9): a bet is seven numbers
// of 1-30, a draw seven numbers and one special number. '01 05 09 12 20 25
// 30' is a single; a text of more than seven number pairs is a compound,
// and what follows a "+", "|" or tab is the special-number zone (a draw's
// '01 02 03 04 05 06 07+08' is a compound of one bet with special 8).
//
// Shapes: a single holds its seven numbers in the order read (Len 7); the
// binary form (Len 9) holds number n at byte (n-1)/8, bit (n-1)%8 of bytes
// 0-3 and the special numbers the same way from byte 5.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/fcode.h"

namespace tw::filter::utils::qlc {

// ---- shared with the five-of-15 codec: one main zone of bit-map bytes ----

// The numbers of the set bits of the first mainBytes bytes, ascending.
std::vector<std::uint8_t> MainNumbers(std::span<const std::uint8_t> b, int mainBytes);
// A single into a bit map of binLen bytes (numbers 1-40 in bytes 0-4);
// compounds and binary records are left alone.
void MainToBin(ByteBuffer& r, int binLen);
// A binary single back to its main numbers, ascending.
void MainToDec(ByteBuffer& r, int mainBytes);
// Every selection of pick of the numbers, each appended as a single.
void SplitMain(std::span<const std::uint8_t> numbers, int pick, BufferList& out);
// The groups of set bits of bytes 0 to mainBytes-1 as two-digit numbers
// separated by blanks.
void AppendMain(std::string& s, std::span<const std::uint8_t> b, int mainBytes);
// The numbers of a single as two-digit texts separated by blanks.
void AppendSingle(std::string& s, std::span<const std::uint8_t> b, std::size_t n);
// The number pairs of a text (the scanner of the two-zone codecs).
int CountPairs(std::string_view text);
// The main numbers of a record: ascending for the binary form, else the
// first pick stored (missing ones 0).
std::vector<std::uint8_t> PickList(const ByteBuffer& r, int pick, int mainBytes);
// Bets of a compound: C(main numbers, pick); 1 for a single.
std::int64_t MainCount(const ByteBuffer& r, int pick, int mainBytes);

// ---- this game ----

inline constexpr int kLen = 7;
inline constexpr int kBinLen = 9;
inline constexpr int kSpecialAt = 5;
inline constexpr int kMax = 30;

class code : public Code {
 public:
  // Main hits over bytes 0-3 + 256 x a's special numbers among b's main
  // numbers (a the draw, b the bet).
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  // Not offered: throws std::logic_error("implement me").
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  // C(main numbers, 7) for a compound; the special zone is not counted.
  std::int64_t Count(const ByteBuffer& r) const override;
  // Bytes 0-6, byte 0 lowest.
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override;
  // More than seven number pairs.
  bool IsFs(std::string_view line) const override;
  int Len() const override { return kLen; }
  // Not offered: both throw std::logic_error("implement me").
  void Merge(FCode& set) const override;
  void MergeByCount(FCode& set, const Range& r) const override;
  // The first seven numbers, each 1-30, in text order; the rest is not read.
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  // At least seven main numbers, each 1-30, and any special numbers.
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  // Every selection of seven main numbers, ascending.
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::string String(const ByteBuffer& r) const override;
  // Every number byte sets its main-zone bit (repeats collapse).
  void ToBin(ByteBuffer& r) const override;
  // A binary single back to its main numbers, ascending.
  void ToDec(ByteBuffer& r) const override;
  bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The main numbers: ascending for the binary form, else the first seven
// stored (missing ones 0).
std::vector<std::uint8_t> ToDynByteArray(const ByteBuffer& r);

// "无效七乐彩号码: %s" with the whole text.
tw::Error newError(std::string_view text);

// Enters the driver under game 9.
void RegisterCodec();

}  // namespace tw::filter::utils::qlc
