// "hmpp" and "lhjj": how many of the chosen numbers a code holds.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// One set of numbers: kl8 "hmpp", the match-bet "hmpp.*" plays, "lhjj".
struct HmPpParams : ModParams {
  Ints v;                      // accepted hit counts
  bool d = false;
  Ints c;                      // chosen numbers
  std::vector<std::string> t;  // their captions

  static HmPpParams zero() { return {}; }
  static HmPpParams fromMap(const Map& m);  // every key defaults
  json::object toMap() const override;      // "v", "t", "d", "c"
  // "保留|1,5,9|2,3": captions, or the numbers without captions.
  std::string text() const override;
};

// A pair of zone lists {"r": front, "b": back}; both required.
struct HmPpV {
  Ints r;
  Ints b;

  static HmPpV zero() { return {}; }
  static HmPpV fromMap(const Map& m);
  json::object toMap() const;
  std::string toString() const;  // "1,2,3+5"
};

// "hmpp" of dlt and ssq.
struct HmPpDltParams : ModParams {
  HmPpV v;  // accepted hit counts per zone
  bool d = false;
  HmPpV c;  // chosen numbers per zone

  static HmPpDltParams zero() { return {}; }
  static HmPpDltParams fromMap(const Map& m);
  json::object toMap() const override;  // "v", "d", "c"
  std::string text() const override;    // "保留|1,2,3+5|1,2+0"
};

}  // namespace tw::ui::filter
