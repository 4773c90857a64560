// Registration of the filter engine's modules and of every game's codec,
// filter entry and condition table, in the one fixed order that start-up
// uses: weights of 0 take the number of modules registered before, so the
// order decides the module lists.
#pragma once

namespace tw::corehub {

// Once per process; later calls do nothing. A registration mistake ends the
// process (see the filter registry).
void RegisterGames();

}  // namespace tw::corehub
