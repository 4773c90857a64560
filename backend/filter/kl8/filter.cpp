/*
 * Turns a "kl8" request into a set with one combination and fills the module table of the game.
 * NewFile reads the code, works out its bet count from the quantity of numbers and the pick size,
 * and refuses it when the count reaches a cap taken from the free memory at that moment. Register
 * adds the filter entry, assembles JSON fragments that several rows share, and then registers each
 * row of one table with its key, weight, constructor and help text.
 */
#include "backend/filter/kl8/filter.h"

#include <boost/json/value.hpp>

#include <memory>
#include <string>
#include <vector>

#include "backend/filter/dc/cbf/hmpp/hmpp.h"
#include "backend/filter/kl8/func.h"
#include "backend/filter/kl8/kjgl.h"
#include "backend/filter/kl8/lhjj.h"
#include "backend/filter/kl8/mzfb.h"
#include "backend/filter/kl8/omit.h"
#include "backend/filter/kl8/shrink.h"
#include "backend/filter/kl8/sort.h"
#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/joxt.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/sfc/entry.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/element.h"
#include "libs/utils/convert.h"

namespace tw::filter::kl8 {

namespace u = tw::filter::utils;
using sfc::Help;
using sfc::Quoted;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

namespace {

// Classes 1 and 2 match the positions of "大号" and "小号" in the dx list of Register, where position
// 0 is "全部". The place of the number plays no part.
int BigClass(std::size_t, std::uint8_t n) { return n >= kBigFrom ? 1 : 2; }

// The titles "第1位" to "第20位" of the twenty places of a draw.
std::string PlaceTitles() {
  std::string t;
  for (int i = 1; i <= utils::kl8::kDraw; ++i) {
    // The first title brings the opening bracket and the later ones a comma, so the result is a
    // JSON array of quoted titles.
    t += i > 1 ? ",\"第" : "[\"第";
    t += std::to_string(i);
    t += "位\"";
  }
  t += ']';
  return t;
}

std::string QuotedList(const std::vector<std::string>& v) {
  std::string s = "[";
  for (const auto& x : v) {
    // A length above 1 means that something already follows the bracket. An empty list gives "[]".
    if (s.size() > 1) s += ',';
    s += Quoted(x);
  }
  s += ']';
  return s;
}

// Returns a constructor for the table that makes a new M on each call, so M needs a default
// constructor. The stated return type converts the pointer to the base type that the registry
// expects.
template <class M>
u::ModuleNew Make() {
  return []() -> std::unique_ptr<u::Module> { return std::make_unique<M>(); };
}

}  // namespace

const qxc::XtFunc FCountDxXt{BigClass, 2, nullptr};

std::int64_t BetCap(std::int64_t availableBytes) {
  // Unknown memory gets the same cap as the smallest machines.
  if (availableBytes < 0) return 10'000'000;
  // The division keeps the fraction, so 8.5 GiB counts as more than 8; whole-number division would
  // drop it to the lower step.
  const long double gib = static_cast<long double>(availableBytes) / static_cast<long double>(1LL << 30);
  // The steps must run from the largest down, because the first match wins. 40 GiB fails the first
  // two tests and gets 180,000,000. The comparisons are strict, so exactly 8 GiB falls through to
  // 20,000,000.
  if (gib > 128) return 1'000'000'000;
  if (gib > 64) return 800'000'000;
  if (gib > 32) return 180'000'000;
  if (gib > 8) return 50'000'000;
  if (gib > 6) return 20'000'000;
  return 10'000'000;
}

tw::Result<u::FCode> Filter::NewFile(const boost::json::value* params) {
  u::FCode set = NewCode();
  // An error must return here, before the set is read: At(0) below relies on a code having been
  // added.
  if (auto err = sfc::AddJsonCode(set, params)) return err;
  const u::ByteBuffer r = set.List.At(0);
  const auto numbers = static_cast<std::int64_t>(u::kl8::NumbersOf(r).size());
  // Style is the pick size, and 0 counts as a single bet. Otherwise the count is a binomial: 12
  // numbers at pick size 10 give C(12,10) = 66. This u::CountBig is the big-integer binomial, not
  // the CountBig feature behind the "dh" row.
  const auto bets = r.Style == 0 ? boost::multiprecision::cpp_int(1) : u::CountBig(numbers, r.Style);
  // The cap is read per request: free memory changes while the service runs.
  if (auto err = CheckBets(bets, BetCap(u::ReadMemAvailable()))) return err;
  return set;
}

tw::Error CheckBets(const boost::multiprecision::cpp_int& bets, std::int64_t cap) {
  // A count equal to the cap is refused. C(30,10) = 30,045,015 passes under a cap of 50,000,000
  // but not under 20,000,000.
  if (bets < cap) return {};
  return tw::Error("请减少选号个数，最大支持过滤总注数为" + libs::utils::WithThousands(cap));
}

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kKl8});
  const std::string tab = "基础";
  // These fragments are JSON members without enclosing braces, so a row can join several with
  // commas in its help text.
  const std::string count20 = R"("r":)" + RangeJson(0, 20);
  const std::string count20i = RangeAndInitial(0, 20, 0, 20);
  const std::string places = R"("t":)" + PlaceTitles();
  std::string routeRanges, dwRanges, gapSizes;
  // Puts a comma between items only, so a list that starts empty has none at either end.
  auto add = [](std::string& list, const std::string& item) {
    if (!list.empty()) list += ',';
    list += item;
  };
  // One range for each of the three remainder classes, in the order of the titles in the "hm012lu"
  // row.
  for (int i = 0; i < 3; ++i) add(routeRanges, RangeJson(0, 20));
  // In ascending order place k cannot hold less than k, so its range starts there: place 1 offers
  // 1 to 80, place 20 offers 20 to 80.
  for (int k = 1; k <= utils::kl8::kDraw; ++k) add(dwRanges, RangeJson(k, utils::kl8::kMax));
  // Gap sizes run from 0 to 79, one less than the highest number.
  for (int g = 0; g < utils::kl8::kMax; ++g) add(gapSizes, std::to_string(g));
  // The hit counts 1 to 20 as quoted strings, used as titles by the "mzfb" row.
  std::string hitTitles = "[";
  for (int h = 1; h <= utils::kl8::kDraw; ++h) {
    if (h > 1) hitTitles += ',';
    hitTitles += Quoted(std::to_string(h));
  }
  hitTitles += ']';
  const std::vector<std::string> route = {"全部", "0路", "1路", "2路"};
  const std::vector<std::string> jo = {"全部", "奇数", "偶数"};
  const std::vector<std::string> dx = {"全部", "大号", "小号"};
  // One line of the module table. The ranges in the help texts follow from a draw of twenty
  // numbers out of 80: the largest sum, 61 to 80, is 1410, and twenty numbers have at most 19
  // neighbouring pairs.
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
    bool group = false;  // a whole-set module
  };
  // Values beyond a FilterIntAdv table read as not chosen.
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 20), Help("奇号个数", tab, 2, count20)},
      {"oh", 1, u::FilterIntAdvNew(Feature<&u::CountEven>{}, 20), Help("偶号个数", tab, 2, count20)},
      {"dh", 1, u::FilterIntAdvNew(Feature<&CountBig>{}, 20), Help("大号个数", tab, 2, count20)},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 20), Help("质号个数", tab, 2, count20)},
      {"hm0lu", 1, u::FilterIntAdvNew(Feature<&u::Count0Lu>{}, 20), Help("0路个数", tab, 2, count20i)},
      {"hm1lu", 1, u::FilterIntAdvNew(Feature<&u::Count1Lu>{}, 20), Help("1路个数", tab, 2, count20i)},
      {"hm2lu", 1, u::FilterIntAdvNew(Feature<&u::Count2Lu>{}, 20), Help("2路个数", tab, 2, count20i)},
      {"ac", 4, u::FilterIntKeepNew(Feature<&u::Ac>{}), Help("AC值", tab, 5, RangeAndInitial(1, 60, 0, 9))},
      {"jhjj", 4, u::FilterIntKeepNew(Feature<&u::Kd>{}), Help("跨度", tab, 5, RangeAndInitial(1, 79, 0, 9))},
      {"lhwz", 4, u::FilterIntKeepNew(Feature<&u::Lhwz>{}), Help("尾号组数", tab, 5, RangeAndInitial(1, 20, 0, 20))},
      {"hz", 2, u::FilterIntKeepNew(Feature<&u::Sum>{}), Help("和值", "和值", 5, R"("r":)" + RangeJson(0, 1410))},
      {"hzw", 2, u::FilterIntAdvNew(Feature<&u::SumWei>{}, 9), Help("和值尾数", "和值", 2, R"("r":)" + RangeJson(0, 9))},
      {"jhhz", 2, u::FilterIntKeepNew(Feature<&u::SumOdd>{}), Help("奇号和值", "和值", 5, R"("r":)" + RangeJson(0, 700))},
      {"ohhz", 2, u::FilterIntKeepNew(Feature<&u::SumEven>{}), Help("偶号和值", "和值", 5, R"("r":)" + RangeJson(0, 710))},
      {"zhhz", 2, u::FilterIntKeepNew(Feature<&u::SumPrime>{}), Help("质号和值", "和值", 5, R"("r":)" + RangeJson(0, 351))},
      {"pjz", 2, u::FilterIntKeepNew(Feature<&u::Mean>{}), Help("平均值", tab, 5, R"("r":)" + RangeJson(27, 45))},
      {"lh", 1, u::FilterIntAdvNew(Feature<&u::Lh>{}, 19), Help("连号个数", tab, 2, R"("r":)" + RangeJson(0, 19))},
      {"zd", 3, u::FilterIntAdvNew(Feature<&u::Max>{}, 80), Help("最大号码", tab, 2, RangeAndInitial(1, 80, 0, 14))},
      {"zx", 3, u::FilterIntAdvNew(Feature<&u::Min>{}, 80), Help("最小号码", tab, 2, RangeAndInitial(1, 80, 0, 9))},
      {"hm012lu", 9, qxc::FilterDwNew(3, 21, qxc::FHit012Lu),
       Help("012路个数", tab, 4, R"("v":[)" + routeRanges + R"(],"t":)" + QuotedList({"0路个数", "1路个数", "2路个数"}))},
      {"xt.012lu", 9, qxc::FilterXtNew(qxc::FCount012LXt, route, 0),
       Help("012路形态", tab, 1, R"("v":)" + QuotedList(route) + "," + places)},
      {"joxt", 10, qxc::FilterXtNew(qxc::FCountJoXt, jo, 0), Help("奇偶形态", tab, 1, R"("v":)" + QuotedList(jo) + "," + places)},
      {"dxxt", 13, qxc::FilterXtNew(FCountDxXt, dx, 0), Help("大小形态", tab, 1, R"("v":)" + QuotedList(dx) + "," + places)},
      {"hmpp", 0, hmpp::FilterHmPpNew(21, 81),
       Help("号码匹配", tab, 1, R"("c":)" + sfc::NumberChoices(utils::kl8::kMax) + "," + count20i)},
      {"s.dw", 0, qxc::FilterDwNew(utils::kl8::kDraw, 81, qxc::FHitDw),
       Help("号码匹配 - 定位", tab, 3, R"("v":[)" + dwRanges + "]," + places)},
      {"lhjj", 98, Make<FilterLhJj>(), Help("邻号间距", tab, 1, R"("c":{"v":[)" + gapSizes + "]}," + RangeAndInitial(0, 10, 0, 20))},
      {"lhjj.max", 98, u::FilterIntAdvNew(Feature<&LhjjMax>{}, 80),
       Help("邻号间距 - 最大", tab, 2, RangeAndInitial(7, 79, 0, 14))},
      {"lhjj.min", 98, u::FilterIntAdvNew(Feature<&LhjjMin>{}, 80),
       Help("邻号间距 - 最小", tab, 2, RangeAndInitial(0, 79, 0, 9))},
      {"kjgl", 99, Make<FilterKjGl>(), Help("开奖过滤", "高级", 1, R"("h":"与历史任意一期开奖号码命中个数",)" + count20i)},
      {"mzfb", 103, [] { return std::unique_ptr<u::Module>(std::make_unique<FilterMzFb>(&u::kl8::NewFCode)); },
       Help("命中分布", "高级", 1, R"("t":)" + hitTitles)},
      {"znbc", 20, Make<FilterShrink>(),
       Help("中N保C", "～", 5,
            R"("t":["   中N保N-1   ","   中N保N-2   ","   中N保N-3   ","   中N保N-4   "],"v":[1,2,3,4])", "～"),
       true},
      {"sort.hot", 101,
       [hot = std::make_shared<const HitKl8>()] {
         // The HitKl8 object is created once, when the table is built, and is shared as const by
         // the modules this constructor makes. Each module gets its own new code set from the
         // driver.
         return std::unique_ptr<u::Module>(std::make_unique<FilterSortHot>(lot::kKl8, hot, u::kl8::Driver().NewCode()));
       },
       R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0})", true},
      {"zygs", 101, qxc::FilterJsNew(lot::kKl8), Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7))},
  };
  for (const auto& r : rows) {
    // Only "znbc" and "sort.hot" set the group flag and register as group modules; the other rows
    // take the ordinary path. The choice matters because a group module works on the whole set.
    u::RegisterModule(r.group ? u::NewModuleGroupInfo(r.key, r.weight, r.ctor, r.help)
                              : u::NewModuleInfo(r.key, r.weight, r.ctor, r.help),
                      {lot::kKl8});
  }
}

}  // namespace tw::filter::kl8
