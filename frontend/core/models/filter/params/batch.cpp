/*
 * Converts the rows of the batch conditions to and from JSON maps and compiles the batch template
 * for its three row types. A batch record reads its rows through each row's own fromMap and writes
 * them back through toMap, so the keys here must agree in both directions.
 */
#include "frontend/core/models/filter/params/batch.h"

#include "frontend/core/utils/json.h"

namespace tw::ui::filter {

std::string rowCountText(std::size_t rows) { return "共有 " + std::to_string(rows) + " 个条件"; }

PjMzHitItem PjMzHitItem::fromMap(const Map& m) {
  PjMzHitItem i;
  i.r = need(m, "r", asRecord<RangeDoubleTwo>);
  i.f = readOr(m, "f", asRecords<FileCode>, std::vector<FileCode>{});
  i.e = need(m, "e", asBool);
  return i;
}

json::object PjMzHitItem::toMap() const { return {{"r", r.toMap()}, {"f", maps(f)}, {"e", e}}; }

std::string PjMzHitItem::toJson() const { return utils::toJson(toMap()); }

PjMzDiffHitItem PjMzDiffHitItem::fromMap(const Map& m) {
  PjMzDiffHitItem i;
  i.r = need(m, "r", asRecord<RangeDoubleTwo>);
  // The two sides are kept apart because swapping them would flip the sign of the difference.
  i.fa = readOr(m, "fa", asRecords<FileCode>, std::vector<FileCode>{});
  i.fb = readOr(m, "fb", asRecords<FileCode>, std::vector<FileCode>{});
  i.e = need(m, "e", asBool);
  return i;
}

json::object PjMzDiffHitItem::toMap() const { return {{"r", r.toMap()}, {"fa", maps(fa)}, {"fb", maps(fb)}, {"e", e}}; }

std::string PjMzDiffHitItem::toJson() const { return utils::toJson(toMap()); }

// Explicit instantiation compiles every member for these rows, so a row type lacking fromMap or
// toMap fails here.
template struct BatchParams<PjMzHitItem>;
template struct BatchParams<PjMzDiffHitItem>;
template struct BatchParams<ZxLxParams>;

}  // namespace tw::ui::filter
