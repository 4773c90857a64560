// Ranges and value sets that filter conditions carry in their parameters.
// They are read once per run from the request's JSON (or from a short text)
// and then only read, by many worker threads at once: the membership tests
// run per combination and are kept inline and allocation-free.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/result.h"

namespace tw::filter::utils {

// Integer range Min~Max, both inclusive; JSON {"n": Min, "x": Max}, also
// accepted wrapped as {"v": {"n", "x"}}.
struct Range {
  std::int64_t Min = 0;
  std::int64_t Max = 0;

  // Absent (nullptr) leaves the range unchanged. A missing bound, a bound
  // that is not an integer or Max below Min fails; the values read stay.
  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  // "3~8", "3-8", "3:8", "3到8", "3至8" or a single "7"; blanks around the
  // text and its parts are ignored.
  tw::Error ParseString(std::string_view text);
  tw::Error FormString(std::string_view text) { return ParseString(text); }

  // "Min~Max", or "无效范围" when Max < Min.
  std::string String() const;

  // Both bounds tested without a branch: a per-combination test whose
  // outcome flips at random would mispredict a short-circuit jump.
  bool In(std::int64_t v) const { return (Min <= v) & (v <= Max); }
  bool Contains(std::int64_t v) const { return In(v); }
  bool Valid() const { return Min <= Max; }
  bool Zero() const { return Min == 0 && Max == 0; }
  // A real span that is not the default 0~0 form.
  bool Allow() const { return Min < Max && Max != 0; }
  // Max - Min; 0 for an invalid range.
  std::int64_t Span() const;
  // (Min + Max) / 2 truncated toward zero; 0 for an invalid range.
  std::int64_t Center() const;
  bool ContainsRange(const Range& o) const {
    return Valid() && o.Valid() && Min <= o.Min && o.Max <= Max;
  }
  bool Overlaps(const Range& o) const {
    return Valid() && o.Valid() && o.Max >= Min && Max >= o.Min;
  }

  void Update(std::int64_t a, std::int64_t b) {
    Min = a;
    Max = b;
  }
  // Widens the range to hold v.
  void Include(std::int64_t v) {
    if (v < Min) {
      Min = v;
    } else if (v > Max) {
      Max = v;
    }
  }
  void Reset() { Min = Max = 0; }

  Range Clone() const { return *this; }
  // An absent other is never equal to this record.
  bool Equals(const Range* other) const {
    return other != nullptr && Min == other->Min && Max == other->Max;
  }
  // Two absent records are equal; an absent and a present one are not.
  static bool Equals(const Range* a, const Range* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->Equals(b);
  }
};

// Real range Min~Max with an absolute tolerance of 1e-15 on both ends, so
// feature values that carry rounding noise still match their bounds.
struct RangeDouble {
  static constexpr double kTolerance = 1e-15;

  double Min = 0;
  double Max = 0;

  // {"n", "x"} as reals, each 0 when absent or not a number; never fails.
  // Absent (nullptr) leaves the range unchanged.
  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  // "0.5~1.5", "0.5-1.5" (a "-" after the first character splits) or "2".
  tw::Error FormString(std::string_view text);

  bool In(double x) const { return (Min - kTolerance <= x) & (x <= Max + kTolerance); }
  bool Valid() const { return Min <= Max; }
  // Both bounds in their shortest plain decimal form: "0.5~3".
  std::string String() const;
  // Both bounds truncated toward zero.
  Range Int() const;
};

// A set of allowed integers with a keep-or-remove flag; JSON {"v": [values]
// or a range, "d": remove}. Membership is a lookup in the hit table.
struct RangeAdv {
  // Size of the hit table made when the owner has not made one.
  static constexpr std::size_t kDefaultTableSize = 99;

  // Every value read, in order, also those outside the hit table.
  std::vector<std::int64_t> Value;
  // Hit[v] is 1 when v is in the set. An owner that knows the largest value
  // it will test sizes the table before Unmarshal, which then keeps it.
  std::vector<std::uint8_t> Hit;
  // Matching combinations are removed ("滤除") rather than kept ("保留").
  bool Delete = false;

  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }

  // False outside the table, negative values included.
  bool In(std::int64_t v) const {
    return static_cast<std::uint64_t>(v) < Hit.size() && Hit[static_cast<std::size_t>(v)] != 0;
  }
  bool Valid() const { return !Value.empty(); }
  // "保留|1~3,5" or "滤除|1,3,5".
  std::string String() const;
};

// An integer range with a keep-or-remove flag; JSON {"v": range, "d": remove}.
struct RangeIntAdv {
  Range Value;
  bool Delete = false;

  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  bool In(std::int64_t v) const { return Value.In(v); }
  bool Valid() const { return Value.Valid(); }
  // "保留|3~8", "滤除|0~0".
  std::string String() const;
};

// A real range with a keep-or-remove flag; JSON {"v": real range, "d": remove}.
struct RangeDoubleAdv {
  RangeDouble Value;
  bool Delete = false;

  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  bool In(double x) const { return Value.In(x); }
  bool Valid() const { return Value.Valid(); }
  // "保留|0.5~1.2".
  std::string String() const;
};

// Error and super range of a hit condition; JSON {"e": range, "s": range}.
struct ZxError {
  Range Error;
  Range Super;

  // "e" then "s"; the first failure is returned, an absent key leaves its
  // range unchanged.
  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  // "1~3 0~2".
  std::string String() const;
};

// ZxError with real ranges; reading never fails.
struct ZxErrorDouble {
  RangeDouble Error;
  RangeDouble Super;

  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  // "0.2~0.35 0.1~0.9".
  std::string String() const;
  // Turns ratios into counts for n combinations: lower bounds rounded down,
  // upper bounds rounded up.
  void UpdateRatio(std::int64_t n);
};

// The misses of the items a hit condition judges: items outside their
// normal range (Miss) and, of those, items outside their wide range too
// (Super). One verdict rule serves the run and the single-code test: no miss
// passes whatever the bounds; a miss fails unless fault counting is on, and
// then both final counts must lie in their ranges. Counts only grow, so a run
// may stop as soon as one passes its upper bound (Over).
struct FaultTally {
  std::int64_t Miss = 0;
  std::int64_t Super = 0;

  bool Over(const Range& miss, const Range& super = Range{}) const { return Miss > miss.Max || Super > super.Max; }
  bool Verdict(bool allow, const Range& miss, const Range& super = Range{}) const {
    if (Miss == 0 && Super == 0) return true;
    return allow && miss.In(Miss) && super.In(Super);
  }
};

// A condition's allowance of faults ("e") and super faults ("s").
struct ErrorRange {
  Range Error;
  Range Super;

  tw::Error Unmarshal(const boost::json::value* v);
  tw::Error Unmarshal(const boost::json::value& v) { return Unmarshal(&v); }
  // "1~3,0~2".
  std::string String() const;
  // Fault counting is wanted when any bound is set.
  bool Allow() const {
    return Error.Min != 0 || Error.Max != 0 || Super.Min != 0 || Super.Max != 0;
  }
};

}  // namespace tw::filter::utils
