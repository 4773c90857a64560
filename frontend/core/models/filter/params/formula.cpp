/*
 * Converts and summarises the formula condition. A missing expression is read as empty, not as the
 * default of a new record, while "d" must be present.
 */
#include "frontend/core/models/filter/params/formula.h"

namespace tw::ui::filter {

JsParams JsParams::fromMap(const Map& m) {
  JsParams p;
  p.c = readOr(m, "c", asText, std::string());
  p.d = need(m, "d", asBool);
  p.r = readOr(m, "r", asRecord<RangeDouble>, RangeDouble{});
  return p;
}

json::object JsParams::toMap() const { return {{"c", c}, {"d", d}, {"r", r.toMap()}}; }

std::string JsParams::text() const { return keepWord(d) + "|" + r.toString() + "|" + c; }

}  // namespace tw::ui::filter
