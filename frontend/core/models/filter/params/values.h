// The parameter-record contract and the small value records that several
// condition records share: ranges, tolerance pairs and hit rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/core/models/filter/params/read.h"

namespace tw::ui::filter {

// The base of every condition's parameter record: the condition list shows
// text() of a record whose class it does not know, and the editors log and
// copy a record through toJson().
class ModParams {
 public:
  virtual ~ModParams() = default;
  // Every key of the record, in the record's order.
  virtual json::object toMap() const = 0;
  // The one-line summary shown beside the condition's title.
  virtual std::string text() const = 0;
  std::string toJson() const;

 protected:
  ModParams() = default;
  ModParams(const ModParams&) = default;
  ModParams& operator=(const ModParams&) = default;
};

// An integer range {"n", "x"}, both bounds inclusive. A lower bound above
// the upper one is kept as it is; the service refuses it.
struct RangeInt {
  std::int64_t n = 0;
  std::int64_t x = 0;

  static RangeInt zero() { return {}; }
  static RangeInt def(std::int64_t n, std::int64_t x) { return {n, x}; }
  RangeInt copy() const { return *this; }
  // A missing or null bound reads as 0; any other non-integer fails.
  static RangeInt fromMap(const Map& m);
  json::object toMap() const;
  // "3~18".
  std::string toString() const;
  bool operator==(const RangeInt&) const = default;
};

// A real range {"n", "x"}: written with a fractional part (3.0).
struct RangeDouble {
  double n = 0;
  double x = 0;

  // Any JSON number is taken as a real; a missing or null bound is 0.0.
  static RangeDouble fromMap(const Map& m);
  json::object toMap() const;
  // "1.0~6.0", each bound in its shortest form.
  std::string toString() const;
  bool operator==(const RangeDouble&) const = default;
};

// A pair of real ranges: the accepted range "e" and the wider super range "s".
struct RangeDoubleTwo {
  RangeDouble e;
  RangeDouble s;

  // "e" and "s" are both required.
  static RangeDoubleTwo fromMap(const Map& m);
  // Decodes a JSON text; fails on text that is not such a map.
  static RangeDoubleTwo fromJson(std::string_view text);
  json::object toMap() const;  // {"s", "e"}
  std::string toJson() const;
  std::string toString() const;  // "1.0~2.0,0.0~3.0"
};

// A pair of integer ranges: error range "e", super range "s".
struct ZxError {
  RangeInt e;
  RangeInt s;

  static ZxError zero() { return {}; }
  // "e" and "s" are both required.
  static ZxError fromMap(const Map& m);
  json::object toMap() const;  // {"s", "e"}
  std::string toString() const;  // "0~1,0~0"
};

// One hit row of a reference-code condition: the hit level it bounds.
struct ZxHitItem {
  ZxError hit;
  std::int64_t id = 0;
  bool c = false;  // active; inactive rows are sent but skipped

  static ZxHitItem zero(std::int64_t id);
  // "hit", "id" and "c" are all required.
  static ZxHitItem fromMap(const Map& m);
  json::object toMap() const;  // {"hit", "id", "c"}
  // "命中=2[0~1,0~0]".
  std::string toString() const;
};

// One side of a difference row.
struct ZxValue {
  RangeInt r;
  std::int64_t h = 0;

  static ZxValue zero(std::int64_t h);
  static ZxValue fromMap(const Map& m);  // "r" and "h" required
  json::object toMap() const;            // {"h", "r"}
  std::string toString() const;          // "2:0~1"
};

// One row of a difference condition. rowKey tells rows apart on screen and
// is never written.
struct ZxHitDiffItem {
  ZxValue a;
  ZxValue b;
  RangeInt r;
  std::string rowKey;

  static ZxHitDiffItem zero(std::int64_t h);
  static ZxHitDiffItem fromMap(const Map& m);  // "a", "b" and "r" required
  json::object toMap() const;                  // {"a", "b", "r"}
  std::string toString() const;                // "(3:0~0)-(3:0~0)=0~0"
};

// Shared summary heads of the file-based records.
std::string filesText(std::size_t files);  // "文件=2"

}  // namespace tw::ui::filter

// Ranges as keys: the hash of both bounds.
template <>
struct std::hash<tw::ui::filter::RangeInt> {
  std::size_t operator()(const tw::ui::filter::RangeInt& r) const noexcept {
    const std::size_t a = std::hash<std::int64_t>{}(r.n), b = std::hash<std::int64_t>{}(r.x);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
