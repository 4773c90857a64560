#include "backend/filter/ssq/filter.h"

#include <boost/json/value.hpp>

#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/ssq/hmpp.h"
#include "backend/filter/ssq/kjgl.h"
#include "backend/filter/ssq/values.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::ssq {

namespace u = tw::filter::utils;
using u::Feature;

using sfc::Help;
using sfc::Quoted;
using sfc::RangeAndInitial;
using sfc::RangeJson;

void RegisterTable(const TableDesc& t) {
  const int frontSpan = t.FrontMax - 1;
  const int picks = t.FrontPick + t.BackPick;
  // "s.dw": the smallest and largest number of each place of a sorted single.
  std::string places;
  for (int i = 0; i < t.FrontPick; ++i) {
    if (!places.empty()) places += ',';
    places += RangeJson(i + 1, t.FrontMax - t.FrontPick + i + 1);
  }
  for (int j = 0; j < t.BackPick; ++j) {
    places += ',';
    places += RangeJson(j + 1, t.BackMax - t.BackPick + j + 1);
  }
  std::string titles;
  for (const auto& title : t.PlaceTitles) {
    if (!titles.empty()) titles += ',';
    titles += Quoted(title);
  }

  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
  };
  const std::string count7 = R"("r":)" + RangeJson(0, 7);
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 7), Help("奇号个数", t.Tab, 2, count7)},
      {"dh", 1, t.CountBig, Help("大号个数", t.Tab, 2, count7)},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 7), Help("质号个数", t.Tab, 2, count7)},
      {"hm0lu", 1, u::FilterIntAdvNew(Feature<&u::Count0Lu>{}, 7), Help("0路个数", t.Tab, 2, RangeAndInitial(0, 7, 0, 7))},
      {"hm1lu", 1, u::FilterIntAdvNew(Feature<&u::Count1Lu>{}, 7), Help("1路个数", t.Tab, 2, RangeAndInitial(0, 7, 0, 7))},
      {"hm2lu", 1, u::FilterIntAdvNew(Feature<&u::Count2Lu>{}, 7), Help("2路个数", t.Tab, 2, RangeAndInitial(0, 7, 0, 7))},
      {"ac", 4, u::FilterIntKeepNew(Feature<&u::Ac>{}), Help("AC值", t.Tab, 5, RangeAndInitial(1, 15, 0, 15))},
      {"jhjj", 4, u::FilterIntKeepNew(Feature<&u::Kd>{}),
       Help("跨度", t.Tab, 5, RangeAndInitial(1, frontSpan, 0, frontSpan))},
      {"hz", 2, u::FilterIntKeepNew(Feature<&u::Sum>{}), Help("和值", t.Tab, 5, R"("r":)" + RangeJson(0, 188))},
      {"hzw", 2, u::FilterIntAdvNew(Feature<&u::SumWei>{}, 9), Help("和值尾数", t.Tab, 2, R"("r":)" + RangeJson(0, 9))},
      {"jhhz", 2, u::FilterIntKeepNew(Feature<&u::SumOdd>{}), Help("奇号和值", t.Tab, 5, R"("r":)" + RangeJson(0, 175))},
      {"ohhz", 2, u::FilterIntKeepNew(Feature<&u::SumEven>{}), Help("偶号和值", t.Tab, 5, R"("r":)" + RangeJson(0, 172))},
      {"zhhz", 2, u::FilterIntKeepNew(Feature<&u::SumPrime>{}), Help("质号和值", t.Tab, 5, R"("r":)" + RangeJson(0, 188))},
      {"pjz", 2, u::FilterIntKeepNew(Feature<&u::Mean>{}), Help("平均值", t.Tab, 5, R"("r":)" + RangeJson(25, 45))},
      {"kjgl", 99, t.KjGl,
       Help("开奖过滤", t.KjGlTab, 1,
            R"("h":"与历史任意一期开奖号码命中个数","r":{)" + RangeAndInitial(0, t.FrontPick, 0, t.FrontPick) +
                R"(},"b":{)" + RangeAndInitial(0, t.BackPick, 0, t.BackPick) + "}")},
      {"hmpp", 0, t.HmPp,
       Help("号码匹配", t.Tab, 1,
            R"("r":{"c":)" + sfc::NumberChoices(t.FrontMax) + "," + RangeAndInitial(0, t.FrontPick, 0, t.FrontPick) +
                R"(},"b":{"c":)" + sfc::NumberChoices(t.BackMax) + "," + RangeAndInitial(0, t.BackPick, 0, t.BackPick) + "}")},
      {"s.dw", 0, qxc::FilterDwNew(picks, 36, qxc::FHitDw),
       Help("号码匹配 - 定位", t.Tab, 3, R"("v":[)" + places + R"(],"t":[)" + titles + "]")},
      {"zygs", 101, qxc::FilterJsNew(t.Game), Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7))},
  };
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), {t.Game});
}

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kSsq});
  TableDesc t;
  t.Game = lot::kSsq;
  t.CountBig = u::FilterIntAdvNew(Feature<&CountBig>{}, 7);
  t.HmPp = [] { return std::unique_ptr<u::Module>(std::make_unique<FilterHmPp>()); };
  t.KjGl = [] { return std::unique_ptr<u::Module>(std::make_unique<FilterKjGl>()); };
  t.FrontMax = u::ssq::kRedMax;
  t.BackMax = u::ssq::kBlueMax;
  t.FrontPick = u::ssq::kRedPick;
  t.BackPick = u::ssq::kBluePick;
  t.Tab = "常规";
  t.KjGlTab = "高级";
  t.PlaceTitles = {"红1", "红2", "红3", "红4", "红5", "红6", "蓝1"};
  RegisterTable(t);
}

}  // namespace tw::filter::ssq
