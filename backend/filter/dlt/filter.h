// The filter entry and the module table of "dlt" (game 3): the two-zone
// table with this game's conditions and number ranges.
#pragma once

#include "backend/filter/ssq/filter.h"
#include "backend/filter/utils/dlt/dlt.h"

namespace tw::filter::dlt {

using Filter = sfc::CodeFilter<utils::dlt::code>;

// The entry and the table of the game. The codec and the shared modules are
// registered before.
void Register();

}  // namespace tw::filter::dlt
