// The remark a single-match or mixed code set carries: the matches its
// option slots stand for, in ticket order, with play, pass size, issue and
// SP rows, so that a stored set read back later knows its matches again.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/result.h"

namespace tw::filter::utils::dc {

struct Remark {
  std::vector<std::string> ID;              // "i": match keys in ticket order
  std::int64_t N = 0;                       // "n": matches per bet (the pass's X)
  std::int64_t CoLen = 0;                   // "l": number of matches
  std::string Type;                         // "t": play name
  std::int64_t Issue = 0;                   // "s", left out when 0
  std::map<std::string, std::int64_t> Idx;  // "idx": position of each key, rebuilt from ID
  std::vector<std::vector<double>> SP;      // "sp", left out when empty
  std::string Code;                         // "c", left out when empty

  // Reads "i", "n", "l", "t" and "s" of a request value, then rebuilds Idx;
  // absent keys leave their fields, and the first value of the wrong kind
  // stops the reading before Idx is rebuilt.
  tw::Error Unmarshal(const boost::json::value* v);
  // Idx from ID; a repeated key keeps its last position.
  void UpdateIdx();

  // The JSON form, keys in field order.
  std::string Marshal() const;
  // A stored remark: all eight keys, then Idx rebuilt from ID whatever the
  // stored "idx" said; the first decoding error is returned after that.
  tw::Error Decode(std::string_view bytes);
};

}  // namespace tw::filter::utils::dc
