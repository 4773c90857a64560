/*
 * Builds the filter entry and the module table of the five-digit game and enters them in the
 * registry for lot::kP5. The helpers compose JSON fragments with titles, ranges and zone choices,
 * and Register places them in the help text beside the constructor that makes the module. Grid
 * sizes and the ranges shown to the user are written separately and have to agree: a grid of 6
 * columns goes with counts 0 to 5. The two modules after the loop are registered last, so they
 * follow the rows of the table.
 */
#include "backend/filter/p5/register.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/p5/filter.h"
#include "backend/filter/p5/kjgl.h"
#include "backend/filter/p5/omit.h"
#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/qxc/func.h"
#include "backend/filter/qxc/joxt.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/qxc/sort.h"
#include "backend/filter/qxc/vertical.h"
#include "backend/filter/qxc/zone.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/p5/p5.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::p5 {

namespace {

namespace u = tw::filter::utils;
using sfc::Bracketed;
using sfc::Help;
using sfc::Quoted;
using sfc::QuotedList;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

std::string Positions() { return QuotedList({"第1位", "第2位", "第3位", "第4位", "第5位"}); }

// Repeats one range from 0 to x for each grid row. A negative count would turn into a huge size in
// the cast, so callers pass small constants.
std::string Ranges(int count, int x) {
  return Bracketed(std::vector<std::string>(static_cast<std::size_t>(count), RangeJson(0, x)));
}

// "v" the class titles and "t" the positions of a pattern row.
std::string Pattern(const std::vector<std::string>& titles) {
  return R"("v":)" + QuotedList(titles) + R"(,"t":)" + Positions();
}

// "v" three count ranges 0-5 and "t" the rows' titles of a class-count grid.
std::string ClassGrid(const std::vector<std::string>& titles) {
  // The upper end is 5 because all five digits can fall into the same class.
  return R"("v":)" + Ranges(3, 5) + R"(,"t":)" + QuotedList(titles);
}

// The titles of each split of the 100000 codes: "00000 ~ 33332" ...
std::string ZoneChoices() {
  // Writes the digits from the right over a string of zeros, so short numbers keep their leading
  // zeros: 625 becomes "00625", and 0 leaves "00000" untouched.
  auto five = [](std::int64_t v) {
    std::string s(5, '0');
    for (int i = 4; i >= 0 && v > 0; --i, v /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    return s;
  };
  std::vector<std::string> t, z;
  // The title lists in t and the entries in z are filled in the same round, so the same index in
  // both belongs to the same split.
  for (int n : {3, 4, 5, 8, 10}) {
    std::vector<std::string> titles;
    const std::int64_t step = kSpace / n;
    for (int k = 0; k < n; ++k) {
      // The division drops the remainder, so the last zone runs to the end of the space. With
      // 100000 codes and n = 3 the step is 33333, and the zones end at 33332, 66665 and 99999.
      const std::int64_t last = k + 1 == n ? kSpace - 1 : (k + 1) * step - 1;
      titles.push_back(five(k * step) + " ~ " + five(last));
    }
    t.push_back(QuotedList(titles));
    z.push_back(R"({"t":)" + Quoted(std::to_string(n) + "分区") + R"(,"i":)" + std::to_string(n) + "}");
  }
  return R"("t":)" + Bracketed(t) + R"(,"z":)" + Bracketed(z);
}

}  // namespace

void Register() {
  const std::span<const lot::ID> own(&lot::kP5, 1);
  u::RegisterFilter(std::make_shared<Filter>(), own);
  const std::string count5 = RangeAndInitial(0, 5, 0, 5);
  const std::string count4 = RangeAndInitial(0, 4, 0, 4);
  const std::vector<std::string> routes = {"全部", "0路", "1路", "2路"};
  const std::vector<std::string> oddEven = {"全部", "奇数", "偶数"};
  const std::vector<std::string> bigSmall = {"全部", "大号", "小号"};
  // Gives only the "r" member, for rows whose help text carries no initial selection.
  auto range = [](int x) { return R"("r":)" + RangeJson(0, x); };
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
  };
  // The largest sums come from five equal digits: 5 x 9 = 45 for all and for odd digits, 5 x 8 =
  // 40 for even ones and 5 x 7 = 35 for primes. Class grids have one column per count 0 to 5,
  // while "s.dw" has one row per position and one column per digit.
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 0), Help("奇号个数", "", 2, count5)},
      {"dh", 1, u::FilterIntAdvNew(Feature<&qxc::CountBig>{}, 0), Help("大号个数", "", 2, count5)},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 0), Help("质号个数", "", 2, range(5))},
      {"hz", 2, u::FilterIntAdvNew(Feature<&u::Sum>{}, 45), Help("和值", "", 2, range(45))},
      {"jhhz", 2, u::FilterIntAdvNew(Feature<&u::SumOdd>{}, 45), Help("奇号和值", "", 2, range(45))},
      {"ohhz", 2, u::FilterIntAdvNew(Feature<&u::SumEven>{}, 40), Help("偶号和值", "", 2, range(40))},
      {"zhhz", 2, u::FilterIntAdvNew(Feature<&u::SumPrime>{}, 35), Help("质号和值", "", 2, range(35))},
      {"dd", 1, u::FilterIntAdvNew(Feature<&u::FDd>{}, 0), Help("断点数", "", 2, count4)},
      {"wjh", 2, u::FilterIntNew(Feature<&u::FWjh>{}), Help("位积和", "", 0, range(135))},
      {"ch", 1, u::FilterIntAdvNew(Feature<&u::FCh>{}, 0), Help("重号个数", "", 2, RangeAndInitial(0, 2, 0, 2))},
      {"hm012lu", 9, qxc::FilterDwNew(3, 6, qxc::FHit012Lu),
       Help("012路个数", "", 4, ClassGrid({"0路个数", "1路个数", "2路个数"}))},
      {"dzx", 9, qxc::FilterDwNew(3, 6, FHitDzx), Help("大中小", "", 4, ClassGrid({"大号个数", "中号个数", "小号个数"}))},
      {"s.dw", 0, qxc::FilterDwNew(5, 10, qxc::FHitDw),
       Help("号码匹配", "", 3, R"("v":)" + Ranges(5, 9) + R"(,"t":)" + QuotedList({"万", "千", "百", "十", "个"}))},
      {"s.qj", 0, qxc::FilterZoneNew(std::make_shared<qxc::FFilterZone>(kSpace)), Help("区间范围", "", 1, ZoneChoices())},
      {"xt.012lu", 9, qxc::FilterXtNew(qxc::FCount012LXt, routes, 5), Help("012路形态", "", 1, Pattern(routes))},
      {"joxt", 10, qxc::FilterXtNew(qxc::FCountJoXt, oddEven, 5), Help("奇偶形态", "", 1, Pattern(oddEven))},
      {"jobl", 11, qxc::FilterBoolValueNew(u::CountOdd, 5), Help("奇偶比例", "", 1, R"("n":5)")},
      {"dxbl", 12, qxc::FilterBoolValueNew(qxc::CountBig, 5), Help("大小比例", "", 1, R"("n":5)")},
      {"dxxt", 13, qxc::FilterXtNew(qxc::FCountDxXt, bigSmall, 5), Help("大小形态", "", 1, Pattern(bigSmall))},
      {"zxlx", 97, qxc::FilterZxLxNew(utils::p5::NewFCode), Help("纵向 - 连续", "", 1, R"("t":)" + Positions())},
      {"zxzs", 98, qxc::FilterZxZsNew(utils::p5::NewFCode), Help("纵向 - 组数", "", 1, R"("t":)" + Positions())},
      {"zxzsdb", 99, qxc::FilterZxCzNew(utils::p5::NewFCode), Help("纵向 - 组数对比", "", 1, R"("t":)" + Positions())},
      {"kjgl", 100, FilterKjGlNew(lot::kP5, utils::p5::New),
       Help("开奖过滤", "高级", 1, R"("h":"与历史任意一期开奖号码命中个数",)" + count5)},
  };
  // Keep the order of the table when adding rows: "s.dw" and "s.qj" carry weight 0 and depend on
  // the rows registered before them.
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), own);
  // This is a group entry, so its help is a complete JSON object instead of a text made by Help.
  // The codec is created here, once, whereas "kjgl" above is handed the function that creates it.
  // PositionHit supplies the omission dimension for each of the 5 positions.
  u::RegisterModule(u::NewModuleGroupInfo("sort.hot", 101, qxc::FilterSortHotNew(lot::kP5, 5, PositionHit, utils::p5::New()),
                                          R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0})"),
                    own);
  // Shares weight 101 with "sort.hot" and is registered after it.
  u::RegisterModule(u::NewModuleInfo("zygs", 101, qxc::FilterJsNew(lot::kP5),
                                     Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7))),
                    own);
}

}  // namespace tw::filter::p5
