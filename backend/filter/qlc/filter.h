// The filter entry and the module table of "qlc" (game 9).
#pragma once

#include "backend/filter/sfc/entry.h"
#include "backend/filter/utils/qlc/qlc.h"

namespace tw::filter::qlc {

using Filter = sfc::CodeFilter<utils::qlc::code>;

// The entry and the 17 modules of the table, for game 9 only. The codec and
// the shared modules ("hz.g") are registered before.
void Register();

}  // namespace tw::filter::qlc
