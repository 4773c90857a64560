// The pools' conditions that compare a candidate with the codes of
// reference files on the chosen positions ("c").
#pragma once

#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/models/filter/records.h"

namespace tw::ui::filter {

// "fzmz": the peak hit count against the files "f".
struct FzMzParams : ModParams {
  std::vector<bool> c;
  RangeInt h;
  std::vector<FileCode> f;

  static FzMzParams zero(std::size_t n);    // n checks, h 0~n
  static FzMzParams fromMap(const Map& m);  // every key defaults
  json::object toMap() const override;      // "c", "h", "f"
  std::string text() const override;        // "文件=0|峰值=0~14"
};

// "fzmz.diff": peak against A minus peak against B.
struct FzMzDiffParams : ModParams {
  std::vector<bool> c;
  RangeInt h;
  std::vector<FileCode> fa;
  std::vector<FileCode> fb;

  static FzMzDiffParams zero(std::size_t n);
  static FzMzDiffParams fromMap(const Map& m);
  json::object toMap() const override;  // "c", "h", "fa", "fb"
  std::string text() const override;    // "A(2) - B(1) =0~1"
};

// "mzfb.max": the largest hit count, or with "t" the codes that reach it;
// the fields of "fzmz" and "t".
struct MzMaxParams : FzMzParams {
  bool t = false;

  static MzMaxParams zero(std::size_t n);  // h 1~3
  static MzMaxParams fromMap(const Map& m);
  json::object toMap() const override;  // "c", "h", "f", "t"
  std::string text() const override;    // "文件=1 | 命中范围=1~3"
};

// "mzfb.max.diff": the same figure against A minus against B; the fields
// of "fzmz.diff" and "t".
struct MzMaxDiffParams : FzMzDiffParams {
  bool t = false;

  static MzMaxDiffParams zero(std::size_t n);  // h 0~0
  static MzMaxDiffParams fromMap(const Map& m);
  json::object toMap() const override;  // "c", "h", "fa", "fb", "t"
  std::string text() const override;    // "A(0) - B(0) | 命中范围=0~0"
};

// "tdtc": positions where both codes of a pair agree (0), disagree (1) or
// either (2) with the candidate.
struct TdTcParams : ModParams {
  std::int64_t t = 0;
  std::vector<bool> c;
  RangeInt h;
  std::vector<FileCode> fa;
  std::vector<FileCode> fb;

  static TdTcParams zero(std::size_t n);  // h 0~n
  static TdTcParams fromMap(const Map& m);  // "t" required
  json::object toMap() const override;      // "t", "c", "h", "fa", "fb"
  std::string text() const override;        // "文件=0|峰值=0~0"
};

// "mtfb": media files with their own rows, and the tolerance.
struct MtFbParams : ModParams {
  std::vector<bool> c;
  std::vector<FileCode> f;
  ZxError e;

  static MtFbParams zero(std::size_t n);
  static MtFbParams fromMap(const Map& m);
  json::object toMap() const override;  // "c", "f", "e"
  std::string text() const override;    // "文件=1|容错=0~0,0~0"
};

// "edgs": the second-prize count against the files.
struct EdGsParams : ModParams {
  RangeInt r{1, 3};
  std::vector<FileCode> f;

  static EdGsParams zero() { return {}; }
  static EdGsParams fromMap(const Map& m);  // r 0~0 when missing
  json::object toMap() const override;      // "r", "f"
  std::string text() const override;        // "文件=0 | 二等个数=1~3"
};

}  // namespace tw::ui::filter
