// The filter entry and the module table of the two-zone games. The two games
// share one table layout: the same keys, weights and constructors in the same
// order, differing only in the game, its own conditions and the number
// ranges that the editors offer.
#pragma once

#include <boost/json/fwd.hpp>

#include <memory>
#include <string>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::ssq {

// A two-zone game's filter entry: the request's "co" is one code text, a
// single or a compound as the codec decides; every set is accepted.
template <class Codec>
class ZoneFilter : public utils::IFilter {
 public:
  utils::FCode NewCode() override { return utils::FCode(std::make_shared<Codec>()); }
  tw::Result<utils::FCode> NewFile(const boost::json::value* params) override;
  tw::Error Verify(utils::FCode&, const boost::json::value*) override { return {}; }
};

// The code text of the request's "co" added to the set as one combination.
tw::Error AddJsonCode(utils::FCode& set, const boost::json::value* params);

template <class Codec>
tw::Result<utils::FCode> ZoneFilter<Codec>::NewFile(const boost::json::value* params) {
  utils::FCode set = NewCode();
  if (auto err = AddJsonCode(set, params)) return err;
  return set;
}

// What differs between the two games' tables.
struct TableSpec {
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
void RegisterTable(const TableSpec& t);

// The entry and the table of "ssq" (game 2). The codec and the shared
// modules are registered before.
void Register();

using Filter = ZoneFilter<utils::ssq::code>;

}  // namespace tw::filter::ssq
