// The module table of the seven-position game "qxc" (game 10). The table
// also owns rows that other number games share: "hz.g" for kHzGroupGames and
// "zd", "zx", "jhjj" and "hzw" for kDigitGames.
#pragma once

#include <array>

#include "backend/lot/lot.h"

namespace tw::filter::qxc {

// The games offered "hz.g", in the table's order (10, 5, 3, 2, 22, 9, 11).
inline constexpr std::array<lot::ID, 7> kHzGroupGames = {lot::kQxc, lot::kP5,  lot::kDlt, lot::kSsq,
                                                         lot::kKl8, lot::kQlc, lot::k15x5};
// The games offered "zd", "zx", "jhjj" and "hzw" (10, 5, 4, 1).
inline constexpr std::array<lot::ID, 4> kDigitGames = {lot::kQxc, lot::kP5, lot::kP3, lot::k3d};

// The filter entry for game 10, then every row of the table in its order
// (weights of 0 take the rows before them). Once, at start, after the codecs
// and before the ball games' tables.
void Register();

}  // namespace tw::filter::qxc
