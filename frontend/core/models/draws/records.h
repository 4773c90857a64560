// The draw records of the history and latest-draw pages: a draw row, its
// summary, the latest draw of a game, the details of one issue and the
// single-match result counts, as the service answers them.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/core/models/query/query_item.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::draws {

namespace json = boost::json;
using query::LocalDateTime;

// A draw date-time text: ISO 8601 without a zone is held as it stands; with
// "Z" or "+08:00" it is turned into UTC. Raises FormatError otherwise.
LocalDateTime parseDrawTime(std::string_view text);
// "周一" … "周日" for ISO weekday 1 to 7, "-" for any other value.
std::string weekdayName(int isoWeekday);
// The ISO weekday (1 Monday … 7 Sunday) of a calendar date.
int isoWeekday(int year, int month, int day);
// "03-15(周五)": the date as held, no conversion to local time.
std::string drawDateText(const LocalDateTime& d);
// "03-15 周五": the issue tile's form of the same date.
std::string issueTileDate(const LocalDateTime& d);

// One draw of a history list.
struct HisCode {
  std::int64_t i = 0;
  LocalDateTime d{2021, 1, 1};
  std::string c;

  // "i" required integer; no "d" is 2021-01-01; no "c" the empty text.
  static HisCode fromMap(const json::object& m);
  json::object toMap() const;  // {"i", "d", "c"}
  std::string toJson() const;
};

// A list of draw rows; null reads as no rows. Raises on a bad row.
std::vector<HisCode> hisCodes(const json::value& v);

// What a draw panel or history row shows of one draw.
struct LotInfo {
  utils::ID id = utils::ID::IdEmpty;
  std::int64_t issue = 0;
  std::string date;  // drawDateText
  std::string code;
};

// The latest draw of one game, as fc.last answers it.
struct LastCode {
  utils::ID i = utils::ID::IdEmpty;
  HisCode v;

  static LastCode fromMap(const json::object& m);  // both keys required
  LotInfo toInfo() const;
};
std::vector<LastCode> lastCodes(const json::value& v);

// One prize level: winning bets, prize per bet, name.
struct LevelElement {
  std::int64_t c = 0;
  double b = 0;
  std::string n;

  static LevelElement fromMap(const json::object& m);
  json::object toMap() const;
};

// The details of one issue: prize levels, sales and jackpot (-1: not given).
struct CodeDetails {
  std::string c;
  std::int64_t i = 0;
  LocalDateTime d;
  std::vector<LevelElement> l;
  std::int64_t s = -1;
  std::int64_t b = -1;

  // Levels from "l", else from "k", else none.
  static CodeDetails fromMap(const json::object& m);
  LotInfo toInfo(utils::ID game) const;
};

// An issue number with its date.
struct Issue {
  std::int64_t i = 0;
  LocalDateTime d;

  static Issue fromMap(const json::object& m);  // both keys required
  json::object toMap() const;
  std::string toJson() const;
};

// How many matches of the current single-match issue have a result.
struct DcResult {
  std::int64_t opened = 0, win = 0, draw = 0, loss = 0;

  static DcResult fromMap(const json::object& m);  // all four required
  json::object toMap() const;
  std::string toJson() const;
};

struct DcResultStats {
  Issue issue;
  DcResult result;

  static DcResultStats fromMap(const json::object& m);
  json::object toMap() const;
  std::string toJson() const;
};

// The amount in Chinese units with separators ("1.23 千") and its exact
// figure for the tooltip ("1,234"; prizes with two decimals: "12.50").
std::string unitText(double v);
std::string exactCount(std::int64_t v);
std::string exactPrize(double v);

}  // namespace tw::ui::draws
