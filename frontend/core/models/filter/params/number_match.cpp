/*
 * Moves two parameter records between JSON maps, typed fields and a one-line summary. readOr
 * supplies a default for an absent or null key, while a present value of the wrong type throws.
 * The summary joins the keep-or-drop word, the chosen numbers and the accepted counts with "|".
 */
#include "frontend/core/models/filter/params/number_match.h"

namespace tw::ui::filter {

HmPpParams HmPpParams::fromMap(const Map& m) {
  HmPpParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.c = readOr(m, "c", asInts, Ints{});
  p.t = readOr(m, "t", asTexts, std::vector<std::string>{});
  return p;
}

json::object HmPpParams::toMap() const { return {{"v", ints(v)}, {"t", texts(t)}, {"d", d}, {"c", ints(c)}}; }

std::string HmPpParams::text() const {
  std::string chosen;
  // One caption is enough to replace all the numbers, and the lengths are not compared: c {1,5}
  // with t {"x"} gives "x".
  if (t.empty()) {
    chosen = joined(c);
  } else {
    for (std::size_t i = 0; i < t.size(); ++i) chosen += (i > 0 ? "," : "") + t[i];
  }
  return keepWord(d) + "|" + chosen + "|" + joined(v);
}

HmPpV HmPpV::fromMap(const Map& m) { return {need(m, "r", asInts), need(m, "b", asInts)}; }

json::object HmPpV::toMap() const { return {{"r", ints(r)}, {"b", ints(b)}}; }

std::string HmPpV::toString() const { return joined(r) + "+" + joined(b); }

HmPpDltParams HmPpDltParams::fromMap(const Map& m) {
  HmPpDltParams p;
  // The default covers only an absent or null "v". A map that is present goes through
  // HmPpV::fromMap, so {"r": [1]} without "b" throws.
  p.v = readOr(m, "v", asRecord<HmPpV>, HmPpV{});
  p.d = readOr(m, "d", asBool, false);
  p.c = readOr(m, "c", asRecord<HmPpV>, HmPpV{});
  return p;
}

json::object HmPpDltParams::toMap() const { return {{"v", v.toMap()}, {"d", d}, {"c", c.toMap()}}; }

std::string HmPpDltParams::text() const { return keepWord(d) + "|" + c.toString() + "|" + v.toString(); }

}  // namespace tw::ui::filter
