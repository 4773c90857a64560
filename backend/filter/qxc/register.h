// The kit's modules that the seven-position game's table owns for other
// games as well.
#pragma once

#include <array>

#include "backend/lot/lot.h"

namespace tw::filter::qxc {

// The games offered "hz.g", in the table's order (10, 5, 3, 2, 22, 9, 11),
// of those whose rules exist so far.
inline constexpr std::array<lot::ID, 4> kHzGroupGames = {lot::kDlt, lot::kSsq, lot::kQlc, lot::k15x5};

// Registers "hz.g" for kHzGroupGames. Once, at start.
void RegisterShared();

}  // namespace tw::filter::qxc
