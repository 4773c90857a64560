// The filter entry of the five-digit game "p5" (game 5) and the pieces that
// the three-digit tables share with it: the reader of a request's digit
// lists and the big/middle/small grid function.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string>

#include "backend/filter/qxc/dw.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::p5 {

// The code text of a request's "co": a text as it stands; a list of position
// lists of integers as "01 2 3 4 56 " (each position's integers written
// together, a blank after every position). Absent or null: "无效号码";
// another kind, an entry that is not a list or a member that is not an
// integer: the JSON reader's error. The number of positions is left to the
// codec, which refuses a wrong count with its own message.
tw::Result<std::string> GetJsonCode(const boost::json::value* co);

// Rows 0 big (7-9), 1 middle (3-6), 2 small (0-2), one column per count:
// g[0][big] + g[1][middle] + g[2][small]. A number above 9 has no class.
std::int64_t FHitDzx(utils::Numbers b, const qxc::Grid& g);

// The sum of the first four numbers, and of the fourth and fifth.
std::int64_t SumQ4(utils::Numbers b);
std::int64_t SumH2(utils::Numbers b);

class Filter : public utils::IFilter {
 public:
  utils::FCode NewCode() override;
  // The one single or compound of "co".
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override;
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
};

}  // namespace tw::filter::p5
