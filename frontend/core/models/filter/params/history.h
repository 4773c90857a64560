// "kjgl": how many of a code's numbers a past draw holds, for how many of
// the draws a history query selects.
#pragma once

#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/models/query/query_item.h"

namespace tw::ui::filter {

// The query of a new condition and of a stored one without "q": the most
// recent draws, limit from "t", else 3.
query::QueryItem recentDraws(std::int64_t limit = 3);

// One-zone games (kl8, p5, p3, 3d, 15x5): {"v", "d", "q", "c"}.
struct LsGlParams : ModParams {
  Ints v;
  bool d = false;
  query::QueryItem q = recentDraws();
  RangeInt c;

  static LsGlParams zero() { return {}; }
  // "c" required.
  static LsGlParams fromMap(const Map& m);
  json::object toMap() const override;
  std::string text() const override;  // "保留|最近 3 期、命中、出现 0~0 期"
};

// dlt, ssq and qxc: front and back hit counts apart.
struct DltLsGlParams : ModParams {
  Ints vr;
  Ints vb;
  bool d = false;
  query::QueryItem q = recentDraws();
  RangeInt c;

  static DltLsGlParams zero() { return {}; }
  static DltLsGlParams fromMap(const Map& m);  // "c" required
  json::object toMap() const override;         // "vr", "vb", "d", "q", "c"
  // "保留|最近 3 期、命中(2,3) + (1)、出现 1~2 期".
  std::string text() const override;
};

}  // namespace tw::ui::filter
