/*
 * Converts and summarises the two past-draw conditions, one with a single hit list and one with
 * front and back lists. Both get their query through the same reader and end their summary with
 * the same tail, so a change to either helper affects both.
 */
#include "frontend/core/models/filter/params/history.h"

namespace tw::ui::filter {

namespace {

query::QueryItem readQuery(const Map& m) {
  // A stored query wins over "t". Without one, a "t" of 5 gives the latest 5 draws, and neither
  // key gives 3.
  if (const auto* q = found(m, "q")) return query::QueryItem::fromMap(asMap(*q, "q"));
  return recentDraws(readOr(m, "t", asInt, std::int64_t{3}));
}

std::string tail(const RangeInt& c) { return "、出现 " + c.toString() + " 期"; }

}  // namespace

query::QueryItem recentDraws(std::int64_t limit) {
  auto q = query::QueryItem::origin();
  q.limit = limit;
  return q;
}

LsGlParams LsGlParams::fromMap(const Map& m) {
  LsGlParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.q = readQuery(m);
  p.c = need(m, "c", asRecord<RangeInt>);
  return p;
}

json::object LsGlParams::toMap() const {
  return {{"v", ints(v)}, {"d", d}, {"q", q.toMap()}, {"c", c.toMap()}};
}

std::string LsGlParams::text() const { return keepWord(d) + "|" + q.toString() + "、命中" + joined(v) + tail(c); }

DltLsGlParams DltLsGlParams::fromMap(const Map& m) {
  DltLsGlParams p;
  p.vr = readOr(m, "vr", asInts, Ints{});
  p.vb = readOr(m, "vb", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.q = readQuery(m);
  p.c = need(m, "c", asRecord<RangeInt>);
  return p;
}

json::object DltLsGlParams::toMap() const {
  return {{"vr", ints(vr)}, {"vb", ints(vb)}, {"d", d}, {"q", q.toMap()}, {"c", c.toMap()}};
}

std::string DltLsGlParams::text() const {
  // Brackets keep the two lists apart, so an empty one still shows as ().
  return keepWord(d) + "|" + q.toString() + "、命中(" + joined(vr) + ") + (" + joined(vb) + ")" + tail(c);
}

}  // namespace tw::ui::filter
