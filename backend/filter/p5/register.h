// The module table of the five-digit game "p5" (game 5).
#pragma once

namespace tw::filter::p5 {

// The filter entry for game 5, then every row of the table in its order
// (weights of 0 take the rows before them). Once, at start, after the codecs
// and before the seven-position table, which adds the rows game 5 shares.
void Register();

}  // namespace tw::filter::p5
