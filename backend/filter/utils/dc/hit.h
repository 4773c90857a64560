// The prize check of ticket files of the single-match pools and the match
// bet: every ticket is expanded into its single bets, exactly the bets its
// bet count counts, each bet judged against the published results and
// valued with the game's award rule.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/filter/utils/dc/award.h"
#include "backend/spider/bjlot/result.h"
#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::filter::utils::dc {

// Result key ("SPF_171121002") to its record.
using Results = std::map<std::string, spider::bjlot::Result, std::less<>>;

// A prize-check request: {"file": code-file record, "result": {key: record}}.
struct HitParams {
  std::vector<std::string> Lines;
  Results Result;

  // Absent or null reads as nothing. A bad "file" fails with
  // "号码解析异常: %v", a bad "result" with "开奖信息解析异常: %v".
  tw::Error Unmarshal(const boost::json::value* v);
};

// One single bet of a ticket.
struct Detail {
  std::string Type;  // "type": the bet's play name
  std::string Pass;  // "pass": "X*Y"
  std::string Code;  // "code": the bet as a ticket text
  std::int64_t Mul = 0;
  double Award = 0;
  std::string SP;    // "sp": the formula text; empty for a losing bet
  // The bet's items in its text's order, as a range of its ticket's item
  // list; not written.
  std::uint32_t First = 0, Count = 0;

  void WriteJSON(json::Writer& w) const;
};

// One match option of a ticket as bets take it: the result it is judged by.
struct BetItem {
  std::string Key;     // "SPF_1": the play, "_" and the match key
  std::string Option;  // the option chosen
};

// One ticket line.
struct Result {
  std::int64_t BetCount = 0;  // every bet with its multiple
  std::int64_t WinCount = 0;  // every winning bet with its multiple
  std::string Code;           // the ticket line
  double Award = 0;
  std::vector<Detail> List;
  std::vector<BetItem> Items;          // every option of the ticket, not written
  std::vector<std::uint32_t> BetItems;  // the details' item ranges, not written

  // The ticket's single bets with multiples of at most 99 (120 gives 99 and
  // 21 per bet); refused above limit bets (negative: the engine's split
  // limit).
  tw::Error Split(const AwardFunc& rule, std::int64_t limit = -1);
  // Judges and values the bets; "奖号信息无效: %s" for a match without a
  // result. Bets are ordered by award, highest first.
  tw::Error Calc(const Results& results, const AwardFunc& rule);

  void WriteJSON(json::Writer& w) const;
};

// The answer of a check.
struct ResultList {
  std::vector<Result> List;
  std::int64_t BetCount = 0;
  std::int64_t WinCount = 0;
  double Award = 0;

  // {"list", "bet_count", "win_count", "award"}
  void WriteJSON(json::Writer& w) const;
};

// Checks every line; the first failing line ends the check with its error.
// Tickets come ordered by award, then bet count, highest first.
tw::Result<ResultList> Hit(const HitParams& params, const AwardFunc& rule);

}  // namespace tw::filter::utils::dc
