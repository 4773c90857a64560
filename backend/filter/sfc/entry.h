// The filter entry of the games whose request names one code text in "co"
// (the ball games): the text, a single or a compound as the codec decides,
// becomes the one combination of the set; every set is accepted.
#pragma once

#include <boost/json/fwd.hpp>

#include <memory>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::sfc {

// The code text of the request's "co" added to the set as one combination:
// the code value reader's error or the codec's.
tw::Error AddJsonCode(utils::FCode& set, const boost::json::value* params);

template <class Codec>
class CodeFilter : public utils::IFilter {
 public:
  utils::FCode NewCode() override { return utils::FCode(std::make_shared<Codec>()); }
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override {
    utils::FCode set = NewCode();
    if (auto err = AddJsonCode(set, params)) return err;
    return set;
  }
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
  bool VerifiesSet() const override { return false; }
};

}  // namespace tw::filter::sfc
