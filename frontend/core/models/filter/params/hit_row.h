// The pools' conditions judged row by row on the distribution of a
// candidate's hit counts against reference files.
#pragma once

#include "frontend/core/models/filter/params/reference_hit.h"
#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/models/filter/records.h"

namespace tw::ui::filter {

// One row of "fzfb": a group of hit counts and the accepted share of the
// reference codes (percent) whose hit count falls in it.
struct HitItem {
  RangeDoubleTwo r;
  std::vector<bool> h = std::vector<bool>(15, false);

  static HitItem zero() { return {}; }
  static HitItem fromMap(const Map& m);  // "r" required, "h" [] when missing
  json::object toMap() const;            // "r", "h"
  std::string toJson() const;
  std::string toString() const;  // "1, 3[0.0~0.0,0.0~0.0]"
};

// "fzfb" (分组分布): rows of hit-count groups against the files.
struct FzFbParams : ZxFilesParams<HitItem> {
  static FzFbParams zero(std::size_t n);
  static FzFbParams fromMap(const Map& m);  // every key defaults
  // "文件=1|场次=0, 1, 2|命中=2, 3[10.0~20.0,5.0~30.0]|容错=0~0,0~0".
  std::string text() const override;
};

// One row of "mzdb": A codes with hit count ha minus B codes with hb.
struct MzDiffHitItem {
  ZxError hit;
  std::int64_t ha = 0;
  std::int64_t hb = 0;
  bool c = false;

  static MzDiffHitItem fromMap(const Map& m);  // all four required
  json::object toMap() const;                  // "hit", "ha", "hb", "c"
  std::string toJson() const;
  std::string toString() const;  // "2 - 3[0~0,0~0]"
};

// "mzdb" (命中对比): the two sets' rows with a pair-of-ranges tolerance.
struct MzDiffParams : ZxSetsParams<MzDiffHitItem, ZxError> {
  // n checks; n + 1 inactive rows for the hit counts n down to 0.
  static MzDiffParams zero(std::size_t n);
  static MzDiffParams fromMap(const Map& m);  // every key defaults
  std::string text() const override;          // "A(1) - B(2)"
};

}  // namespace tw::ui::filter
