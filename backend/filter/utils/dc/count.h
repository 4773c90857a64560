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

#include "backend/filter/utils/dc/award.h"
#include "backend/filter/utils/dc/pass.h"
#include "backend/filter/utils/jc/code.h"
#include "libs/utils/result.h"

namespace tw::filter::utils::dc {

// SP key ("1", "1-SPF") to its SP values.
using SpMap = std::map<std::string, std::vector<double>, std::less<>>;
// Match key to its match-bet SP record.
using SpItems = std::map<std::string, spider::bjlot::SpItem, std::less<>>;

struct BonusRange {
  std::int64_t Mul = 0;
  double Low = 0;   // the money if every match pays its lowest SP
  double High = 0;  // ... its highest
};

struct Count {
  const PassTable* Pass = &Passes();
  std::int64_t Mul = 1;
  std::string Type;                  // the play field as written
  std::vector<std::string> Code;     // the item texts as written
  std::vector<jc::Pass> PassList;    // in written order
  std::int64_t MaxMul = 99;          // the largest multiple of one split ticket
  BonusFunc Bonus = &dc::Bonus;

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

  // Expansions are refused before they start when they would make more
  // tickets or bets than the engine's split limit (a 64-bit multiple, a long
  // item list and wide options are all possible input).

  // Single-pass tickets without multiple ("PLAY|ITEMS|X*Y|"): every size of
  // the pass's row over all items, once each.
  tw::Result<std::vector<std::string>> SplitPasses() const;
  // SplitPasses with multiples of at most MaxMul (120 by 50: 50, 50, 20),
  // sorted in StringSlice order; a multiple below 1 gives none.
  tw::Result<std::vector<std::string>> Split() const;
  // Single bets (one option per item) with the whole multiple.
  tw::Result<std::vector<std::string>> SplitDs() const;
  // The money range of the ticket from each SP key's lowest and highest
  // value, times the multiple.
  tw::Result<BonusRange> MaxBonus(const SpMap& sp) const;
  // The bonus of one single-bet text from the records of its matches; 0 when
  // the text does not read.
  double OneBonus(std::string_view text, const SpItems& sp) const;

 private:
  tw::Error CheckSize(std::int64_t n, const char* what) const;
};

// One item cut for single-bet expansion.
struct RCode {
  std::string Key;
  std::vector<std::string> Code;
  // "KEY=OPT/OPT"; "无效格式:%s" without "=".
  tw::Error SetString(std::string_view text);
};

// The single bets of a one-pass ticket text, the other fields kept; empty
// when an item does not read.
tw::Result<std::vector<std::string>> Split(std::string_view ticket);

// Shorter texts first, equal lengths by their bytes.
bool StringSliceLess(const std::string& a, const std::string& b);

// The number of option slashes plus one.
std::int64_t OptionCount(std::string_view item);

}  // namespace tw::filter::utils::dc
