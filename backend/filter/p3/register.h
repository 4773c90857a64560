// The module table of the three-digit games. Rows 1-27 serve "p3" (game 4)
// and "3d" (game 1) as one registration each; the rows that read a game's
// own draws or omission store ("kjgl", "yl.*", "sort.hot", "zygs") are
// registered per game, built with that game's identifier.
#pragma once

#include "backend/lot/lot.h"

namespace tw::filter::p3 {

// The filter entry for game 4, the shared rows for games 4 and 1, then the
// rows of game 4. Once, at start, after the seven-position table (whose
// shared rows the weight-0 rows count) and the ball games.
void Register();

// The per-game rows, in the table's order, for game 4 or 1 alone.
void RegisterGameRows(lot::ID game);

}  // namespace tw::filter::p3
