/*
 * Assembles the filter conditions of the seven-position game and hands them to the shared
 * registry, each with a key, a weight, a constructor and a JSON help text. Pattern(), ClassGrid(),
 * PlaceGrid() and ZoneChoices() return bare JSON members without enclosing braces, to be placed
 * inside a larger object. Register() adds the game's Filter first, then the table rows, then the
 * hot/cold sort, which needs a different kind of module info.
 */
#include "backend/filter/qxc/register.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/qxc/filter.h"
#include "backend/filter/qxc/func.h"
#include "backend/filter/qxc/hz_group.h"
#include "backend/filter/qxc/joxt.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/qxc/kjgl.h"
#include "backend/filter/qxc/omit_dw.h"
#include "backend/filter/qxc/sort.h"
#include "backend/filter/qxc/zone.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::qxc {

namespace {

namespace u = tw::filter::utils;
using sfc::Bracketed;
using sfc::Help;
using sfc::Quoted;
using sfc::QuotedList;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

// Entry i names position i + 1, so the list runs from 第1位 to 第7位 in the order of a combination's
// numbers.
std::string Positions() {
  std::vector<std::string> t;
  for (int i = 1; i <= 7; ++i) t.push_back("第" + std::to_string(i) + "位");
  return QuotedList(t);
}

// "v" the class titles and "t" the positions of a pattern row.
std::string Pattern(const std::vector<std::string>& titles) {
  return R"("v":)" + QuotedList(titles) + R"(,"t":)" + Positions();
}

// "v" three count ranges 0-7 and "t" the rows' titles of a class-count grid.
std::string ClassGrid(const std::vector<std::string>& titles) {
  const std::string r = RangeJson(0, 7);
  return R"("v":[)" + r + "," + r + "," + r + R"(],"t":)" + QuotedList(titles);
}

// Pairs seven ranges with the seven position titles; both lists must keep the same length and
// order.
std::string PlaceGrid() {
  std::vector<std::string> v;
  // Positions 1-6 hold digits, while the seventh number goes up to 14.
  for (int i = 0; i < 7; ++i) v.push_back(RangeJson(0, i < 6 ? 9 : 14));
  return R"("v":)" + Bracketed(v) + R"(,"t":)" + Positions();
}

// The titles of each split: the six-digit range of positions 1-6 with the
// whole seventh range, lowest to highest combination of each zone.
std::string ZoneChoices() {
  // Fills the digits from the right over a string of zeros, so 1234 becomes "001234" and 0 stays
  // "000000". A value of more than six digits would lose its leading ones.
  auto six = [](std::int64_t v) {
    std::string s(6, '0');
    for (int i = 5; i >= 0 && v > 0; --i, v /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    return s;
  };
  // The two lists grow together: entry i of t holds the zone titles of the split that entry i of z
  // names and sizes.
  std::vector<std::string> t, z;
  for (int n : {3, 4, 5, 8, 10}) {
    std::vector<std::string> titles;
    const std::int64_t step = FFilterZoneQxc::kSpace / n;
    for (int k = 0; k < n; ++k) {
      // Integer division can leave a remainder, which the last zone takes so that the zones cover
      // the whole space. For a space of 1000000 in 3 zones the step is 333333: the first zone ends
      // at 333332, and the last runs from 666666 to 999999 instead of stopping at 999998.
      const std::int64_t last = k + 1 == n ? FFilterZoneQxc::kSpace - 1 : (k + 1) * step - 1;
      titles.push_back(six(k * step) + "+0 ~ " + six(last) + "+14");
    }
    t.push_back(QuotedList(titles));
    z.push_back(R"({"t":)" + Quoted(std::to_string(n) + "分区") + R"(,"i":)" + std::to_string(n) + "}");
  }
  return R"("t":)" + Bracketed(t) + R"(,"z":)" + Bracketed(z);
}

}  // namespace

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kQxc});
  const std::string base = "基础";
  const std::string sum = "和值";
  const std::string count7 = R"("r":)" + RangeJson(0, 7);
  const std::vector<std::string> ratios = RatioTitles(7);
  const std::vector<std::string> routes = {"全部", "0路", "1路", "2路"};
  const std::vector<std::string> oddEven = {"全部", "奇数", "偶数"};
  const std::vector<std::string> bigSmall = {"全部", "大号", "小号"};
  // A view of the constant itself, not a copy. Rows that also serve other games name kDigitGames
  // or kHzGroupGames instead.
  const std::span<const lot::ID> own(&lot::kQxc, 1);
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
    std::span<const lot::ID> games;
  };
  // The sum ranges in the help texts follow from six digits of at most 9 and a seventh number of
  // at most 14. The full sum reaches 6 * 9 + 14 = 68, the odd sum 6 * 9 + 13 = 67, the even sum 6
  // * 8 + 14 = 62 and the prime sum 6 * 7 + 13 = 55. The smallest number is offered only up to 9,
  // because six of the seven numbers are digits.
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 0), Help("奇号个数", base, 2, count7), own},
      {"dh", 1, u::FilterIntAdvNew(Feature<&CountBig>{}, 0), Help("大号个数", base, 2, count7), own},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 0), Help("质号个数", base, 2, count7), own},
      {"hz", 2, u::FilterIntAdvNew(Feature<&u::Sum>{}, 68), Help("和值", sum, 2, R"("r":)" + RangeJson(0, 68)), own},
      {"jhhz", 2, u::FilterIntAdvNew(Feature<&u::SumOdd>{}, 67), Help("奇号和值", sum, 2, R"("r":)" + RangeJson(0, 67)),
       own},
      {"ohhz", 2, u::FilterIntAdvNew(Feature<&u::SumEven>{}, 62), Help("偶号和值", sum, 2, R"("r":)" + RangeJson(0, 62)),
       own},
      {"zhhz", 2, u::FilterIntAdvNew(Feature<&u::SumPrime>{}, 55),
       Help("质号和值", sum, 2, R"("r":)" + RangeJson(0, 55)), own},
      {"hz.g", 2, FilterHzGroupNew(), R"({"h":{"n":"和值 - 选位置","m":"","t":"和值"},"w":1})", kHzGroupGames},
      {"zd", 3, u::FilterIntAdvNew(Feature<&u::Max>{}, 14), Help("最大号码", base, 2, RangeAndInitial(0, 14, 0, 14)),
       kDigitGames},
      {"zx", 4, u::FilterIntAdvNew(Feature<&u::Min>{}, 14), Help("最小号码", base, 2, RangeAndInitial(0, 9, 0, 9)),
       kDigitGames},
      // One table of spans 0-9 for every digit game: a seven-position span
      // of 10-14 is a value that was not chosen.
      {"jhjj", 5, u::FilterIntAdvNew(Feature<&u::Kd>{}, 0), Help("跨度", "形态", 2, RangeAndInitial(0, 9, 0, 9)),
       kDigitGames},
      {"hzw", 2, u::FilterIntAdvNew(Feature<&u::SumWei>{}, 0), Help("和值尾数", sum, 2, RangeAndInitial(0, 9, 0, 9)),
       kDigitGames},
      {"dd", 1, u::FilterIntAdvNew(Feature<&u::FDd>{}, 0), Help("断点数", base, 2, count7), own},
      {"wjh", 2, u::FilterIntNew(Feature<&u::FWjh>{}), Help("位积和", base, 0, R"("r":)" + RangeJson(0, 287)), own},
      {"ch", 1, u::FilterIntAdvNew(Feature<&u::FCh>{}, 0), Help("重号个数", base, 2, R"("r":)" + RangeJson(0, 3)), own},
      {"hm012lu", 9, FilterDwNew(3, 8, FHit012Lu), Help("012路个数", base, 4, ClassGrid({"0路个数", "1路个数", "2路个数"})),
       own},
      {"dzx", 9, FilterDwNew(3, 8, FHitDzx), Help("大中小", base, 4, ClassGrid({"大号个数", "中号个数", "小号个数"})), own},
      {"s.dw", 0, FilterDwNew(7, 15, FHitDw), Help("号码匹配 - 定位", base, 3, PlaceGrid()), own},
      {"s.qj", 0, FilterZoneNew(std::make_shared<FFilterZoneQxc>()), Help("区间范围", base, 1, ZoneChoices()), own},
      {"xt.012lu", 9, FilterXtNew(FCount012LXt, routes, 7), Help("012路形态", base, 1, Pattern(routes)), own},
      {"joxt", 10, FilterXtNew(FCountJoXt, oddEven, 7), Help("奇偶形态", base, 1, Pattern(oddEven)), own},
      {"jobl", 11, FilterBoolValueNew(u::CountOdd, 7), Help("奇偶比例", base, 1, R"("n":7)"), own},
      {"dxbl", 12, FilterBoolValueNew(CountBig, 7), Help("大小比例", base, 1, R"("n":7)"), own},
      {"dxxt", 13, FilterXtNew(FCountDxXt, bigSmall, 7), Help("大小形态", base, 1, Pattern(bigSmall)), own},
      {"kjgl", 100, FilterKjGlNew(),
       Help("开奖过滤", "高级", 1,
            R"("h":"与历史任意一期开奖号码命中个数","r":{)" + RangeAndInitial(0, 6, 0, 6) + R"(},"b":{)" +
                RangeAndInitial(0, 1, 0, 1) + "}"),
       own},
      {"zygs", 101, FilterJsNew(lot::kQxc), Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7)), own},
  };
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), r.games);
  // The sort reorders a whole set, so it is registered as a group module outside the table.
  // PositionHit is passed as a function that yields the dimension of each of the 7 positions, and
  // the codec matches the game's own combinations.
  u::RegisterModule(u::NewModuleGroupInfo("sort.hot", 101, FilterSortHotNew(lot::kQxc, 7, PositionHit, utils::qxc::New()),
                                          R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0})"),
                    own);
}

}  // namespace tw::filter::qxc
