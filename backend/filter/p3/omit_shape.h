// Omission dimensions of the three-digit games that classify a draw by the
// pattern of its digits: odd/even, small/big and prime patterns by position,
// the same properties counted as ratios, triples, all odd or all even, the
// triple's digit and the tractors (three consecutive digits in position
// order). They behave alike for "p3" and "3d"; the store keeps each game's
// records apart.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "backend/filter/omit/omit.h"

namespace tw::filter::p3 {

using filter::omit::OmitBuffer;

// What every three-digit dimension shares: keys named by their decimal
// text, and a draw of three digits 0-9 in position order.
class Dim3 : public filter::omit::Hit {
 public:
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  // Builds the dimension's tables ahead of its first draw; every reader
  // builds them on its own when needed, so calling it is never required.
  void Init() const {}

 protected:
  // A draw the dimension can read: three digits 0-9.
  static bool Readable(std::span<const std::uint8_t> d) { return d.size() >= 3 && d[0] < 10 && d[1] < 10 && d[2] < 10; }
};

// Eight keys 4 f(d1) + 2 f(d2) + f(d3), each key 125 codes.
class PatternDim : public Dim3 {
 public:
  double Cycle(int) const override { return 8; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 8; }
  std::int64_t Num(int) const override { return 125; }

 protected:
  virtual bool Flag(std::uint8_t d) const = 0;
};

// Four keys: how many of the three digits have the property (five of the
// ten digits have it, so 125, 375, 375, 125 codes).
class RatioDim : public Dim3 {
 public:
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 4; }
  std::int64_t Num(int k) const override;

 protected:
  virtual bool Flag(std::uint8_t d) const = 0;
};

bool IsEvenDigit(std::uint8_t d);
bool IsSmallDigit(std::uint8_t d);
// 1 counts as prime here.
bool IsPrimeDigit(std::uint8_t d);

// Key 0 all odd, 7 all even.
class HitP3Joxt final : public PatternDim {
 public:
  std::string Bucket() const override { return "joxt"; }

 private:
  bool Flag(std::uint8_t d) const override { return IsEvenDigit(d); }
};
// Key 0 all big, 7 all small.
class HitP3Dxxt final : public PatternDim {
 public:
  std::string Bucket() const override { return "dxxt"; }

 private:
  bool Flag(std::uint8_t d) const override { return IsSmallDigit(d); }
};
// Key 0 all prime, 7 none prime.
class HitP3Zhxt final : public PatternDim {
 public:
  std::string Bucket() const override { return "zhxt"; }

 private:
  bool Flag(std::uint8_t d) const override { return !IsPrimeDigit(d); }
};

// The number of even digits.
class HitP3Jobl final : public RatioDim {
 public:
  std::string Bucket() const override { return "job"; }

 private:
  bool Flag(std::uint8_t d) const override { return IsEvenDigit(d); }
};
// The number of big digits.
class HitP3Dxbl final : public RatioDim {
 public:
  std::string Bucket() const override { return "dxbl"; }

 private:
  bool Flag(std::uint8_t d) const override { return !IsSmallDigit(d); }
};
// The number of prime digits.
class HitP3Zhbl final : public RatioDim {
 public:
  std::string Bucket() const override { return "zhbl"; }

 private:
  bool Flag(std::uint8_t d) const override { return IsPrimeDigit(d); }
};

// Key 0 a triple, key 1 any other draw; Num and Cycle are the triples'
// figures for both keys.
class HitC3t final : public Dim3 {
 public:
  std::string Bucket() const override { return "c3t"; }
  double Cycle(int) const override { return 100; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 2; }
  std::int64_t Num(int) const override { return 10; }
};

// Key 0 all three odd, key 1 all three even, no key otherwise.
class HitCJo final : public Dim3 {
 public:
  std::string Bucket() const override { return "cjo"; }
  double Cycle(int) const override { return 8; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 2; }
  std::int64_t Num(int) const override { return 125; }
};

// The 16 tractors in ascending text order: "012", "123", "210", ... "987".
// The key of the draw's text in that list, or -1.
int TractorKey(std::span<const std::uint8_t> d);

// Key 0 when the draw in position order is a tractor, key 1 otherwise; the
// tractors' figures for both keys.
class HitTljC final : public Dim3 {
 public:
  void Init() const { TractorKey(std::span<const std::uint8_t>{}); }
  std::string Bucket() const override { return "tlj.c"; }
  double Cycle(int) const override { return 62.5; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 2; }
  std::int64_t Num(int) const override { return 16; }
};

// The draw's place in the tractor list; other draws hit nothing.
class HitTlj final : public Dim3 {
 public:
  void Init() const { TractorKey(std::span<const std::uint8_t>{}); }
  std::string Bucket() const override { return "tlj.hm"; }
  double Cycle(int) const override { return 62.5; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 16; }
  std::int64_t Num(int) const override { return 16; }
};

// Key d for the triple d d d; other draws hit nothing. Each key stands for
// one code of the 1000, hence Num 1 and Cycle 1000; the bucket is its own,
// apart from the group-3 dimension's "zu3", whose records it would read.
class HitBz final : public Dim3 {
 public:
  std::string Bucket() const override { return "bz"; }
  double Cycle(int) const override { return 1000; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  int Len() const override { return 10; }
  std::int64_t Num(int) const override { return 1; }
};

}  // namespace tw::filter::p3
