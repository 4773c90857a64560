// The filter entry of the three-digit games: the request's "co" (read as the
// five-digit game reads it) becomes the one combination of the set. One type
// serves "p3" (game 4) and "3d" (game 1).
#pragma once

#include <boost/json/fwd.hpp>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::p3 {

class Filter : public utils::IFilter {
 public:
  utils::FCode NewCode() override;
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override;
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
};

}  // namespace tw::filter::p3
