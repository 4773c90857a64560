// The ticket arithmetic of the single-match pools and the match bet: one
// ticket line read with its list of pass types, its bet count, its split
// into single-pass tickets and single bets, and its bonus range. Callers
// set the game's table, largest multiple and bonus, then call SetCode for
// every line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/dc/pass.h"
#include "backend/filter/utils/jc/code.h"
#include "libs/utils/result.h"

namespace tw::filter::utils::dc {

// The bonus of one 2-unit bet from the product of its SPs.
using BonusFunc = double (*)(double);

struct Count {
  const PassTable* Pass = &Passes();
  std::int64_t Mul = 1;
  std::string Type;                  // the play field as written
  std::vector<std::string> Code;     // the item texts as written
  std::vector<jc::Pass> PassList;    // in written order
  std::int64_t MaxMul = 99;          // the largest multiple of one split ticket
  BonusFunc Bonus = nullptr;

  // "PLAY|ITEMS|PASS[,PASS...][|MUL]". Fewer than three fields, a multiple
  // that is no integer and a pass that does not read fail; so does an item
  // of a mixed ticket that names no known play of its own ("无效玩法: %s"):
  // every bet of a mixed ticket takes one play per match.
  tw::Error SetCode(std::string_view text);

  // The bets of the ticket, the multiple not counted (clamped at kMaxBets).
  std::int64_t BetCount() const;
  // BetCount of a mixed ticket: a match's options are those of all its plays.
  std::int64_t CountHH() const;
  // Every item's match key, repeats kept.
  std::vector<std::string> GetMatchIDs() const;

  bool Mixed() const { return Type == "ZHH"; }
};

// The number of option slashes plus one.
std::int64_t OptionCount(std::string_view item);

}  // namespace tw::filter::utils::dc
