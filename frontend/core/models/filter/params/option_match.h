// The grouped option match ("号码匹配﹝选场次﹞") of the single-match pools
// and the match-bet pool: chosen options per match position and how many
// positions hold one of them.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// Option titles and their values: "v"[j] is the value of the option titled
// "t"[j]. Also the two-zone number match's configuration.
struct HmPpC {
  std::vector<std::string> t;
  Ints v;

  // "v" required; without "t" the values in decimal are the titles.
  static HmPpC fromMap(const Map& m);
  json::object toMap() const;  // "t", "v"
  // The title of an option value, nullptr when no option has it.
  const std::string* titleOf(std::int64_t value) const;
};

// The module configuration: position titles, options, outer and initial
// hit-count ranges.
struct HmPpGroupConfig {
  std::vector<std::string> t;
  HmPpC c;
  RangeInt r;
  RangeInt i;

  // "t" and "c" required; the ranges 0~0 when missing; "s" is not read.
  static HmPpGroupConfig fromMap(const Map& m);
  json::object toMap() const;  // "t", "c", "r", "i"
  std::string toJson() const;
};

struct HmPpGroupParams : ModParams {
  std::vector<std::string> t;  // option titles
  std::vector<Ints> v;         // chosen option values per position
  bool d = false;
  RangeInt r;
  HmPpC options;  // the configuration's options, never written

  // n empty positions, r the configuration's "i"; t its position titles,
  // or "0" … "n-1" when it has none.
  static HmPpGroupParams zero(std::size_t n, const HmPpGroupConfig& config);
  // "v" and "d" required; t from the configuration's option titles, else
  // the stored "t" (then required); without "r" the chosen positions c give
  // c~c, as the service derives it.
  static HmPpGroupParams fromMap(const Map& m, const HmPpGroupConfig& config);
  json::object toMap() const override;  // "t", "v", "d", "r"
  // "保留|1 2,*,0|1~2": each value named by the option that has it, as the
  // editor pairs them (values start above 0 in the match-bet pool).
  std::string text() const override;
};

}  // namespace tw::ui::filter
