/*
 * Converts and summarises the conditions judged by rows of hit counts, and builds their starting
 * records. Their fromMap methods start from a default record and leave the shared keys to the
 * inherited read, while the row types convert themselves.
 */
#include "frontend/core/models/filter/params/hit_row.h"

#include "frontend/core/models/filter/params/reference_hit.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::filter {

namespace {

using Files = std::vector<FileCode>;
using Bools = std::vector<bool>;

}  // namespace

HitItem HitItem::fromMap(const Map& m) {
  HitItem i;
  i.r = need(m, "r", asRecord<RangeDoubleTwo>);
  // A missing "h" leaves an empty list, not the 15 false flags of a new row, so the size cannot be
  // assumed.
  i.h = readOr(m, "h", asBools, Bools{});
  return i;
}

json::object HitItem::toMap() const { return {{"r", r.toMap()}, {"h", bools(h)}}; }

std::string HitItem::toJson() const { return utils::toJson(toMap()); }

std::string HitItem::toString() const { return getTrueIndices(h) + "[" + r.toString() + "]"; }

FzFbParams FzFbParams::zero(std::size_t n) {
  FzFbParams p;
  p.c.assign(n, true);
  return p;
}

FzFbParams FzFbParams::fromMap(const Map& m) {
  FzFbParams p;
  p.read(m);
  return p;
}

std::string FzFbParams::text() const {
  std::string rows;
  for (const auto& r : h) {
    // The separator goes in only once a row is present, so one row has none and no rows leave the
    // string empty for the fallback text below.
    if (!rows.empty()) rows += '|';
    rows += "命中=";
    rows += r.toString();
  }
  return filesText(f.size()) + "|场次=" + getTrueIndices(c) + "|" + (rows.empty() ? "未设置" : rows) + "|容错=" +
         e.toString();
}

MzDiffHitItem MzDiffHitItem::fromMap(const Map& m) {
  // The values follow the order in which the members are declared. Swapping ha and hb would still
  // compile, as both are integers.
  return {need(m, "hit", asRecord<ZxError>), need(m, "ha", asInt), need(m, "hb", asInt), need(m, "c", asBool)};
}

json::object MzDiffHitItem::toMap() const { return {{"hit", hit.toMap()}, {"ha", ha}, {"hb", hb}, {"c", c}}; }

std::string MzDiffHitItem::toJson() const { return utils::toJson(toMap()); }

std::string MzDiffHitItem::toString() const {
  std::string s = std::to_string(ha);
  s += " - ";
  s += std::to_string(hb);
  s += '[';
  s += hit.toString();
  s += ']';
  return s;
}

MzDiffParams MzDiffParams::zero(std::size_t n) {
  MzDiffParams p;
  p.c.assign(n, true);
  // The test comes before the decrement, so the unsigned counter stops after 0 without wrapping.
  // For n 2 the rows are 2, 1, 0; for n 0 there is one row, 0.
  for (std::size_t k = n + 1; k-- > 0;) {
    const auto hits = static_cast<std::int64_t>(k);
    p.h.push_back({ZxError::zero(), hits, hits, false});
  }
  return p;
}

MzDiffParams MzDiffParams::fromMap(const Map& m) {
  MzDiffParams p;
  p.read(m);
  return p;
}

std::string MzDiffParams::text() const { return setsText(fa.size(), fb.size()); }

}  // namespace tw::ui::filter
