// The conditions that judge a code by its hits against reference code
// files: position checks, hit rows, files and a tolerance. Their summaries
// carry no keep-or-drop word.
#pragma once

#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/models/filter/records.h"

namespace tw::ui::filter {

// k + 1 inactive rows, ids k down to 0.
std::vector<ZxHitItem> zeroRows(std::size_t k);
// The active rows' texts joined by "|", or "未设置".
std::string activeRowsText(const std::vector<ZxHitItem>& rows);

// Position checks, rows against the files "f" and a pair-of-ranges
// tolerance: {"c", "h", "f", "e"}, every key defaulting when read.
template <class Row>
struct ZxFilesParams : ModParams {
  std::vector<bool> c;
  std::vector<Row> h;
  std::vector<FileCode> f;
  ZxError e;

  json::object toMap() const override;

 protected:
  void read(const Map& m);
};

// "zxlx", "mzfb", "mzfb.fast" and kl8 "mzfb".
struct ZxLxParams : ZxFilesParams<ZxHitItem> {
  static ZxLxParams zero(std::size_t k);
  static ZxLxParams fromMap(const Map& m);
  // "文件=0|命中=2[0~1,0~0]|容错=0~0,0~0".
  std::string text() const override;
};

// "zxzs": read from "c" or "ck" and "h" or "hit"; written as "ck" and "h".
// The service's condition reads its rows from "hit" and its tolerance from
// "err", so the record writes those two as well, with the same values.
struct ZxZsParams : ModParams {
  std::vector<bool> checks;
  std::vector<ZxHitItem> rows;
  std::vector<FileCode> f;
  RangeInt e;

  static ZxZsParams zero(std::size_t k);
  static ZxZsParams fromMap(const Map& m);
  json::object toMap() const override;  // "ck", "h", "f", "e", "hit", "err"
  std::string text() const override;    // "文件=0|未设置|容错=0~0"
};

// Two compared sets A and B with their rows and tolerance:
// {"c", "h", "fa", "fb", "e"}.
template <class Row, class Tolerance = RangeInt>
struct ZxSetsParams : ModParams {
  std::vector<bool> c;
  std::vector<Row> h;
  std::vector<FileCode> fa;
  std::vector<FileCode> fb;
  Tolerance e;

  json::object toMap() const override;

 protected:
  // Every key defaults.
  void read(const Map& m);
};

// "zxzsdb".
struct ZxDiffParams : ZxSetsParams<ZxHitItem> {
  static ZxDiffParams zero(std::size_t k);
  static ZxDiffParams fromMap(const Map& m);
  std::string text() const override;  // "A(0) - B(0)"
};

// "zxzsdb.v2": difference rows between the two sets.
struct ZxZsDiffParams : ZxSetsParams<ZxHitDiffItem> {
  // Three checks, one row of hit level 3.
  static ZxZsDiffParams zero();
  static ZxZsDiffParams fromMap(const Map& m);
  // "A(0) - B(0)|命中=(3:0~0)-(3:0~0)=0~0|容错=0~0".
  std::string text() const override;
};

// "A(2) - B(1)".
std::string setsText(std::size_t a, std::size_t b);

}  // namespace tw::ui::filter
