// The code value of a filter request ("co") as the one code text a game's
// codec parses: either one text, or a list of per-position or per-match texts
// joined by ",". The ball games and the football pools read "co" this way.
#pragma once

#include <boost/json/fwd.hpp>

#include <string>

#include "libs/utils/result.h"

namespace tw::filter::sfc {

// The text of "co" (nullptr when absent): a string as it stands; a list as
// its items joined by ",", "#" for an item that is not a string; absent or
// null fails with "无效号码参数", any other kind with the JSON reader's type
// error.
tw::Result<std::string> GetJsonCode(const boost::json::value* co);

}  // namespace tw::filter::sfc
