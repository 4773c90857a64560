// The filter entry of the seven-position game "qxc" (game 10): the request's
// "co" becomes the one combination of the set.
#pragma once

#include <boost/json/fwd.hpp>

#include <string>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// The code text of a request's "co": a text as it stands; a list of at least
// seven lists of integers as "12 3 4 5 6 7+0 14" (positions 1-6 written
// together, the seventh blank-separated). Absent, null or fewer than seven
// entries: "无效号码参数"; another kind, an entry that is not a list or a
// number that is not an integer: the JSON reader's error.
tw::Result<std::string> GetJsonCode(const boost::json::value* co);

// A reader of a request's "co" into one code text.
using CodeReader = tw::Result<std::string> (*)(const boost::json::value* co);
// The set with the one combination of the request's "co" as the reader
// writes it; the reader's or the codec's error.
tw::Result<utils::FCode> ReadCode(utils::FCode set, const boost::json::value* params, CodeReader read);

class Filter : public utils::IFilter {
 public:
  utils::FCode NewCode() override;
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override;
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
  bool VerifiesSet() const override { return false; }
};

}  // namespace tw::filter::qxc
