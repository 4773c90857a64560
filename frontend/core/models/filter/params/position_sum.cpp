/*
 * Converts a position list and its sum range between JSON and summary text; fromMap assigns every
 * field, so the member initialisers never survive a read.
 */
#include "frontend/core/models/filter/params/position_sum.h"

namespace tw::ui::filter {

HzFzParams HzFzParams::fromMap(const Map& m) {
  HzFzParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.r = readOr(m, "r", asRecord<RangeInt>, RangeInt::def(1, 9));
  return p;
}

json::object HzFzParams::toMap() const { return {{"v", ints(v)}, {"d", d}, {"r", r.toMap()}}; }

std::string HzFzParams::text() const { return keepWord(d) + "|" + r.toString() + "[" + joined(v) + "]"; }

}  // namespace tw::ui::filter
