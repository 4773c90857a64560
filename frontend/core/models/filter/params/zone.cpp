/*
 * Reads, writes and summarises choices that are stored as numbers or flags but shown by caption.
 * captionAt() turns an index into text for the three text() methods and falls back to the number.
 * ZoneParams and JoBlParams carry their captions in the map, while JoXtParams needs its shapeNames
 * filled in after reading.
 */
#include "frontend/core/models/filter/params/zone.h"

namespace tw::ui::filter {

namespace {

// The caption at index i, or the index itself where there is none.
std::string captionAt(const std::vector<std::string>& captions, std::int64_t i) {
  // Negative and too large indexes both fall through: with one caption, index 5 gives "5".
  if (i >= 0 && static_cast<std::size_t>(i) < captions.size()) return captions[static_cast<std::size_t>(i)];
  return std::to_string(i);
}

}  // namespace

Zone Zone::fromMap(const Map& m) { return {need(m, "t", asText), need(m, "i", asInt)}; }

json::object Zone::toMap() const { return {{"t", t}, {"i", i}}; }

ZoneParams ZoneParams::fromMap(const Map& m) {
  ZoneParams p;
  p.v = need(m, "v", asInts);
  p.d = need(m, "d", asBool);
  p.z = need(m, "z", asRecord<Zone>);
  p.t = need(m, "t", asTexts);
  return p;
}

json::object ZoneParams::toMap() const { return {{"v", ints(v)}, {"t", texts(t)}, {"d", d}, {"z", z.toMap()}}; }

std::string ZoneParams::text() const {
  std::string s = keepWord(d) + "| " + z.t + " [";
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) s += ',';
    s += captionAt(t, v[k]);
  }
  return s + "]";
}

XtConfig XtConfig::fromMap(const Map& m) { return {need(m, "v", asTexts), need(m, "t", asTexts)}; }

json::object XtConfig::toMap() const { return {{"v", texts(v)}, {"t", texts(t)}}; }

JoXtParams JoXtParams::zero(std::size_t k) {
  JoXtParams p;
  p.v.assign(k, 0);
  return p;
}

JoXtParams JoXtParams::fromMap(const Map& m) {
  JoXtParams p;
  p.v = need(m, "v", asInts);
  p.d = need(m, "d", asBool);
  // shapeNames is still empty here, so text() shows class numbers until the caller sets the names.
  return p;
}

json::object JoXtParams::toMap() const { return {{"v", ints(v)}, {"d", d}}; }

std::string JoXtParams::text() const {
  std::string s = keepWord(d) + "|";
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k > 0) s += ',';
    // 0 is tested before the lookup, because the name list may have an entry at index 0 that would
    // otherwise replace the "*".
    s += v[k] == 0 ? "*" : captionAt(shapeNames, v[k]);
  }
  return s;
}

JoBlParams JoBlParams::zero(std::size_t k) {
  JoBlParams p;
  p.v.assign(k, true);
  return p;
}

JoBlParams JoBlParams::fromMap(const Map& m) {
  JoBlParams p;
  p.v = need(m, "v", asBools);
  p.d = need(m, "d", asBool);
  p.t = readOr(m, "t", asTexts, std::vector<std::string>{});
  return p;
}

json::object JoBlParams::toMap() const { return {{"v", bools(v)}, {"d", d}, {"t", texts(t)}}; }

std::string JoBlParams::text() const {
  std::string s = keepWord(d) + "|";
  bool first = true;
  const auto n = static_cast<std::int64_t>(v.size());
  for (std::int64_t i = 0; i < n; ++i) {
    if (!v[static_cast<std::size_t>(i)]) continue;
    // Rejected entries are skipped, so the separator depends on what was already written and not
    // on i.
    if (!first) s += ',';
    first = false;
    // Without captions entry i stands for the ratio of i to the rest: with 8 entries n - 1 is 7,
    // so entry 3 shows "3:4" and entry 7 shows "7:0".
    s += t.empty() ? std::to_string(i) + ":" + std::to_string(n - 1 - i) : captionAt(t, i);
  }
  return s;
}

}  // namespace tw::ui::filter
