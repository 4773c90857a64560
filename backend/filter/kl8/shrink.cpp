#include "backend/filter/kl8/shrink.h"

#include "backend/filter/utils/kl8/shrink.h"
#include "backend/filter/utils/range_read.h"

namespace tw::filter::kl8 {

tw::Error FilterShrink::BeforeExecute(utils::Condition& c) {
  Args = &c;
  num = utils::rangeread::JsonIntOrZero(c.Params, "n");
  if (num < 0) num = 1;
  x = static_cast<std::uint32_t>(utils::rangeread::JsonIntOrZero(c.Params, "rs"));
  return {};
}

tw::Error FilterShrink::ExecuteMulti(utils::FCode& set) {
  set.ToBin();
  utils::kl8::Shrink(set, num, x);
  set.ToDec();
  return {};
}

}  // namespace tw::filter::kl8
