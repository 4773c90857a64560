// The football methods of the prize-check pages: the match keys of imported
// single-match and match-bet tickets per play, and the prize checks of
// ticket files with the award rule of each game.
#pragma once

#include <boost/json/value.hpp>

#include "libs/fastjsonrpc/ws/jsonrpc.h"

namespace tw::corehub {

// "jc.code.match_id": an array of code-file records -> {play: [keys...]}.
libs::fastjsonrpc::Reply handlerParseMatchId(const boost::json::value* params);
// "dc.code.hit": the prize check with the single-match rule.
libs::fastjsonrpc::Reply handlerDcCodeHit(const boost::json::value* params);
// "code.hit.jc.zq": the prize check with the fixed-odds rule.
libs::fastjsonrpc::Reply handlerJcZqCodeHit(const boost::json::value* params);

}  // namespace tw::corehub
