/*
 * Fills the module registry for the three-digit games: each condition gets a key, a weight, a
 * constructor and the JSON that describes its editor. Register adds the filter entry, registers
 * one array of shared rows for both games at once, and ends by calling RegisterGameRows for
 * lot::kP3. The per-game rows of lot::k3d come only from a call of RegisterGameRows with that
 * identifier. The helpers before Register build JSON fragments as plain text, and the rows pass
 * these to Help as its last argument, so a fragment carries its own keys and commas but no outer
 * braces.
 */
#include "backend/filter/p3/register.h"

#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/p3/em.h"
#include "backend/filter/p3/filter.h"
#include "backend/filter/p3/hmlx.h"
#include "backend/filter/p3/omit_digits.h"
#include "backend/filter/p3/zxpp.h"
#include "backend/filter/p5/filter.h"
#include "backend/filter/p5/kjgl.h"
#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/qxc/func.h"
#include "backend/filter/qxc/joxt.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/qxc/omit.h"
#include "backend/filter/qxc/sort.h"
#include "backend/filter/qxc/vertical.h"
#include "backend/filter/qxc/zone.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::p3 {

namespace {

namespace u = tw::filter::utils;
using sfc::Bracketed;
using sfc::Help;
using sfc::Quoted;
using sfc::QuotedList;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

constexpr std::array<lot::ID, 2> kGames = {lot::kP3, lot::k3d};

// Pads with leading zeros, so Padded(7, 3) gives "007". The 16-byte buffer is enough for the
// widths 2 and 3 used here; a much larger width would be cut short by snprintf.
std::string Padded(int v, int width) {
  char t[16];
  std::snprintf(t, sizeof t, "%0*d", width, v);
  return t;
}

// "v" three count ranges 0-3 and "t" the rows' titles of a class-count grid.
std::string ClassGrid(const std::vector<std::string>& titles) {
  // A code has three digits, so a class can hold between none and all three of them; the same
  // range text serves each of the three classes.
  const std::string r = RangeJson(0, 3);
  return R"("v":[)" + r + "," + r + "," + r + R"(],"t":)" + QuotedList(titles);
}

// "v" the class titles and "t" the three positions of a pattern row.
std::string Pattern(const std::vector<std::string>& titles) {
  return R"("v":)" + QuotedList(titles) + R"(,"t":["第1位","第2位","第3位"])";
}

// "z" the choices {"t","i"} and "t" one title list per choice.
std::string Choices(const std::vector<std::string>& names, const std::vector<int>& indexes,
                    const std::vector<std::vector<std::string>>& titles) {
  // The three arguments are parallel lists. The loop runs over names and indexes the other two
  // without a check, so indexes and titles need at least as many entries as names.
  std::vector<std::string> z, t;
  for (std::size_t i = 0; i < names.size(); ++i) {
    z.push_back(R"({"t":)" + Quoted(names[i]) + R"(,"i":)" + std::to_string(indexes[i]) + "}");
    t.push_back(QuotedList(titles[i]));
  }
  return R"("z":)" + Bracketed(z) + R"(,"t":)" + Bracketed(t);
}

// 000-999 in 3, 4, 5, 8 or 10 equal zones, the last up to 999.
std::string ZoneChoices() {
  std::vector<std::string> names;
  // These numbers are also passed to Choices as the indexes, so "i" carries the zone count itself
  // (3, 4, 5, 8, 10) and not a place in the list as in the other choice lists.
  std::vector<int> counts = {3, 4, 5, 8, 10};
  std::vector<std::vector<std::string>> titles;
  for (int n : counts) {
    names.push_back(std::to_string(n) + "分区");
    const int step = 1000 / n;
    std::vector<std::string> zone;
    for (int k = 0; k < n; ++k) {
      // Integer division leaves a remainder for 3 zones: step is 333, giving 000 ~ 332, 333 ~ 665
      // and 666 ~ 999, so the last zone is one code longer. The other counts divide 1000 exactly;
      // 8 zones have step 125 and end with 875 ~ 999.
      const int last = k + 1 == n ? 999 : (k + 1) * step - 1;
      zone.push_back(Padded(k * step, 3) + " ~ " + Padded(last, 3));
    }
    titles.push_back(std::move(zone));
  }
  return Choices(names, counts, titles);
}

std::string TypeChoices() {
  return Choices({"基本类型", "连号类型", "升降组合", "组选"}, {0, 1, 2, 3},
                 {{"ABB", "ABA", "BBA", "AAA", "ABC"},
                  {"顺序三连", "乱序三连", "组三两连", "百十两连", "百个两连", "十个两连", "不连"},
                  {"升组合", "降组合", "凸组合", "凹组合", "平组合", "偏组合"},
                  {"组三", "组六"}});
}

std::string DifferenceChoices() {
  std::vector<std::string> t;
  // The differences are signed, so there are 19 titles and the one at place k reads k - 9: place 0
  // is "-9", place 9 is "0". The three position pairs share the same list.
  for (int d = -9; d <= 9; ++d) t.push_back(std::to_string(d));
  return Choices({"百十差", "百个差", "十个差"}, {0, 1, 2}, {t, t, t});
}

std::string TwoDigitChoices() {
  std::vector<std::string> t;
  // The title at place v is v itself in two digits, so place 7 reads "07" and a leading zero is
  // kept.
  for (int v = 0; v < 100; ++v) t.push_back(Padded(v, 2));
  return Choices({"百十位", "百个位", "十个位"}, {0, 1, 2}, {t, t, t});
}

std::string DigitChoices() {
  std::vector<std::string> t;
  for (int d = 0; d < 10; ++d) t.push_back(std::to_string(d));
  return R"("v":)" + QuotedList(t);
}

// The omission value rows' editor: a hint and omission values 0-9.
std::string OmitHelp(const std::string& title, const std::string& hint) {
  return Help(title, "遗漏", 5, R"("h":)" + Quoted(hint) + "," + RangeAndInitial(0, 9, 0, 9));
}

u::ModuleNew OmitNew(lot::ID game, std::shared_ptr<const qxc::OmitIndex> dim) {
  return qxc::FilterOmitNew(game, std::move(dim), u::p3::New());
}

}  // namespace

