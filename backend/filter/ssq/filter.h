// The filter entry and the module table of the two-zone games. The two games
// share one table layout: the same keys, weights and constructors in the same
// order, differing only in the game, its own conditions and the number
// ranges that the editors offer.
#pragma once

#include <boost/json/fwd.hpp>

#include <memory>
#include <string>
#include <vector>

#include "backend/filter/sfc/entry.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::ssq {

// What differs between the two games' tables.
struct TableDesc {
  lot::ID Game = 0;
  // The game's own conditions: big-number count, zone match, draw history.
  utils::ModuleNew CountBig;
  utils::ModuleNew HmPp;
  utils::ModuleNew KjGl;
  int FrontMax = 0, BackMax = 0;    // largest number of each zone
  int FrontPick = 0, BackPick = 0;  // numbers of each zone in a single
  std::string Tab;      // tab title of the common conditions
  std::string KjGlTab;  // tab title of the draw-history condition
  std::vector<std::string> PlaceTitles;  // "s.dw" rows, one per place
};

// Registers the 18 modules of the table for the game, in table order.
void RegisterTable(const TableDesc& t);

// The entry and the table of "ssq" (game 2). The codec and the shared
// modules are registered before.
void Register();

using Filter = sfc::CodeFilter<utils::ssq::code>;

}  // namespace tw::filter::ssq
