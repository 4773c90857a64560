// The chart catalogue of one game (`Utils`): the game's codec and size
// constants, the four registries of named chart items (line values,
// trend-table rows, omission items, omission lines) with their headers and
// helps, and the game's chart menus. A game's catalogue is built by its chart
// set the first time a chart route asks for it, then read without a lock for
// the life of the process. Games without a chart set get the default
// catalogue.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/json/value.hpp>

#include "backend/filter/chart/table.h"
#include "backend/filter/help/help.h"
#include "backend/filter/omit/omit.h"
#include "backend/filter/utils/codec.h"
#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::filter::chart {

using Numbers = std::span<const std::uint8_t>;

// The context of a row builder: the draw being laid out and every draw of
// the table, oldest first (History[Code.Index] is that draw).
struct Params {
  chart::Code Code;
  const std::vector<chart::Code>* History = nullptr;
  // Where the draw before a table's first draw is read; the process-wide
  // registry when not set.
  lot::HisDB* DB = nullptr;
  // The draw before the first one, per game, read once per table: nothing
  // inside when the history gave none.
  mutable std::map<lot::ID, std::optional<std::vector<std::uint8_t>>> previous;

  // The entry before the current draw, or nothing for the first draw.
  const chart::Code* Before() const;
};

// A line value of one draw.
using Func = std::function<tw::Result<double>(std::int64_t issue, const utils::ByteBuffer& code)>;
// One trend-table row of one column.
using RowFunc = std::function<FtRow(Numbers numbers, const Params& params)>;
// The current omission of every key of an omission item at an issue.
using OmitFunc = std::function<tw::Result<std::vector<std::uint32_t>>(std::int64_t issue)>;
// An integer value of a draw's numbers.
using IntFunc = std::function<std::int64_t(Numbers numbers)>;

// A menu item: {"k","h","c","w"}; "h" null without help, "c" (raw JSON given
// by the chart set) left out when empty.
struct Item {
  std::string Key;
  std::optional<help::Description> Help;
  std::string Config;
  std::int64_t Widget = 0;

  boost::json::value ToJSON() const;
};

// A menu group {"n","l","t"}; Type is the chart type of its items (0 line,
// 1 bar, 2 scatter, 3 trend table, 4 omission, 5 omission line, 6 omission sets).
struct Group {
  std::string Name;
  std::vector<Item> List;
  std::int64_t Type = 0;

  boost::json::value ToJSON() const;
};

struct Sizes {
  std::int64_t One = 0;  // size of the first number zone
  std::int64_t Two = 0;  // size of the second zone
  std::int64_t Hz = 0;   // largest sum (above the real one for some games: never size a row from it)
  std::uint8_t Big = 0;  // smallest "big" number
};

class Utils {
 public:
  std::unordered_map<std::string, std::optional<help::ChartItem>> OmitItemConfig;
  std::unordered_map<std::string, help::ChartItem> ChartItemConfig;
  std::unordered_map<std::string, std::optional<help::Description>> ItemHelp;
  std::shared_ptr<utils::Code> Code;  // absent in the default catalogue
  std::unordered_map<std::string, std::shared_ptr<const omit::Hit>> OmitF;
  std::unordered_map<std::string, OmitFunc> OmitLineF;
  std::unordered_map<std::string, std::vector<std::string>> OmitLineTitle;
  std::unordered_map<std::string, Func> F;
  std::unordered_map<std::string, RowFunc> ChartF;
  std::vector<std::string> itemList, itemListTable, itemListOmit, itemListOmitLine;
  std::vector<Group> ChartSet;
  Sizes Max;
  std::int64_t LenOne = 0, LenTwo = 0, Len = 0;
  lot::ID id = 0;

  // ---- registration, only while the catalogue is built ----
  // A key already registered in the same registry is a programming error
  // that ends the process.
  void AddFuncNew(const std::string& key, Func f);
  void AddChartFunc(const std::string& key, RowFunc f, std::optional<help::ChartItem> header = std::nullopt,
                    std::optional<help::Description> help = std::nullopt);
  void AddOmitFunc(const std::string& key, std::shared_ptr<const omit::Hit> model,
                   std::optional<help::ChartItem> header);
  void AddOmitLineFunc(const std::string& key, OmitFunc f, std::vector<std::string> titles);

