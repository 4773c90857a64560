#include "backend/filter/ssq/hmpp.h"

#include "backend/filter/ssq/twozone_impl.h"

namespace tw::filter::ssq {

template struct HmPpParams<SsqZones>;
template class HmPp<SsqZones>;

}  // namespace tw::filter::ssq
