/*
 * Compiles the two-zone number match for DltZones once, backing the header's extern declarations.
 */
#include "backend/filter/dlt/hmpp.h"

#include "backend/filter/ssq/twozone_impl.h"

template struct tw::filter::ssq::HmPpParams<tw::filter::dlt::DltZones>;
template class tw::filter::ssq::HmPp<tw::filter::dlt::DltZones>;
