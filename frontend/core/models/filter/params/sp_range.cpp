/*
 * Reads, writes and summarises two records built around a real range, one of which adds a list of
 * integers shown as runs.
 */
#include "frontend/core/models/filter/params/sp_range.h"

namespace tw::ui::filter {

SpHzParams SpHzParams::fromMap(const Map& m) {
  SpHzParams p;
  p.v = need(m, "v", asRecord<RangeDouble>);
  p.d = readOr(m, "d", asBool, false);
  return p;
}

json::object SpHzParams::toMap() const { return {{"v", v.toMap()}, {"d", d}}; }

std::string SpHzParams::text() const { return keepWord(d) + "|" + v.toString(); }

CountRangeParams CountRangeParams::fromMap(const Map& m) {
  CountRangeParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  // A map without "r" replaces the member default 1.2~3.0 with 0.0~0.0, so fromMap({}) differs
  // from zero().
  p.r = readOr(m, "r", asRecord<RangeDouble>, RangeDouble{});
  return p;
}

json::object CountRangeParams::toMap() const { return {{"v", ints(v)}, {"d", d}, {"r", r.toMap()}}; }

std::string CountRangeParams::text() const { return keepWord(d) + "|" + r.toString() + "|" + runText(v); }

}  // namespace tw::ui::filter
