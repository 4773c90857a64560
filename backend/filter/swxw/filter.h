// The filter entry and the module table of "15x5" (game 11).
#pragma once

#include "backend/filter/sfc/entry.h"
#include "backend/filter/utils/swxw/swxw.h"

namespace tw::filter::swxw {

using Filter = sfc::CodeFilter<utils::swxw::code>;

// The entry and the 17 modules of the table, for game 11 only. The codec
// and the shared modules ("hz.g") are registered before.
void Register();

}  // namespace tw::filter::swxw
