/*
 * Gives each reference-file condition its starting values, its JSON form and its summary. zero(n)
 * switches on all n position checks, whereas fromMap starts from an empty record and lets missing
 * checks and files stay empty. The small helpers below keep those defaults the same across the
 * records. The two "max" records reuse the fields and conversions of their base record and add
 * only "t", so a key added to a base reaches them as well.
 */
#include "frontend/core/models/filter/params/reference_file.h"

#include "frontend/core/models/filter/params/reference_hit.h"

namespace tw::ui::filter {

namespace {

using Files = std::vector<FileCode>;
using Bools = std::vector<bool>;

// A missing "c" gives no checks at all, not n true ones: the map does not tell how many positions
// there are.
Bools checks(const Map& m) { return readOr(m, "c", asBools, Bools{}); }
RangeInt range(const Map& m, std::string_view key) { return readOr(m, key, asRecord<RangeInt>, RangeInt::zero()); }
Files files(const Map& m, std::string_view key) { return readOr(m, key, asRecords<FileCode>, Files{}); }
std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }
// The std::string around the choice is needed for + to concatenate, as two plain character
// pointers cannot be added.
std::string maxWord(bool t, const RangeInt& h) { return std::string(t ? "命中个数" : "命中") + "范围=" + h.toString(); }

}  // namespace

FzMzParams FzMzParams::zero(std::size_t n) {
  FzMzParams p;
  p.c.assign(n, true);
  p.h = RangeInt::def(0, count(n));
  return p;
}

FzMzParams FzMzParams::fromMap(const Map& m) {
  FzMzParams p;
  p.c = checks(m);
  p.h = range(m, "h");
  p.f = files(m, "f");
  return p;
}

json::object FzMzParams::toMap() const { return {{"c", bools(c)}, {"h", h.toMap()}, {"f", maps(f)}}; }

std::string FzMzParams::text() const { return filesText(f.size()) + "|峰值=" + h.toString(); }

FzMzDiffParams FzMzDiffParams::zero(std::size_t n) {
  FzMzDiffParams p;
  p.c.assign(n, true);
  return p;
}

FzMzDiffParams FzMzDiffParams::fromMap(const Map& m) {
  FzMzDiffParams p;
  p.c = checks(m);
  p.h = range(m, "h");
  p.fa = files(m, "fa");
  p.fb = files(m, "fb");
  return p;
}

json::object FzMzDiffParams::toMap() const {
  return {{"c", bools(c)}, {"h", h.toMap()}, {"fa", maps(fa)}, {"fb", maps(fb)}};
}

std::string FzMzDiffParams::text() const { return setsText(fa.size(), fb.size()) + " =" + h.toString(); }

MzMaxParams MzMaxParams::zero(std::size_t n) {
  MzMaxParams p;
  // The base factory returns a plain FzMzParams, so only that part of p is assigned and t keeps
  // its initial false. The range must be set afterwards: with n = 5 this line leaves h at 0~5,
  // which the next one replaces with 1~3.
  static_cast<FzMzParams&>(p) = FzMzParams::zero(n);
  p.h = RangeInt::def(1, 3);
  return p;
}

MzMaxParams MzMaxParams::fromMap(const Map& m) {
  MzMaxParams p;
  static_cast<FzMzParams&>(p) = FzMzParams::fromMap(m);
  p.t = readOr(m, "t", asBool, false);
  return p;
}

json::object MzMaxParams::toMap() const {
  // The qualified name bypasses virtual dispatch. A bare toMap() would call this override again
  // without end. "t" is then added to the base's keys.
  auto o = FzMzParams::toMap();
  o["t"] = t;
  return o;
}

std::string MzMaxParams::text() const { return filesText(f.size()) + " | " + maxWord(t, h); }

MzMaxDiffParams MzMaxDiffParams::zero(std::size_t n) {
  MzMaxDiffParams p;
  static_cast<FzMzDiffParams&>(p) = FzMzDiffParams::zero(n);
  return p;
}

MzMaxDiffParams MzMaxDiffParams::fromMap(const Map& m) {
  MzMaxDiffParams p;
  // Fills the base fields first through the base reader, so the defaults for "c", "h", "fa" and
  // "fb" are decided in one place.
  static_cast<FzMzDiffParams&>(p) = FzMzDiffParams::fromMap(m);
  p.t = readOr(m, "t", asBool, false);
  return p;
}

json::object MzMaxDiffParams::toMap() const {
  auto o = FzMzDiffParams::toMap();
  o["t"] = t;
  return o;
}

std::string MzMaxDiffParams::text() const { return setsText(fa.size(), fb.size()) + " | " + maxWord(t, h); }

TdTcParams TdTcParams::zero(std::size_t n) {
  TdTcParams p;
  p.c.assign(n, true);
  p.h = RangeInt::def(0, count(n));
  return p;
}

TdTcParams TdTcParams::fromMap(const Map& m) {
  TdTcParams p;
  // The one key here without a default: a missing or null "t" throws before the other fields are
  // read.
  p.t = need(m, "t", asInt);
  p.c = checks(m);
  p.h = range(m, "h");
  p.fa = files(m, "fa");
  p.fb = files(m, "fb");
  return p;
}

json::object TdTcParams::toMap() const {
  return {{"t", t}, {"c", bools(c)}, {"h", h.toMap()}, {"fa", maps(fa)}, {"fb", maps(fb)}};
}

std::string TdTcParams::text() const { return filesText(fa.size()) + "|峰值=" + h.toString(); }

MtFbParams MtFbParams::zero(std::size_t n) {
  MtFbParams p;
  p.c.assign(n, true);
  return p;
}

MtFbParams MtFbParams::fromMap(const Map& m) {
  MtFbParams p;
  p.c = checks(m);
  p.f = files(m, "f");
  // The tolerance is a ZxError, not the single range that range() reads, so it needs its own call.
  p.e = readOr(m, "e", asRecord<ZxError>, ZxError::zero());
  return p;
}

json::object MtFbParams::toMap() const { return {{"c", bools(c)}, {"f", maps(f)}, {"e", e.toMap()}}; }

std::string MtFbParams::text() const { return filesText(f.size()) + "|容错=" + e.toString(); }

EdGsParams EdGsParams::fromMap(const Map& m) {
  EdGsParams p;
  // Replaces the 1~3 set by the member initialiser in either case, with the stored range or with
  // zero; 1~3 is seen only in a new condition.
  p.r = range(m, "r");
  p.f = files(m, "f");
  return p;
}

json::object EdGsParams::toMap() const { return {{"r", r.toMap()}, {"f", maps(f)}}; }

std::string EdGsParams::text() const { return filesText(f.size()) + " | 二等个数=" + r.toString(); }

}  // namespace tw::ui::filter
