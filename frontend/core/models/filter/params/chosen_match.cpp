/*
 * Reads, writes and summarises conditions on a chosen subset of matches. Each fromMap fills
 * missing keys with fallbacks that can differ from the defaults of a new record, and each toMap
 * writes all keys, so a record read from a sparse map comes back complete. The summaries share one
 * helper for the order word and the chosen numbers, except the last, which lists its numbers in
 * full.
 */
#include "frontend/core/models/filter/params/chosen_match.h"

namespace tw::ui::filter {

std::string orderWord(std::int64_t t) { return t == 0 ? "场序" : "赔序"; }

namespace {

std::string chosen(std::int64_t t, const Ints& v) { return orderWord(t) + "[" + runText(v) + "]"; }

}  // namespace

PxFzParams PxFzParams::fromMap(const Map& m) {
  PxFzParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  // An empty map gives no chosen matches and 1~1, whereas zero() gives matches 1, 2, 3 and 1~3.
  p.r = readOr(m, "r", asRecord<RangeInt>, RangeInt::def(1, 1));
  p.t = readOr(m, "t", asInt, std::int64_t{0});
  return p;
}

json::object PxFzParams::toMap() const { return {{"v", ints(v)}, {"d", d}, {"r", r.toMap()}, {"t", t}}; }

std::string PxFzParams::text() const { return keepWord(d) + "|" + r.toString() + "|" + chosen(t, v); }

JbPxParams JbPxParams::fromMap(const Map& m) {
  JbPxParams p;
  // Assigning the base part overwrites the 1 that the constructor put in t, so an empty map ends
  // with t 0.
  static_cast<PxFzParams&>(p) = PxFzParams::fromMap(m);
  return p;
}

PlFzParams PlFzParams::fromMap(const Map& m) {
  PlFzParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.r = readOr(m, "r", asRecord<RangeDouble>, RangeDouble{1, 1});
  p.t = readOr(m, "t", asInt, std::int64_t{0});
  return p;
}

json::object PlFzParams::toMap() const { return {{"v", ints(v)}, {"d", d}, {"r", r.toMap()}, {"t", t}}; }

std::string PlFzParams::text() const { return keepWord(d) + "|" + r.toString() + "|" + chosen(t, v); }

PxFzInParams PxFzInParams::fromMap(const Map& m) {
  PxFzInParams p;
  p.v = readOr(m, "v", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  // A list and not a range, so gaps such as 0 and 2 can be kept.
  p.h = readOr(m, "h", asInts, Ints{0, 1, 2});
  p.t = readOr(m, "t", asInt, std::int64_t{0});
  return p;
}

json::object PxFzInParams::toMap() const { return {{"v", ints(v)}, {"d", d}, {"h", ints(h)}, {"t", t}}; }

std::string PxFzInParams::text() const { return keepWord(d) + "|" + runText(h) + "|" + chosen(t, v); }

PlValueParams PlValueParams::fromMap(const Map& m) {
  PlValueParams p;
  p.c = readOr(m, "c", asInts, Ints{});
  p.d = readOr(m, "d", asBool, false);
  p.n = readOr(m, "n", asRecord<RangeInt>, RangeInt::def(1, 1));
  p.r = readOr(m, "r", asRecord<RangeDouble>, RangeDouble{0, 3});
  p.t = readOr(m, "t", asInt, std::int64_t{0});
  return p;
}

json::object PlValueParams::toMap() const {
  return {{"c", ints(c)}, {"d", d}, {"n", n.toMap()}, {"r", r.toMap()}, {"t", t}};
}

std::string PlValueParams::text() const {
  // Here joined writes "1,2,3" where the other summaries shorten the run to "1~3".
  return keepWord(d) + "[" + joined(c) + "|" + orderWord(t) + "|" + r.toString() + "|" + n.toString() + "]";
}

}  // namespace tw::ui::filter
