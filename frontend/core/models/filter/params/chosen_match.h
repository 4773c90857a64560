// The 14-match pool's conditions over a chosen subset of matches ("﹝选场次﹞"),
// chosen in match order ("t" 0, "场序") or odds order (any other "t", "赔序").
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// "场序" for 0, else "赔序".
std::string orderWord(std::int64_t t);

// The odds-position keys and editor kind 9: {"v", "d", "r", "t"}.
struct PxFzParams : ModParams {
  Ints v{1, 2, 3};
  bool d = false;
  RangeInt r{1, 3};
  std::int64_t t = 0;

  static PxFzParams zero() { return {}; }
  static PxFzParams fromMap(const Map& m);  // v [], r 1~1, t 0 when missing
  json::object toMap() const override;
  std::string text() const override;  // "保留|1~3|场序[1~3]"
};

// "jbpx": the fields and summary of PxFzParams, odds order by default; a
// stored object without "t" still reads as match order.
struct JbPxParams : PxFzParams {
  JbPxParams() { t = 1; }

  static JbPxParams zero() { return {}; }
  static JbPxParams fromMap(const Map& m);
};

// "plh.g", "plj.g" and editor kind 10: a real range of the odds.
struct PlFzParams : ModParams {
  Ints v{1, 2, 3};
  bool d = false;
  RangeDouble r{1, 6};
  std::int64_t t = 0;

  static PlFzParams zero() { return {}; }
  static PlFzParams fromMap(const Map& m);  // r 1.0~1.0 when missing
  json::object toMap() const override;
  std::string text() const override;  // "保留|1.0~6.0|场序[1~3]"
};

// "lp.g", "ls.g", "lf.g": accepted run lengths "h".
struct PxFzInParams : ModParams {
  Ints v{1, 2, 3};
  bool d = false;
  Ints h{0, 1, 2};
  std::int64_t t = 0;

  static PxFzInParams zero() { return {}; }
  static PxFzInParams fromMap(const Map& m);  // a missing or null "h" is 0, 1, 2
  json::object toMap() const override;        // "v", "d", "h", "t"
  std::string text() const override;          // "保留|0~2|场序[1~3]"
};

// "pl.v": how many chosen matches "c" have odds inside "r".
struct PlValueParams : ModParams {
  Ints c{1, 2, 3};
  bool d = false;
  RangeInt n{1, 3};
  RangeDouble r{0, 3};
  std::int64_t t = 0;

  static PlValueParams zero() { return {}; }
  static PlValueParams fromMap(const Map& m);  // c [], n 1~1, r 0.0~3.0
  json::object toMap() const override;         // "c", "d", "n", "r", "t"
  std::string text() const override;           // "保留[1,2,3|场序|0.0~3.0|1~3]"
};

}  // namespace tw::ui::filter