  // The registered keys of one chart type in registration order (3 table
  // rows, 4 omission items, 5 omission lines, any other the line values),
  // each with its help or the default help {"测试","",""}.
  std::vector<Item> GetItem(std::int64_t type) const;

  // An omission line over the omission item registered under key (looked up
  // when called): the current omission per key at an issue. Opens the game's
  // omission store now; a store that cannot be opened fails the build.
  tw::Result<OmitFunc> NewOmitFunc(const std::string& key) const;

  // ---- shared row builders, bound to this catalogue ----
  // The builder's member function bound to this catalogue.
  RowFunc Row(FtRow (Utils::*builder)(Numbers, const Params&) const) const;

  FtRow CtHmOne(Numbers b, const Params& p) const;
  FtRow CtBigRatio(Numbers b, const Params& p) const;
  FtRow CtOddRatio(Numbers b, const Params& p) const;
  FtRow CtPrimeRatio(Numbers b, const Params& p) const;
  FtRow CtCh012LuP3(Numbers b, const Params& p) const;
  RowFunc CtChBlP3(int n) const;

  // ---- value functions ----
  std::int64_t CountBig(Numbers b) const;
  std::int64_t CountBig2(Numbers b) const { return CountBig(b); }
  bool IsBig(std::uint8_t n) const { return n >= Max.Big; }
  bool IsSmall(std::uint8_t n) const { return n < Max.Big; }
};

// ---- catalogue store ----

// A game's chart set: registers its items and menus on the new catalogue,
// whose constants and codec are already set. An error (a store that cannot
// be opened) leaves the catalogue unbuilt, so a later request tries again.
using ChartSetInit = std::function<tw::Error(Utils& u)>;

// Enters the chart set of these games; start-up registers every set before
// the first request.
void RegisterChartSet(std::initializer_list<lot::ID> ids, ChartSetInit init);

// The game's catalogue, built on first use (once, even for concurrent first
// requests) and kept for the life of the process. Fails only when the chart
// set cannot be built now (its codec or a store is missing).
tw::Result<const Utils*> NewChart(lot::ID id);

// The size constants of a game (all 0 for a game outside the table).
void SetSizes(Utils& u, lot::ID id);

// ---- shared builders and value functions without catalogue ----

FtRow CtDw1(Numbers b, const Params& p);
FtRow CtDw2(Numbers b, const Params& p);
FtRow CtDw3(Numbers b, const Params& p);
FtRow CtDw4(Numbers b, const Params& p);
FtRow CtDw5(Numbers b, const Params& p);
FtRow CtDw6(Numbers b, const Params& p);
FtRow CtDw7(Numbers b, const Params& p);
FtRow CtDw1W(Numbers b, const Params& p);
FtRow CtDw2W(Numbers b, const Params& p);
FtRow CtDw3W(Numbers b, const Params& p);
FtRow CtDw4W(Numbers b, const Params& p);
FtRow CtDw5W(Numbers b, const Params& p);

// Rise, flat, fall against the previous draw (0 for the first draw).
FtRow CtSpj(std::int64_t current, std::int64_t previous);
FtRow CtHzSpj(Numbers b, const Params& p);
FtRow CtPjzSpj(Numbers b, const Params& p);
FtRow CtHzWeiSpj(Numbers b, const Params& p);
FtRow CtKdSpj(Numbers b, const Params& p);
RowFunc CtDwFSpj(int position);

RowFunc CtZh(int position);
RowFunc CtJo(int position);
// One cell per function (n cells), each the function's value.
RowFunc CtTxtAdv(int n, std::vector<IntFunc> functions);

std::int64_t Dw1(Numbers b);
std::int64_t Dw2(Numbers b);
std::int64_t Dw3(Numbers b);
std::int64_t Dw4(Numbers b);
std::int64_t Dw5(Numbers b);
std::int64_t Dw6(Numbers b);
std::int64_t Dw7(Numbers b);
std::int64_t AbsInt(std::int64_t a, std::int64_t b);
std::int64_t Kd(Numbers b);
// A line value of an integer function of the draw's numbers; never fails.
Func Wrap(IntFunc f);

}  // namespace tw::filter::chart
