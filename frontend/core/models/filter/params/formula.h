// "zygs": a free formula whose value must lie in a real range.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

struct JsParams : ModParams {
  std::string c = "Sum(...C())";
  bool d = false;
  RangeDouble r;

  static JsParams zero() { return {}; }
  // "d" required; a missing "c" is the empty expression, which the service
  // refuses with "公式为空".
  static JsParams fromMap(const Map& m);
  json::object toMap() const override;  // "c", "d", "r" (reals)
  std::string text() const override;    // "保留|0.0~0.0|Sum(...C())"
};

}  // namespace tw::ui::filter
