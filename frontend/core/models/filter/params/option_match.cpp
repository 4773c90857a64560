/*
 * Builds grouped option-match parameters from a configuration plus either a position count or a
 * stored map, and renders them as text. The configuration's options are copied into the parameters
 * because text() needs them to name values, but toMap() leaves them out. A stored map must
 * therefore be read together with its configuration to get the same names back.
 */
#include "frontend/core/models/filter/params/option_match.h"

#include "frontend/core/utils/json.h"

namespace tw::ui::filter {

HmPpC HmPpC::fromMap(const Map& m) {
  HmPpC c;
  c.v = need(m, "v", asInts);
  if (const auto* t = found(m, "t")) {
    c.t = asTexts(*t, "t");
  } else {
    for (auto x : c.v) c.t.push_back(std::to_string(x));
  }
  return c;
}

json::object HmPpC::toMap() const { return {{"t", texts(t)}, {"v", ints(v)}}; }

const std::string* HmPpC::titleOf(std::int64_t value) const {
  // Stops at the shorter list, so a value without a title counts as not found. The first match
  // wins for duplicates. The pointer refers into t and holds only while t is unchanged.
  for (std::size_t j = 0; j < v.size() && j < t.size(); ++j) {
    if (v[j] == value) return &t[j];
  }
  return nullptr;
}

HmPpGroupConfig HmPpGroupConfig::fromMap(const Map& m) {
  return {need(m, "t", asTexts), need(m, "c", asRecord<HmPpC>), readOr(m, "r", asRecord<RangeInt>, RangeInt::zero()),
          readOr(m, "i", asRecord<RangeInt>, RangeInt::zero())};
}

json::object HmPpGroupConfig::toMap() const {
  return {{"t", texts(t)}, {"c", c.toMap()}, {"r", r.toMap()}, {"i", i.toMap()}};
}

std::string HmPpGroupConfig::toJson() const { return utils::toJson(toMap()); }

HmPpGroupParams HmPpGroupParams::zero(std::size_t n, const HmPpGroupConfig& config) {
  HmPpGroupParams p;
  p.v.assign(n, Ints{});
  p.r = config.i;
  p.t = config.t;
  if (p.t.empty()) {
    for (std::size_t k = 0; k < n; ++k) p.t.push_back(std::to_string(k));
  }
  p.options = config.c;
  return p;
}

HmPpGroupParams HmPpGroupParams::fromMap(const Map& m, const HmPpGroupConfig& config) {
  HmPpGroupParams p;
  // When the configuration has titles, the stored "t" is not looked at, so its absence or a wrong
  // type there does not fail the read.
  p.t = !config.c.t.empty() ? config.c.t : need(m, "t", asTexts);
  p.v = need(m, "v", asIntLists);
  p.d = need(m, "d", asBool);
  if (const auto* r = found(m, "r")) {
    p.r = asRecord<RangeInt>(*r, "r");
  } else {
    std::int64_t chosen = 0;
    // Counts positions, not values: v {{1,2},{},{0}} gives 2 and so the range 2~2.
    for (const auto& e : p.v) chosen += e.empty() ? 0 : 1;
    p.r = RangeInt::def(chosen, chosen);
  }
  p.options = config.c;
  return p;
}

json::object HmPpGroupParams::toMap() const {
  return {{"t", texts(t)}, {"v", intLists(v)}, {"d", d}, {"r", r.toMap()}};
}

std::string HmPpGroupParams::text() const {
  std::string positions;
  for (std::size_t k = 0; k < v.size(); ++k) {
    std::string names;
    for (auto value : v[k]) {
      const std::string* title = options.titleOf(value);
      // Without configured options the stored titles are indexed by value.
      if (title == nullptr && options.v.empty() && value >= 0 && static_cast<std::size_t>(value) < t.size()) {
        title = &t[static_cast<std::size_t>(value)];
      }
      // A value without a title is dropped silently. A position where this happens to every value
      // shows "*", just like an empty one.
      if (title == nullptr) continue;
      if (!names.empty()) names += ' ';
      names += *title;
    }
    if (k > 0) positions += ',';
    positions += names.empty() ? "*" : names;
  }
  return keepWord(d) + "|" + positions + "|" + r.toString();
}

}  // namespace tw::ui::filter
