// Published results of the single-match pools and the match bet as the
// front end sends them for a prize check, and the match bet's per-match SP
// record of the odds cache.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::spider::bjlot {

// One play's result of one match.
struct Result {
  std::string Win;     // "v": the winning option; "*" when every option counts as won
  double SP = 1;       // "s": the SP paid for it; 1 when absent
  std::int64_t Lose = 0;  // "l", left out when 0; carried, not read by the check

  // An object with optional "v" (text) and "s" (number).
  tw::Error Unmarshal(const boost::json::value* v);
  void WriteJSON(json::Writer& w) const;
};

// The SP lists of one match-bet match, each left out of the JSON form when
// empty.
struct SpItem {
  std::vector<double> Spf, Cbf, Jqs, Sxp, Bqc, SF, Rsp;

  // Reads the lists of an object; members that are no list of numbers are
  // refused with the member's name.
  tw::Error Unmarshal(const boost::json::value* v);
  void WriteJSON(json::Writer& w) const;
};

}  // namespace tw::spider::bjlot