void Register() {
  // The filter entry is for game 4 alone, although the shared rows below go to both games.
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kP3});
  const std::string base = "基础";
  const std::string shape = "形态";
  const std::string high = "高级";
  // Both the range and the initial values run from 0 to 3, since three digits cannot give a higher
  // count.
  const std::string count3 = RangeAndInitial(0, 3, 0, 3);
  const std::vector<std::string> routes = {"全部", "0路", "1路", "2路"};
  const std::vector<std::string> oddEven = {"全部", "奇数", "偶数"};
  const std::vector<std::string> bigSmall = {"全部", "大号", "小号"};
  // The vertical editors send the positions in this order.
  const std::string vertical = R"("t":["百位","个位","十位"])";
  // The vertical rows receive this factory and not a finished object, so NewFCode runs when the
  // factory is called, not while the table is being built.
  const auto set = [] { return u::p3::NewFCode(); };
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
  };
  // Limits in the constructor and in the help text must be changed together. The sum rows give the
  // same maximum to both: 9+9+9 = 27 for all digits and for odd ones, 8+8+8 = 24 for even ones,
  // 7+7+7 = 21 for primes. The grids pair up in the same way: three classes with four possible
  // counts (0-3) use 3 and 4, and three positions with ten digits use 3 and 10. The pattern rows
  // pass one title list to both the constructor and Pattern, which keeps the two in step.
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 0), Help("奇号个数", base, 2, count3)},
      {"dh", 1, u::FilterIntAdvNew(Feature<&qxc::CountBig>{}, 0), Help("大号个数", base, 2, count3)},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 0), Help("质号个数", base, 2, R"("r":)" + RangeJson(0, 3))},
      {"hz", 2, u::FilterIntAdvNew(Feature<&u::Sum>{}, 27), Help("号码和值", base, 2, R"("r":)" + RangeJson(0, 27))},
      {"jhhz", 2, u::FilterIntAdvNew(Feature<&u::SumOdd>{}, 27), Help("奇号和值", base, 2, R"("r":)" + RangeJson(0, 27))},
      {"ohhz", 2, u::FilterIntAdvNew(Feature<&u::SumEven>{}, 24), Help("偶号和值", base, 2, R"("r":)" + RangeJson(0, 24))},
      {"zhhz", 2, u::FilterIntAdvNew(Feature<&u::SumPrime>{}, 21), Help("质号和值", base, 2, R"("r":)" + RangeJson(0, 21))},
      {"wjh", 2, u::FilterIntNew(Feature<&u::FWjh>{}), Help("位积和", base, 0, R"("r":)" + RangeJson(0, 54))},
      {"ch", 1, u::FilterIntAdvNew(Feature<&u::FCh>{}, 0), Help("重号个数", shape, 2, RangeAndInitial(0, 1, 0, 1))},
      {"hm012lu", 9, qxc::FilterDwNew(3, 4, qxc::FHit012Lu),
       Help("012路个数", base, 4, ClassGrid({"0路个数", "1路个数", "2路个数"}))},
      {"dzx", 9, qxc::FilterDwNew(3, 4, p5::FHitDzx), Help("大中小", base, 4, ClassGrid({"大号个数", "中号个数", "小号个数"}))},
      {"s.dw", 0, qxc::FilterDwNew(3, 10, qxc::FHitDw),
       Help("号码匹配 - 定位", base, 3,
            R"("v":[)" + RangeJson(0, 9) + "," + RangeJson(0, 9) + "," + RangeJson(0, 9) + R"(],"t":["百","十","个"])")},
      {"zxpp", 0, FilterZxNmValueNew(), Help("号码匹配 - 组选", base, 1, DigitChoices())},
      {"s.qj", 1, qxc::FilterZoneNew(std::make_shared<qxc::FFilterZone>(1000)), Help("区间范围", base, 1, ZoneChoices())},
      {"hmlx", 0, FilterCodeLxNew(), Help("号码类型", base, 1, TypeChoices())},
      {"emc", 3, qxc::FilterZoneNew(std::make_shared<CodeEmc>()), Help("二码差值", base, 1, DifferenceChoices())},
      {"s.em", 3, qxc::FilterZoneNew(std::make_shared<CodeEm>()), Help("二码匹配", base, 1, TwoDigitChoices())},
      {"emzx", 3, FilterZx2mValueNew(), Help("二码组选", base, 1, R"("v":)" + QuotedList(PairTitles()))},
      {"xt.012lu", 9, qxc::FilterXtNew(qxc::FCount012LXt, routes, 3), Help("012路形态", shape, 1, Pattern(routes))},
      {"joxt", 10, qxc::FilterXtNew(qxc::FCountJoXt, oddEven, 3), Help("奇偶形态", shape, 1, Pattern(oddEven))},
      {"jobl", 11, qxc::FilterBoolValueNew(u::CountOdd, 3), Help("奇偶比例", shape, 1, R"("n":3)")},
      {"dxbl", 12, qxc::FilterBoolValueNew(qxc::CountBig, 3), Help("大小比例", shape, 1, R"("n":3)")},
      {"dxxt", 13, qxc::FilterXtNew(qxc::FCountDxXt, bigSmall, 3), Help("大小形态", shape, 1, Pattern(bigSmall))},
      {"zxlx", 97, qxc::FilterZxLxNew(set), Help("纵向 - 连续", high, 1, vertical)},
      {"zxzs", 98, qxc::FilterZxZsNew(set), Help("纵向 - 组数", high, 1, vertical)},
      {"zxzsdb", 99, qxc::FilterZxCzNew(set), Help("纵向 - 组数对比", high, 1, vertical)},
      {"zxzsdb.v2", 99, qxc::FilterZxCzV2New(set), Help("纵向 - 组数对比(新)", high, 1, vertical)},
  };
  // Registration follows the order of the array, and the per-game rows come after all the shared
  // ones.
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), kGames);
  RegisterGameRows(lot::kP3);
}

