// "hz.g": the sum of the numbers at chosen positions lies in a range.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

struct HzFzParams : ModParams {
  Ints v{1, 2, 3};  // positions
  bool d = false;
  RangeInt r{3, 18};

  static HzFzParams zero() { return {}; }
  // A missing "v" is empty and a missing "r" 1~9 (not the new condition's
  // 3~18).
  static HzFzParams fromMap(const Map& m);
  json::object toMap() const override;  // "v", "d", "r"
  std::string text() const override;    // "保留|3~18[1,2,3]"
};

}  // namespace tw::ui::filter
