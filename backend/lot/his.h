// History handles: one open history per game in a process-wide registry,
// the detail record of a draw and the history query with its two request
// forms (a JSON object and URL query arguments).
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/db/db.h"
#include "backend/lot/lot.h"
#include "libs/fs/server.h"
#include "libs/utils/json/json.h"
#include "libs/utils/msgpack/msgpack.h"
#include "libs/utils/result.h"

namespace tw::lot {

// A prize level with a whole-number prize.
struct QKjLevel {
  std::int64_t Count = 0;  // winning bets
  std::int64_t Bonus = 0;  // prize per bet
  std::string Name;
};

// A prize level with a fractional prize.
struct QKjLevelv2 {
  std::int64_t Count = 0;
  double Bonus = 0;
  std::string Name;
};

// The details of one draw; a history row's value holds it in MessagePack.
struct Qkj {
  std::string Code;
  db::Time Date;
  std::int64_t Issue = 0;
  std::vector<QKjLevel> Level;
  std::vector<QKjLevelv2> LevelV2;
  std::int64_t Balance = 0;  // prize pool carried over
  std::int64_t Sale = 0;
  std::int64_t SaleR9 = 0;  // any-9 pool sales of the same issue
  std::string Url;          // source address, never written out

  // {"c","d","i","l","k","b","s","sr"}; "l", "k" left out when empty, the
  // numbers when 0.
  void WriteJSON(json::Writer& w) const;
  std::string JSON() const;
  // The MessagePack map: "c", "d" (timestamp), "i", "l", "k", then "b", "s"
  // and "sr" unless 0.
  void Encode(libs::msgpack::Encoder& enc) const;
  std::string Msgpack() const;
  // Reads the MessagePack map; unknown keys are passed over.
  tw::Error Decode(std::string_view bytes);
  // A new draw row: Date, Issue, Code and the MessagePack form as Value.
  tw::Result<db::Item> DbItem() const;
};

// A history query.
struct QueryArgs {
  std::int64_t By = 0;  // kind 0 to 10
  std::int64_t Limit = 30;
  std::int64_t Offset = 0;
  std::int64_t IssueMin = 0;  // kind 1
  std::int64_t IssueMax = 0;
  db::Time DateMin;  // kind 2
  db::Time DateMax;
  bool Desc = true;
  std::string Week;  // kind 3: weekday digits (0 Sunday) each followed by ","
  std::int64_t Year = 0;                // kinds 4 and 10
  std::int64_t SameIssue = 0;           // kind 5
  std::vector<std::int64_t> SameWei;    // kind 6
  std::vector<std::int64_t> Month;      // kinds 7 and 10
  std::vector<std::int64_t> Day;        // kind 8
  std::int64_t SameMonth = 0;           // kind 9
  std::int64_t SameDay = 0;

  // Fills the query from a JSON object; nullptr (no "q") fails with "无效查询参数".
  tw::Error Value(const boost::json::value* v);
  // Fills the query from the request's URL query arguments.
  tw::Error Ctx(const libs::fs::Request& req);
  // The caption ("近30期", "同月1,2", ...).
  std::string String() const;
};

// A game's history handle. The function DB (the file-name stem) hides the
// class name, so code outside names it Handle (or "class DB").
class DB {
 public:
  // Opens the store of the identifier's files and keeps its draw configuration.
  tw::Error Open(ID id);

  tw::Error Close();
  std::int64_t Since();
  std::int64_t SinceByIssue(std::int64_t issue);
  tw::Result<std::vector<db::Item>> Query(std::int64_t limit, std::int64_t offset, bool desc);
  tw::Result<std::vector<db::Item>> QueryByIssue(std::int64_t min, std::int64_t max, std::int64_t limit,
                                                 std::int64_t offset, bool desc);
  tw::Result<std::vector<db::Item>> QueryByDate(const db::Time& from, const db::Time& to, bool desc);
  tw::Result<std::vector<db::Item>> QueryByWeek(const std::string& week, std::int64_t limit, std::int64_t offset,
                                                bool desc);
  tw::Result<std::vector<db::Item>> QueryTop(std::int64_t n, std::int64_t before);
  tw::Result<db::Item> One(std::int64_t issue);
  tw::Error Add(const std::vector<db::Item>& items);

  // Runs the query.
  tw::Result<std::vector<db::Item>> ByArgs(const QueryArgs& q);
  // The detail record of the issue; the row's issue, date and code fill in
  // when the stored details carry no issue.
  tw::Result<Qkj> Details(std::int64_t issue);
  // Adds the records (newest first) up to the first one already stored with
  // the same code, all in one write.
  tw::Error UpdateNew(const std::vector<Qkj>& records);

  // The game's history store; every other store operation goes through it.
  std::unique_ptr<db::DB> Store;
  // The draw configuration; nothing for games without a draw time.
  std::optional<Config> CFG;
};

using Handle = class DB;

// The handles of all games. A game's files open on its first Get and stay
// open; 17 and 18 are served by 6.
class HisDB {
 public:
  HisDB() = default;
  HisDB(const HisDB&) = delete;
  HisDB& operator=(const HisDB&) = delete;
  ~HisDB();

  // The open handle of the game. Identifiers outside the game table are
  // refused; a handle whose opening failed is not kept, so the next Get
  // tries again.
  tw::Result<Handle*> Get(ID id);
  // Get of each identifier in order, up to the first failure.
  tw::Error Load(const std::vector<ID>& ids);

 private:
  std::mutex mu_;
  std::unique_ptr<std::map<ID, std::unique_ptr<Handle>>> m_;
};

// The process-wide registry.
HisDB& Registry();

// Lets Get open the history of the development builds' toy game too (its
// end-to-end tests chart a history written beforehand); the shipped service
// never calls it.
void AllowTestHistory(ID id);

// One side-store value of a game: an error when the game's history cannot be
// had, nothing when the key is not stored.
tw::Result<std::optional<std::string>> ReadSideStore(HisDB& reg, ID id, std::string_view key);

}  // namespace tw::lot
