/*
 * Reads, writes and summarises the set, range and per-position grid records. Their summaries start
 * with the keep word for d, and the first two share readers that let "d" default, while the grid
 * requires it.
 */
#include "frontend/core/models/filter/params/value_set.h"

namespace tw::ui::filter {

HzParams HzParams::fromMap(const Map& m) {
  HzParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  return p;
}

json::object HzParams::toMap() const { return {{"v", ints(v)}, {"d", d}}; }

std::string HzParams::text() const { return keepWord(d) + "|" + runText(v); }

IntRangeParams IntRangeParams::fromMap(const Map& m) {
  IntRangeParams p;
  p.v = need(m, "v", asRecord<RangeInt>);
  p.d = readOr(m, "d", asBool, false);
  return p;
}

json::object IntRangeParams::toMap() const { return {{"v", v.toMap()}, {"d", d}}; }

std::string IntRangeParams::text() const { return keepWord(d) + "|" + v.toString(); }

DwParams DwParams::zero(std::size_t k) {
  DwParams p;
  p.v.assign(k, Ints{});
  // All k positions must match at first: zero(3) gives 3~3.
  p.r = RangeInt::def(static_cast<std::int64_t>(k), static_cast<std::int64_t>(k));
  return p;
}

DwParams DwParams::fromMap(const Map& m) {
  DwParams p;
  const json::value* r = found(m, "r");
  if (r != nullptr) p.r = asRecord<RangeInt>(*r, "r");
  p.v = need(m, "v", asIntLists);
  p.d = need(m, "d", asBool);
  if (r == nullptr) {
    std::int64_t chosen = 0;
    // Counts entries that hold a value, not the values: [[1],[],[3,4]] gives 2, hence 2~2.
    for (const auto& e : p.v) chosen += e.empty() ? 0 : 1;
    p.r = RangeInt::def(chosen, chosen);
  }
  return p;
}

json::object DwParams::toMap() const { return {{"v", intLists(v)}, {"d", d}, {"r", r.toMap()}}; }

std::string DwParams::text() const {
  std::string s = keepWord(d) + "|";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ',';
    // An empty entry shows as "*", so [[1,2],[],[5]] reads "1 2,*,5" and keeps its positions.
    s += v[i].empty() ? "*" : joined(v[i], " ");
  }
  return s + "|" + r.toString();
}

}  // namespace tw::ui::filter
