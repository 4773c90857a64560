/*
 * Converts the shared value records to and from JSON maps and to the short texts used in
 * summaries. Larger records are read through their parts: a ZxHitItem takes a ZxError, which takes
 * two RangeInt, and toMap() and toString() nest the same way. Range bounds fall back to 0, whereas
 * the keys of the composed records are required, so one missing part fails the whole read.
 */
#include "frontend/core/models/filter/params/values.h"

#include "frontend/core/utils/json.h"
#include "frontend/core/utils/uuid.h"

namespace tw::ui::filter {

// toMap() is virtual, so this one writer serves the derived records.
std::string ModParams::toJson() const { return utils::toJson(toMap()); }

RangeInt RangeInt::fromMap(const Map& m) { return {readOr(m, "n", asInt, std::int64_t{0}), readOr(m, "x", asInt, std::int64_t{0})}; }

json::object RangeInt::toMap() const { return {{"n", n}, {"x", x}}; }

std::string RangeInt::toString() const { return std::to_string(n) + "~" + std::to_string(x); }

RangeDouble RangeDouble::fromMap(const Map& m) { return {readOr(m, "n", asReal, 0.0), readOr(m, "x", asReal, 0.0)}; }

json::object RangeDouble::toMap() const { return {{"n", n}, {"x", x}}; }

std::string RangeDouble::toString() const { return realText(n) + "~" + realText(x); }

RangeDoubleTwo RangeDoubleTwo::fromMap(const Map& m) {
  // The braces fill e and then s, in member order. Both have the same type, so swapping the two
  // calls would still compile and exchange the ranges.
  return {need(m, "e", asRecord<RangeDouble>), need(m, "s", asRecord<RangeDouble>)};
}

RangeDoubleTwo RangeDoubleTwo::fromJson(std::string_view text) {
  return fromMap(asMap(utils::parseJson(text), "hit"));
}

json::object RangeDoubleTwo::toMap() const { return {{"s", s.toMap()}, {"e", e.toMap()}}; }

std::string RangeDoubleTwo::toJson() const { return utils::toJson(toMap()); }

std::string RangeDoubleTwo::toString() const { return e.toString() + "," + s.toString(); }

ZxError ZxError::fromMap(const Map& m) { return {need(m, "e", asRecord<RangeInt>), need(m, "s", asRecord<RangeInt>)}; }

json::object ZxError::toMap() const { return {{"s", s.toMap()}, {"e", e.toMap()}}; }

std::string ZxError::toString() const { return e.toString() + "," + s.toString(); }

ZxHitItem ZxHitItem::zero(std::int64_t id) { return {ZxError::zero(), id, false}; }

ZxHitItem ZxHitItem::fromMap(const Map& m) {
  return {need(m, "hit", asRecord<ZxError>), need(m, "id", asInt), need(m, "c", asBool)};
}

json::object ZxHitItem::toMap() const { return {{"hit", hit.toMap()}, {"id", id}, {"c", c}}; }

std::string ZxHitItem::toString() const { return "命中=" + std::to_string(id) + "[" + hit.toString() + "]"; }

ZxValue ZxValue::zero(std::int64_t h) { return {RangeInt::zero(), h}; }

ZxValue ZxValue::fromMap(const Map& m) { return {need(m, "r", asRecord<RangeInt>), need(m, "h", asInt)}; }

json::object ZxValue::toMap() const { return {{"h", h}, {"r", r.toMap()}}; }

std::string ZxValue::toString() const { return std::to_string(h) + ":" + r.toString(); }

ZxHitDiffItem ZxHitDiffItem::zero(std::int64_t h) {
  return {ZxValue::zero(h), ZxValue::zero(h), RangeInt::zero(), utils::uuidV4()};
}

ZxHitDiffItem ZxHitDiffItem::fromMap(const Map& m) {
  // The map carries no row key, so reading the same row twice gives equal values under different
  // keys.
  return {need(m, "a", asRecord<ZxValue>), need(m, "b", asRecord<ZxValue>), need(m, "r", asRecord<RangeInt>),
          utils::uuidV4()};
}

json::object ZxHitDiffItem::toMap() const { return {{"a", a.toMap()}, {"b", b.toMap()}, {"r", r.toMap()}}; }

std::string ZxHitDiffItem::toString() const {
  // Parentheses give a string of one '('; braces would select the list constructor and make 1 a
  // character of its own.
  std::string s(1, '(');
  s += a.toString();
  s += ")-(";
  s += b.toString();
  s += ")=";
  s += r.toString();
  return s;
}

std::string filesText(std::size_t files) { return "文件=" + std::to_string(files); }

}  // namespace tw::ui::filter
