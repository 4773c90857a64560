#include "backend/filter/ssq/kjgl.h"

#include "backend/filter/ssq/twozone_impl.h"

namespace tw::filter::ssq {

template struct KjGlParams<SsqZones>;
template class KjGl<SsqZones>;

}  // namespace tw::filter::ssq
