// The records whose choices are captions of the module configuration:
// zones of one scheme, one shape class per position, and ratio or pattern
// entries.
#pragma once

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::filter {

// A zoning scheme {"t": caption, "i": identifier}.
struct Zone {
  std::string t = "?";
  std::int64_t i = 0;

  static Zone zero() { return {}; }
  static Zone fromMap(const Map& m);  // both required
  json::object toMap() const;         // {"t", "i"}
};

// "s.qj", "hmlx", "emc", "s.em": {"v": chosen zone indexes, "t": captions
// of the scheme's zones, "d", "z": the scheme}; all four required.
struct ZoneParams : ModParams {
  Ints v;
  bool d = false;
  Zone z;
  std::vector<std::string> t;

  static ZoneParams zero() { return {}; }
  static ZoneParams fromMap(const Map& m);
  json::object toMap() const override;  // "v", "t", "d", "z"
  // "保留| 3分区 [000 ~ 332,666 ~ 999]"; an index without a caption shows
  // as the index itself.
  std::string text() const override;
};

// The shape keys' configuration {"v": shape names, "t": position captions}.
struct XtConfig {
  std::vector<std::string> v;
  std::vector<std::string> t;

  static XtConfig fromMap(const Map& m);  // both required
  json::object toMap() const;
};

// "joxt", "xt.012lu", "dxxt": one shape class per position, 0 for any.
struct JoXtParams : ModParams {
  Ints v;
  bool d = false;
  std::vector<std::string> shapeNames;  // from the configuration, never written

  static JoXtParams zero(std::size_t k);
  static JoXtParams fromMap(const Map& m);  // "v" and "d" required
  json::object toMap() const override;      // {"v", "d"}
  // "保留|奇数,*,偶数"; a class without a name shows as its number.
  std::string text() const override;
};

// "jobl", "dxbl", "emzx", "zxpp": accepted entries of a list of ratios or
// patterns.
struct JoBlParams : ModParams {
  std::vector<bool> v;
  bool d = false;
  std::vector<std::string> t;

  static JoBlParams zero(std::size_t k);    // k times true
  static JoBlParams fromMap(const Map& m);  // "v" and "d" required
  json::object toMap() const override;      // "v", "d", "t"
  // Captions of the accepted entries, or "i:(n-1-i)" ratios without
  // captions; an entry beyond the captions shows as its index.
  std::string text() const override;
};

}  // namespace tw::ui::filter
