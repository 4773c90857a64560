// Football conditions on a real value computed from the odds or SP values.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// The SP and odds value keys ("sph", "plh", "sp.avg", editor kind 6).
struct SpHzParams : ModParams {
  RangeDouble v;
  bool d = false;

  static SpHzParams zero() { return {}; }
  static SpHzParams fromMap(const Map& m);  // "v" required
  json::object toMap() const override;      // "v", "d"
  std::string text() const override;        // "保留|0.0~0.0"
};

// "sp.count": how many matches have their SP inside "r".
struct CountRangeParams : ModParams {
  Ints v;
  bool d = false;
  RangeDouble r{1.2, 3.0};

  static CountRangeParams zero() { return {}; }
  static CountRangeParams fromMap(const Map& m);  // r 0.0~0.0 when missing
  json::object toMap() const override;            // "v", "d", "r"
  std::string text() const override;              // "保留|1.01~1.2|0~2,5"
};

}  // namespace tw::ui::filter