void RegisterGameRows(lot::ID game) {
  // A one-element view of the by-value parameter, valid only until this function returns. The
  // lambda below copies the view, not the identifier behind it.
  const std::span<const lot::ID> own(&game, 1);
  const auto reg = [own](const char* key, std::int64_t weight, u::ModuleNew ctor, const std::string& help) {
    u::RegisterModule(u::NewModuleInfo(key, weight, std::move(ctor), help), own);
  };
  // The draws of the game itself: "3d" compares with game 1's history.
  reg("kjgl", 100, p5::FilterKjGlNew(game, [] { return u::p3::New(); }),
      Help("开奖过滤", "高级", 1, R"("h":"与历史任意一期开奖号码命中个数",)" + RangeAndInitial(0, 3, 0, 3)));
  // The dimension object is created here, once per call of RegisterGameRows, so two games
  // registered by separate calls get separate objects.
  reg("yl.zx", 100, OmitNew(game, std::make_shared<HitP3Zx>()), OmitHelp("遗漏 - 直选", "直选遗漏值过滤"));
  // The argument is the position counted from 0: 0 hundreds, 1 tens, 2 units. The number in the
  // key is one higher, so "yl.dw1" goes with 0.
  reg("yl.dw1", 100, OmitNew(game, std::make_shared<OmitHitDw>(0)), OmitHelp("遗漏 - 百位", "百位遗漏值过滤"));
  reg("yl.dw2", 100, OmitNew(game, std::make_shared<OmitHitDw>(1)), OmitHelp("遗漏 - 十位", "十位遗漏值过滤"));
  reg("yl.dw3", 100, OmitNew(game, std::make_shared<OmitHitDw>(2)), OmitHelp("遗漏 - 个位", "个位遗漏值过滤"));
  // A route dimension of its own for every module, as the table makes it.
  reg("yl.012lu", 100,
      [game]() -> std::unique_ptr<u::Module> {
        // Here make_shared runs inside the constructor lambda, so each module built gets a new
        // HitP3012Lu. In the OmitNew rows it runs once, during registration.
        return std::make_unique<qxc::FilterOmit>(game, std::make_shared<HitP3012Lu>(), u::p3::New());
      },
      OmitHelp("遗漏 - 012路", "012路遗漏值过滤"));
  reg("yl.hz", 100, OmitNew(game, std::make_shared<HitP3Hz>()), OmitHelp("遗漏 - 和值", "和值遗漏值过滤"));
  // Registered directly because reg wraps its arguments in NewModuleInfo, while this row needs
  // NewModuleGroupInfo and brings its complete JSON object instead of a Help text.
  u::RegisterModule(u::NewModuleGroupInfo("sort.hot", 101, qxc::FilterSortHotNew(game, 3, PositionHit, u::p3::New()),
                                          R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0})"),
                    own);
  reg("zygs", 101, qxc::FilterJsNew(game), Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7)));
}

}  // namespace tw::filter::p3
