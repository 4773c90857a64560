// The omission dimensions of the ball games: single numbers, values (sum,
// span, largest, smallest) and tuples (pairs, triples, quadruples) of one
// zone, each an omission model of the store. The three kinds are written
// once here over a zone of N numbers of which a draw holds pick; the games'
// dimensions (the six-of-33 plus one game's here, the others in their own
// packages) only name their bucket, zone and the places they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"

namespace tw::filter::ssq::omit {

using filter::omit::OmitBuffer;

// Keys 0..N-1 for the numbers 1..N read at the places [from, to).
class NumberDim : public filter::omit::Hit {
 public:
  NumberDim(std::string bucket, int n, int pick, std::size_t from, std::size_t to);
  // A play that reports its own per-key number and cycle.
  NumberDim(std::string bucket, int n, std::size_t from, std::size_t to, std::int64_t num, double cycle);
  std::string Bucket() const override { return bucket_; }
  // All combinations of the zone over those holding the number.
  double Cycle(int) const override { return cycle_; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return n_; }
  std::int64_t Num(int) const override { return num_; }

 private:
  std::string bucket_;
  int n_;
  std::size_t from_, to_;
  std::int64_t num_;
  double cycle_;
};

// One key per value of the places [0, reads) (every place when reads is
// 0), from the smallest value the zone allows.
class ValueDim : public filter::omit::Hit {
 public:
  enum class Kind { kSum, kSpan, kLargest, kSmallest };
  ValueDim(std::string bucket, Kind kind, int n, int pick, std::size_t reads);
  std::string Bucket() const override { return bucket_; }
  double Cycle(int k) const override;
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return static_cast<int>(counts_.size()); }
  // The combinations of the zone whose value is the key's.
  std::int64_t Num(int k) const override;

  std::int64_t Value(std::span<const std::uint8_t> numbers) const;

 private:
  std::string bucket_;
  Kind kind_;
  std::size_t reads_;
  std::int64_t lowest_ = 0;
  std::int64_t total_ = 0;
  std::vector<std::int64_t> counts_;
};

// One key per ascending t-tuple of 1..N in lexicographic order; a draw hits
// the tuples of its numbers at the given places (ascending numbers). The
// tables are built once, on first use.
class TupleDim : public filter::omit::Hit {
 public:
  TupleDim(std::string bucket, int n, int pick, int t, std::vector<std::uint8_t> places);
  // A play that reports its own per-key number and cycle.
  TupleDim(std::string bucket, int n, int t, std::vector<std::uint8_t> places, std::int64_t num, double cycle);
  std::string Bucket() const override { return bucket_; }
  double Cycle(int) const override { return cycle_; }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return len_; }
  std::int64_t Num(int) const override { return num_; }

 private:
  void Init() const;

  std::string bucket_;
  int n_, t_, len_;
  std::vector<std::uint8_t> places_;
  std::int64_t num_;
  double cycle_;
  mutable std::once_flag o_;
  // The place tuples of a draw, and the key of every tuple of numbers
  // (indexed in base N+1; -1 where the numbers are not ascending).
  mutable std::vector<std::vector<std::uint8_t>> index2m_;
  mutable std::vector<std::int32_t> key_;
};

// C(n, k) exactly for the small sizes of the zones; 0 when k > n or k < 0.
std::int64_t Choose(int n, int k);

// ---- the six-of-33 plus one game: six reds (places 0-5), one blue ----

class HitSsq1 : public NumberDim {
 public:
  HitSsq1() : NumberDim("ssq_1", 33, 6, 0, 6) {}
};
class HitSsq2 : public NumberDim {
 public:
  HitSsq2() : NumberDim("ssq_2", 16, 1, 6, 7) {}
};
class HitSsqBig : public ValueDim {
 public:
  HitSsqBig() : ValueDim("ssq_big", Kind::kLargest, 33, 6, 6) {}
};
class HitSsqSmall : public ValueDim {
 public:
  HitSsqSmall() : ValueDim("ssq_small", Kind::kSmallest, 33, 6, 6) {}
};
class HitSsqSum : public ValueDim {
 public:
  HitSsqSum() : ValueDim("ssq_sum.v2", Kind::kSum, 33, 6, 6) {}
};
class HitKd : public ValueDim {
 public:
  HitKd() : ValueDim("yl.kd", Kind::kSpan, 33, 6, 6) {}
};
class Hit2M : public TupleDim {
 public:
  Hit2M() : TupleDim("2m", 33, 6, 2, {0, 1, 2, 3, 4, 5}) {}
};
class Hit3M : public TupleDim {
 public:
  Hit3M() : TupleDim("3m", 33, 6, 3, {0, 1, 2, 3, 4, 5}) {}
};

}  // namespace tw::filter::ssq::omit
