// The pools' batch conditions: rows that are whole sub-conditions, and the
// number of rows that may fail.
#pragma once

#include "frontend/core/models/filter/params/reference_hit.h"
#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/models/filter/records.h"

namespace tw::ui::filter {

// "共有 3 个条件".
std::string rowCountText(std::size_t rows);

// One row of "pjmz": pooled reference files and the accepted average hit.
struct PjMzHitItem {
  RangeDoubleTwo r;
  std::vector<FileCode> f;
  bool e = true;

  static PjMzHitItem fromMap(const Map& m);  // "r" and "e" required
  json::object toMap() const;                // "r", "f", "e"
  std::string toJson() const;
};

// One row of "pjmz.diff": average against A minus average against B.
struct PjMzDiffHitItem {
  RangeDoubleTwo r;
  std::vector<FileCode> fa;
  std::vector<FileCode> fb;
  bool e = true;

  static PjMzDiffHitItem fromMap(const Map& m);  // "r" and "e" required
  json::object toMap() const;                    // "r", "fa", "fb", "e"
  std::string toJson() const;
};

// {"h": rows, "e": accepted number of failed rows}; "e" is required.
template <class Row>
struct BatchParams : ModParams {
  std::vector<Row> h;
  RangeInt e;

  static BatchParams zero() { return {}; }
  static BatchParams fromMap(const Map& m) {
    BatchParams p;
    p.h = readOr(m, "h", asRecords<Row>, std::vector<Row>{});
    p.e = need(m, "e", asRecord<RangeInt>);
    return p;
  }
  json::object toMap() const override { return {{"h", maps(h)}, {"e", e.toMap()}}; }
  std::string text() const override { return rowCountText(h.size()); }
};

using PjMzParams = BatchParams<PjMzHitItem>;          // "pjmz"
using PjMzDiffParams = BatchParams<PjMzDiffHitItem>;  // "pjmz.diff"
using MzFbPlParams = BatchParams<ZxLxParams>;         // "mzfb.pl"

}  // namespace tw::ui::filter
