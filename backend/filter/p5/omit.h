// The five-digit game's dimensions of the omission store: the digit at one
// position (OmitHitDw, which the hot/cold sort reads per position), the
// digit sum in 28 classes (HitHz), the last two digits (HitH2), a digit group
// at one position (HitDwZu) and groups holding the first four digits
// (HitQ4Zu). A draw is its five digits, ten-thousands first; a number above
// 9 lies outside every dimension and hits nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"
#include "backend/filter/qxc/omit/zu.h"
#include "backend/filter/utils/buffer.h"

namespace tw::filter::p5 {

using omit::OmitBuffer;

inline constexpr std::int64_t kSpace = 100000;

// Position Index (0-4): ten keys, one per digit.
class OmitHitDw : public omit::Hit {
 public:
  explicit OmitHitDw(int index) : Index(index) {}
  int Index;

  std::string Bucket() const override { return "dw" + std::to_string(Index); }
  double Cycle(int) const override { return 10; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 10; }
  std::int64_t Num(int) const override { return kSpace / 10; }
};

// The dimension of position i (0-4) for the hot/cold sort; shared objects.
const omit::Hit& PositionHit(int i);

// The digit sum: 0-9 key 0, 10-35 key sum - 9, 36-45 key 27.
class HitHz : public omit::Hit {
 public:
  std::string Bucket() const override { return "hz"; }
  double Cycle(int k) const override;
  // A list of one number is the sum itself.
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 28; }
  // The combinations of 100000 whose sum falls in key k; 0 outside the keys.
  std::int64_t Num(int k) const override;
  // The key of a single's own digits; -1 outside the dimension.
  int Index(const utils::ByteBuffer& c) const;
  void Init() const {}
};

// The last two digits, d4 * 10 + d5.
class HitH2 : public omit::Hit {
 public:
  std::string Bucket() const override { return "h2"; }
  double Cycle(int) const override { return 100; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return 100; }
  std::int64_t Num(int) const override { return 1000; }
  // -1 outside the dimension.
  int Index(const utils::ByteBuffer& c) const;
  void Init() const {}
};

// A group of N digits at position I (0-4), hit when the group holds the
// digit there; num is the combinations per group (N x 10000).
class HitDwZu : public omit::Hit {
 public:
  HitDwZu(int i, int n, std::int64_t num, std::vector<std::string> groups)
      : I(i), num_(num), table_(n, std::move(groups)) {}
  int I;

  void Init() const { table_.Rows(); }
  // "v8.dw1%d.m.%d" with I and N: the "1" belongs to the stored name.
  std::string Bucket() const override;
  double Cycle(int) const override { return static_cast<double>(kSpace) / static_cast<double>(num_); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return static_cast<int>(table_.Groups.size()); }
  std::int64_t Num(int) const override { return num_; }

 private:
  std::int64_t num_;
  qxc::omit::GroupTable table_;
};

// A group of N digits holding the first four: the group's counts of d1-d4
// add up to 4 (a repeated front digit counted each time).
class HitQ4Zu : public omit::Hit {
 public:
  HitQ4Zu(int n, std::int64_t num, std::vector<std::string> groups) : num_(num), table_(n, std::move(groups)) {}

  void Init() const { table_.Rows(); }
  std::string Bucket() const override { return "v2.q4.m." + std::to_string(table_.N); }
  double Cycle(int) const override { return static_cast<double>(kSpace) / static_cast<double>(num_); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return static_cast<int>(table_.Groups.size()); }
  std::int64_t Num(int) const override { return num_; }

 private:
  std::int64_t num_;
  qxc::omit::GroupTable table_;
};

}  // namespace tw::filter::p5
