/*
 * Compiles the two-zone draw-history condition for DltZones once, backing the header's extern
 * declarations.
 */
#include "backend/filter/dlt/kjgl.h"

#include "backend/filter/ssq/twozone_impl.h"

template struct tw::filter::ssq::KjGlParams<tw::filter::dlt::DltZones>;
template class tw::filter::ssq::KjGl<tw::filter::dlt::DltZones>;
