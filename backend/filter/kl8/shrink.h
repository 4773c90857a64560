// "znbc" (中N保C): the whole set thinned to a cover whose removed bets each
// share at least pick size - n numbers with a kept bet.
#pragma once

#include <cstdint>

#include "backend/filter/utils/element.h"

namespace tw::filter::kl8 {

class FilterShrink : public utils::FilterVoid {
 public:
  std::int64_t num = 0;  // "n": how many numbers a removed bet may differ by
  std::uint32_t x = 0;   // "rs" modulo 2^32: the shuffle seed, 0 for none

  // Never fails: a missing or bad "n" reads as 0, a negative one as 1.
  tw::Error BeforeExecute(utils::Condition& c) override;
  tw::Error ExecuteMulti(utils::FCode& set) override;
  bool Execute(const utils::ByteBuffer&) const override { return true; }
};

}  // namespace tw::filter::kl8
