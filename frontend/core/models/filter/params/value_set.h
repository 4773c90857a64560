// The records of the plainest conditions, picked by the module's row kind:
// a set of accepted values (kind 2), one accepted range (kind 5) and a grid
// of accepted values per position (kinds 3 and 4).
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// Kind 2, also the registry's fallback: {"v": values, "d"}.
struct HzParams : ModParams {
  Ints v;
  bool d = false;

  static HzParams zero() { return {}; }
  static HzParams fromMap(const Map& m);  // both keys default
  json::object toMap() const override;
  std::string text() const override;  // "删除|3~5,9"
};

// Kind 5: {"v": range, "d"}; "v" is required.
struct IntRangeParams : ModParams {
  RangeInt v;
  bool d = false;

  static IntRangeParams zero() { return {}; }
  static IntRangeParams fromMap(const Map& m);
  json::object toMap() const override;
  std::string text() const override;  // "保留|0~0"
};

// Kinds 3 and 4: {"v": one list per entry, "d", "r": matching entries}.
struct DwParams : ModParams {
  std::vector<Ints> v;
  bool d = false;
  RangeInt r;

  // k empty entries, r k~k.
  static DwParams zero(std::size_t k);
  // "v" and "d" required; without "r" the number of non-empty entries m
  // gives m~m, as the service derives it.
  static DwParams fromMap(const Map& m);
  json::object toMap() const override;
  std::string text() const override;  // "保留|1 2,*,5|2~2"
};

}  // namespace tw::ui::filter
