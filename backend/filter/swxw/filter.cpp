#include "backend/filter/swxw/filter.h"

#include <memory>

#include "backend/filter/dc/cbf/hmpp/hmpp.h"
#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/swxw/func.h"
#include "backend/filter/swxw/kjgl.h"
#include "backend/filter/utils/element.h"

namespace tw::filter::swxw {

namespace u = tw::filter::utils;
using sfc::Help;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::k15x5});
  const std::string tab = "基础";
  auto upTo = [](int x) { return R"("r":)" + RangeJson(0, x); };
  const std::string count5i = RangeAndInitial(0, 5, 0, 5);
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
  };
  // Values beyond a FilterIntAdv table ("swhz" reaches 26) read as not
  // chosen, as do ticks beyond it.
  const Row rows[] = {
      {"hz", 2, u::FilterIntAdvNew(Feature<&u::Sum>{}, 65), Help("和值", tab, 2, upTo(68))},
      {"swhz", 2, u::FilterIntAdvNew(Feature<&u::SumFirstLast>{}, 16),
       Help("首尾和值", tab, 2, upTo(16), "最小号码与最大号码的和")},
      {"jhhz", 2, u::FilterIntAdvNew(Feature<&u::SumOdd>{}, 55), Help("奇号和值", tab, 2, upTo(67))},
      {"ohhz", 2, u::FilterIntAdvNew(Feature<&u::SumEven>{}, 50), Help("偶号和值", tab, 2, upTo(62))},
      {"zhhz", 2, u::FilterIntAdvNew(Feature<&u::SumPrime>{}, 65), Help("质号和值", tab, 2, upTo(55))},
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 5), Help("奇号个数", tab, 2, upTo(5))},
      {"dh", 1, u::FilterIntAdvNew(Feature<&CountBig>{}, 5), Help("大号个数", tab, 2, upTo(5))},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 5), Help("质号个数", tab, 2, upTo(5))},
      {"hm0lu", 1, u::FilterIntAdvNew(Feature<&u::Count0Lu>{}, 5), Help("0路个数", tab, 2, count5i)},
      {"hm1lu", 1, u::FilterIntAdvNew(Feature<&u::Count1Lu>{}, 5), Help("1路个数", tab, 2, count5i)},
      {"hm2lu", 1, u::FilterIntAdvNew(Feature<&u::Count2Lu>{}, 5), Help("2路个数", tab, 2, count5i)},
      {"ac", 4, u::FilterIntKeepNew(Feature<&u::Ac>{}), Help("AC值", tab, 5, RangeAndInitial(1, 10, 0, 10))},
      {"jhjj", 4, u::FilterIntKeepNew(Feature<&u::Kd>{}),
       Help("跨度", tab, 5, RangeAndInitial(1, 14, 0, 14), "间隔（跨度）：最小号码与最大号码的差")},
      {"kjgl", 99, [] { return std::unique_ptr<u::Module>(std::make_unique<FilterKjGl>()); },
       Help("开奖过滤", "高级", 1, R"("h":"与历史任意一期开奖号码命中个数",)" + count5i)},
      {"hmpp", 0, hmpp::FilterHmPpNew(6, 16),
       Help("号码匹配", tab, 1, R"("c":)" + sfc::NumberChoices(utils::swxw::kMax) + "," + count5i)},
      {"s.dw", 0, qxc::FilterDwNew(utils::swxw::kLen, 16, qxc::FHitDw),
       Help("号码匹配 - 定位", tab, 3, sfc::PlaceGrid(utils::swxw::kLen, utils::swxw::kMax))},
      {"zygs", 101, qxc::FilterJsNew(lot::k15x5), Help("自由公式", "高级", 1, R"("h":"",)" + RangeAndInitial(0, 7, 0, 7))},
  };
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), {lot::k15x5});
}

}  // namespace tw::filter::swxw
