// The "3d" game (game 1): its filter entry and the rows of the three-digit
// table that read game 1's own draws and omission store. The rows that both
// three-digit games share come from the "p3" table.
#pragma once

namespace tw::filter::f3 {

// Once, at start, after the "p3" table.
void Register();

}  // namespace tw::filter::f3
