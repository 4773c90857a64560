// Omission dimensions of the three-digit games that read a draw as a group
// (its digits without their order) or ask whether its digits lie in a set
// of digits: the group itself, the group-3 combination, and five families
// over lists of digit sets that differ in the draw shapes they accept and in
// how many of the draw's digits must lie in the set.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/p3/omit_shape.h"
#include "backend/filter/qxc/omit/zu.h"

namespace tw::filter::p3 {

// ---- the fixed lists, each in ascending text order ----

// Every set of n different digits (1-10) written ascending: "0".."9" for 1,
// "01".."89" for 2, ..., the one "0123456789" for 10.
std::vector<std::string> DigitSets(int n);
// The 55 pairs with repeats "00", "01", ..., "99".
std::vector<std::string> DigitPairs();
// The 210 group texts that are not triples, "001" ... "899".
std::vector<std::string> GroupTexts();
// The 90 of them with exactly two equal digits.
std::vector<std::string> Group3Texts();

// The group of a draw that is not a triple: the key of its ascending text
// in the group list; Num is how many of the 1000 codes share the group (3
// with two equal digits, 6 otherwise).
class HitZu final : public Dim3 {
 public:
  void Init() const { Num(0); }
  std::string Bucket() const override { return "zu"; }
  double Cycle(int k) const override { return 1000.0 / static_cast<double>(Num(k)); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 210; }
  std::int64_t Num(int k) const override;
};

// A group-3 draw hits the key of its pair digit and single digit in the
// group-3 list; other draws hit nothing.
class HitZu3 final : public Dim3 {
 public:
  void Init() const;
  std::string Bucket() const override { return "zu3"; }
  double Cycle(int) const override { return 1000.0 / 3.0; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 90; }
  std::int64_t Num(int) const override { return 3; }
};

// One key per set text of N digits. A draw of an accepted shape hits every
// set whose row scores enough over its three digits (row[d1] + row[d2] +
// row[d3]); a membership row has 1 at each digit of the set, a multiplicity
// row how often the digit is in the text. The rows are read once, with the
// five-digit codec set to N positions: the first text it refuses ends the
// rows, and keys past it are never hit.
class SetDim : public Dim3 {
 public:
  enum class Shape { kAny, kNotTriple, kGroup3, kGroup6 };

  double Cycle(int) const override { return 1000.0 / static_cast<double>(num_); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return static_cast<int>(table_.Groups.size()); }
  std::int64_t Num(int) const override { return num_; }

  int N() const { return table_.N; }
  const std::vector<std::string>& Codes() const { return table_.Groups; }
  void Init() const { table_.Rows(); }

 protected:
  SetDim(int n, std::int64_t num, std::vector<std::string> code, Shape accept, int need, bool exact, bool counted)
      : num_(num), accept_(accept), need_(need), exact_(exact), counted_(counted), table_(n, std::move(code)) {}

 private:
  std::int64_t num_;
  Shape accept_;
  int need_;     // the score a row needs
  bool exact_;   // exactly need_, else need_ or more
  bool counted_;  // multiplicity rows, else membership rows
  qxc::omit::GroupTable table_;
};

// Not a triple; at least two of the draw's positions in the set.
class HitZu2m final : public SetDim {
 public:
  HitZu2m(int n, std::int64_t num, std::vector<std::string> code)
      : SetDim(n, num, std::move(code), Shape::kNotTriple, 2, false, false) {}
  std::string Bucket() const override { return "zu36.m." + std::to_string(N()); }
};

// Not a triple; all three digits in the set.
class HitZu4m final : public SetDim {
 public:
  HitZu4m(int n, std::int64_t num, std::vector<std::string> code)
      : SetDim(n, num, std::move(code), Shape::kNotTriple, 3, true, false) {}
  std::string Bucket() const override { return "zu36.m.2." + std::to_string(N()); }
};

// Group 3; the text's digits, counted with repeats, score 2 or more.
class HitZu3m final : public SetDim {
 public:
  HitZu3m(int n, std::int64_t num, std::vector<std::string> code)
      : SetDim(n, num, std::move(code), Shape::kGroup3, 2, false, true) {}
  std::string Bucket() const override { return "zu3.m." + std::to_string(N()); }
};

// Group 6; all three digits in the set.
class HitZu6m final : public SetDim {
 public:
  HitZu6m(int n, std::int64_t num, std::vector<std::string> code)
      : SetDim(n, num, std::move(code), Shape::kGroup6, 3, true, false) {}
  std::string Bucket() const override { return "zu6.m." + std::to_string(N()); }
};

// Every draw; all three digits in the set.
class HitZx4m final : public SetDim {
 public:
  HitZx4m(int n, std::int64_t num, std::vector<std::string> code)
      : SetDim(n, num, std::move(code), Shape::kAny, 3, true, false) {}
  std::string Bucket() const override { return "zx.m." + std::to_string(N()); }
};

}  // namespace tw::filter::p3
