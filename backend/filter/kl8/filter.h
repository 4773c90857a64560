// The filter entry and the module table of "kl8" (game 22). The request's
// code text becomes the one combination of the set, normally a compound such
// as '10|' and 12 to 80 numbers, and its bet count C(numbers, pick size) must
// stay below a cap that grows with the machine's available memory.
#pragma once

#include <boost/json/fwd.hpp>
#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::kl8 {

// The bet cap for availableBytes of free memory (negative: unknown).
std::int64_t BetCap(std::int64_t availableBytes);
// "请减少选号个数，最大支持过滤总注数为%s" (the cap with thousands separators)
// unless bets is strictly below the cap.
tw::Error CheckBets(const boost::multiprecision::cpp_int& bets, std::int64_t cap);

class Filter : public utils::IFilter {
 public:
  utils::FCode NewCode() override { return utils::kl8::NewFCode(); }
  // The code value reader's or the codec's error, or "请减少选号个数，最大支持
  // 过滤总注数为%s" when the bets reach the cap.
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override;
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
};

// The entry and the modules of the table, for game 22 only. The codec and
// the shared modules ("hz.g") are registered before.
void Register();

}  // namespace tw::filter::kl8
