/*
 * Holds the reading, writing and summaries of the conditions that compare hits with reference
 * files. The shared fields live in two templates, whose read and toMap do the JSON work; the
 * derived records add only their starting values, a fromMap that calls read, and a text.
 * ZxZsParams stands apart because it accepts alternative keys and writes some values twice. Rows
 * are stored whether active or not, and activeRowsText filters them only for display.
 */
#include "frontend/core/models/filter/params/reference_hit.h"

#include "frontend/core/models/filter/params/hit_row.h"

namespace tw::ui::filter {

namespace {

using Files = std::vector<FileCode>;
using Bools = std::vector<bool>;
using Rows = std::vector<ZxHitItem>;

}  // namespace

std::vector<ZxHitItem> zeroRows(std::size_t k) {
  Rows rows;
  // Testing before decrementing keeps the unsigned id from wrapping inside the body. For k = 2 the
  // ids are 2, 1, 0; for k = 0 there is the single row 0.
  for (std::size_t id = k + 1; id-- > 0;) rows.push_back(ZxHitItem::zero(static_cast<std::int64_t>(id)));
  return rows;
}

std::string activeRowsText(const std::vector<ZxHitItem>& rows) {
  std::string s;
  for (const auto& r : rows) {
    if (!r.c) continue;
    if (!s.empty()) s += '|';
    s += r.toString();
  }
  return s.empty() ? "未设置" : s;
}

std::string setsText(std::size_t a, std::size_t b) {
  return "A(" + std::to_string(a) + ") - B(" + std::to_string(b) + ")";
}

ZxLxParams ZxLxParams::zero(std::size_t k) {
  ZxLxParams p;
  p.c.assign(k, true);
  p.h = zeroRows(k);
  return p;
}

template <class Row>
json::object ZxFilesParams<Row>::toMap() const {
  return {{"c", bools(c)}, {"h", maps(h)}, {"f", maps(f)}, {"e", e.toMap()}};
}

template <class Row>
void ZxFilesParams<Row>::read(const Map& m) {
  c = readOr(m, "c", asBools, Bools{});
  h = readOr(m, "h", asRecords<Row>, std::vector<Row>{});
  f = readOr(m, "f", asRecords<FileCode>, Files{});
  e = readOr(m, "e", asRecord<ZxError>, ZxError::zero());
}

// The member bodies are in this source file, so other files can link only against the row types
// instantiated here. These lines must stay below the definitions, and a new row type needs its
// own.
template struct ZxFilesParams<ZxHitItem>;
template struct ZxFilesParams<HitItem>;

ZxLxParams ZxLxParams::fromMap(const Map& m) {
  ZxLxParams p;
  p.read(m);
  return p;
}

std::string ZxLxParams::text() const {
  return filesText(f.size()) + "|" + activeRowsText(h) + "|容错=" + e.toString();
}

ZxZsParams ZxZsParams::zero(std::size_t k) {
  ZxZsParams p;
  p.checks.assign(k, true);
  p.rows = zeroRows(k);
  return p;
}

ZxZsParams ZxZsParams::fromMap(const Map& m) {
  ZxZsParams p;
  // "c" takes precedence and "ck" is read only when "c" is absent or null. A "c" of the wrong type
  // throws instead of falling back. The rows follow the same rule with "h" and "hit".
  p.checks = found(m, "c") ? need(m, "c", asBools) : readOr(m, "ck", asBools, Bools{});
  p.rows = found(m, "h") ? need(m, "h", asRecords<ZxHitItem>) : readOr(m, "hit", asRecords<ZxHitItem>, Rows{});
  p.f = readOr(m, "f", asRecords<FileCode>, Files{});
  p.e = readOr(m, "e", asRecord<RangeInt>, RangeInt::zero());
  return p;
}

json::object ZxZsParams::toMap() const {
  // Since "h" is written too, reading this map back takes the rows from there and ignores "hit";
  // "err" is likewise not read, only "e".
  return {{"ck", bools(checks)}, {"h", maps(rows)}, {"f", maps(f)},
          {"e", e.toMap()},      {"hit", maps(rows)}, {"err", e.toMap()}};
}

std::string ZxZsParams::text() const {
  return filesText(f.size()) + "|" + activeRowsText(rows) + "|容错=" + e.toString();
}

template <class Row, class Tolerance>
json::object ZxSetsParams<Row, Tolerance>::toMap() const {
  return {{"c", bools(c)}, {"h", maps(h)}, {"fa", maps(fa)}, {"fb", maps(fb)}, {"e", e.toMap()}};
}

template <class Row, class Tolerance>
void ZxSetsParams<Row, Tolerance>::read(const Map& m) {
  c = readOr(m, "c", asBools, Bools{});
  h = readOr(m, "h", asRecords<Row>, std::vector<Row>{});
  fa = readOr(m, "fa", asRecords<FileCode>, Files{});
  fb = readOr(m, "fb", asRecords<FileCode>, Files{});
  // The tolerance type varies with the instantiation, so the default is a value-initialised
  // Tolerance; a new type must allow that.
  e = readOr(m, "e", asRecord<Tolerance>, Tolerance{});
}

template struct ZxSetsParams<ZxHitItem>;
template struct ZxSetsParams<ZxHitDiffItem>;
template struct ZxSetsParams<MzDiffHitItem, ZxError>;

ZxDiffParams ZxDiffParams::zero(std::size_t k) {
  ZxDiffParams p;
  p.c.assign(k, true);
  p.h = zeroRows(k);
  return p;
}

ZxDiffParams ZxDiffParams::fromMap(const Map& m) {
  ZxDiffParams p;
  p.read(m);
  return p;
}

std::string ZxDiffParams::text() const { return setsText(fa.size(), fb.size()); }

ZxZsDiffParams ZxZsDiffParams::zero() {
  ZxZsDiffParams p;
  // The size is fixed, so unlike the other zero functions here this one takes no k.
  p.c.assign(3, true);
  p.h.push_back(ZxHitDiffItem::zero(3));
  return p;
}

ZxZsDiffParams ZxZsDiffParams::fromMap(const Map& m) {
  ZxZsDiffParams p;
  p.read(m);
  return p;
}

std::string ZxZsDiffParams::text() const {
  std::string rows;
  // Lists every row, with no active check as in activeRowsText, and adds the "命中=" label itself.
  // "未设置" therefore appears only when h is empty.
  for (const auto& r : h) {
    if (!rows.empty()) rows += '|';
    rows += "命中=";
    rows += r.toString();
  }
  return setsText(fa.size(), fb.size()) + "|" + (rows.empty() ? "未设置" : rows) + "|容错=" + e.toString();
}

}  // namespace tw::ui::filter
