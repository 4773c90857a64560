// The three-digit games' omission dimensions over digits, positions, sums
// and spans: which digits a draw holds, the digit at one position, the sum
// and its tail, size and average, the largest and smallest digit, the span,
// the direct code, the digit pairs and the 0-1-2 route pattern. They behave
// alike for both games; the store keeps each game's records apart. Four of
// them also place a candidate among their keys for the omission value
// condition (OmitIndex).
//
// Draws come from the history and candidates from the codec, so three digits
// 0-9 are the rule; a shorter list or a larger number hits no key all the
// same, and Index answers -1 for it, so no table is read past its end.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "backend/filter/omit/omit.h"
#include "backend/filter/qxc/omit.h"

namespace tw::filter::p3 {

using filter::omit::OmitBuffer;

// Every digit that occurs in the draw (one to three keys).
class HitP3 : public omit::Hit {
 public:
  std::string Bucket() const override { return "dw012"; }
  double Cycle(int) const override { return 1000.0 / 271.0; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  // Codes holding the digit: 1000 - 9^3.
  std::int64_t Num(int) const override { return 271; }
};

// The digit at position ID (0 hundreds, 1 tens, 2 units).
class OmitHitDw : public qxc::OmitIndex {
 public:
  explicit OmitHitDw(int id) : ID(id) {}
  int ID;

  std::string Bucket() const override { return "dw" + std::to_string(ID); }
  double Cycle(int) const override { return 10; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int) const override { return 100; }
  int Index(const utils::ByteBuffer& c) const override;
  std::string Title(int k) const override { return std::to_string(k); }
};

// The digit sum 0-27; a list of one number is the sum itself.
class HitP3Hz : public qxc::OmitIndex {
 public:
  std::string Bucket() const override { return "hz"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 28; }
  // Codes with that sum; 0 outside 0-27.
  std::int64_t Num(int k) const override;
  int Index(const utils::ByteBuffer& c) const override;
  std::string Title(int k) const override { return std::to_string(k); }
};

// Key 0 for a sum of 19 or more, key 1 for 8 or less; 9-18 hit nothing. A
// list of one number is the sum itself.
class HitP3HzDx : public omit::Hit {
 public:
  std::string Bucket() const override { return "hz.dx"; }
  // The stated cycle, not 1000 / 165.
  double Cycle(int) const override { return 6; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 2; }
  std::int64_t Num(int) const override { return 165; }
};

// The sum modulo 10.
class HitP3HzW : public omit::Hit {
 public:
  std::string Bucket() const override { return "hzw"; }
  double Cycle(int) const override { return 10; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int) const override { return 100; }
};

// The integer part of the sum over 3. Num counts the codes whose average
// lies nearest to the key (4 for key 0), as the stored records always did,
// while a draw is placed by the integer part.
class HitP3Pjz : public omit::Hit {
 public:
  std::string Bucket() const override { return "pjz"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int k) const override;
};

// The largest digit.
class HitP3Big : public omit::Hit {
 public:
  std::string Bucket() const override { return "p3_big"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int k) const override;
};

// The smallest digit.
class HitP3Small : public omit::Hit {
 public:
  std::string Bucket() const override { return "p3_small"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int k) const override;
};

// The span, largest digit minus smallest.
class HitP3Kd : public omit::Hit {
 public:
  std::string Bucket() const override { return "jhjj"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int k) const override;
};

// The direct code 100 d1 + 10 d2 + d3.
class HitP3Zx : public qxc::OmitIndex {
 public:
  std::string Bucket() const override { return "p3_zx"; }
  double Cycle(int) const override { return 1000; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 1000; }
  // The stated count for every key, kept as the stored records hold it.
  std::int64_t Num(int) const override { return 1000; }
  int Index(const utils::ByteBuffer& c) const override;
  // "000" to "999".
  std::string Title(int k) const override;
};

// The unordered digit pairs {d1,d2}, {d2,d3}, {d1,d3}: keys 0 ({0,0}) to 54
// ({9,9}), ascending by the smaller digit, then the larger.
class HitP3Zx2M : public omit::Hit {
 public:
  std::string Bucket() const override { return "zx2m"; }
  double Cycle(int k) const override { return 1000.0 / static_cast<double>(Num(k)); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 55; }
  // 28 codes hold a digit twice or more, 54 hold two given digits.
  std::int64_t Num(int k) const override;
  // The key of the pair of digits i and j in either order; -1 beyond 9.
  static int PairKey(int i, int j);
};

// The routes (digit modulo 3) in position order: keys 0 ("000") to 26
// ("222"), key = 9 r1 + 3 r2 + r3.
class HitP3012Lu : public qxc::OmitIndex {
 public:
  // Builds the titles and counts once; later calls only wait for the first.
  void Init() const override;
  std::string Bucket() const override { return "p3_012lu"; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 27; }
  // The product of the routes' digit counts (4 for route 0, 3 otherwise).
  std::int64_t Num(int k) const override;
  int Index(const utils::ByteBuffer& c) const override;
  // The route text ("012"); empty outside the keys.
  std::string Title(int k) const override;

 private:
  mutable std::once_flag o_;
  mutable std::array<std::string, 27> title_;
  mutable std::array<std::int64_t, 27> num_{};
};

// The three dimensions OmitHitDw(0..2) as shared stateless objects, one per
// position, for the hot/cold sort; position 2 for any other index.
const omit::Hit& PositionHit(int i);

}  // namespace tw::filter::p3
