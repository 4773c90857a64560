/*
 * Registers the filter entry and the module table of the seven-of-30 game. Each row pairs a key
 * and weight with a constructor and the help text that describes its input, and one loop turns the
 * rows into registry entries for lot::kQlc alone. Most rows wrap a feature function that reduces a
 * combination to one number, while the number match, the position grid and the formula module
 * bring their own logic.
 */
#include "backend/filter/qlc/filter.h"

#include <memory>

#include "backend/filter/dc/cbf/hmpp/hmpp.h"
#include "backend/filter/qlc/func.h"
#include "backend/filter/qxc/dw.h"
#include "backend/filter/qxc/js.h"
#include "backend/filter/sfc/help.h"
#include "backend/filter/utils/element.h"

namespace tw::filter::qlc {

namespace u = tw::filter::utils;
using sfc::Help;
using sfc::RangeAndInitial;
using sfc::RangeJson;
using u::Feature;

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kQlc});
  const std::string tab = "基础";
  // Counts run from 0 to 7 because a combination has seven numbers. count7 gives only the range,
  // and count7i adds an initial selection.
  const std::string count7 = R"("r":)" + RangeJson(0, 7);
  const std::string count7i = RangeAndInitial(0, 7, 0, 7);
  struct Row {
    const char* key;
    std::int64_t weight;
    u::ModuleNew ctor;
    std::string help;
  };
  // CountBig is this game's own function, with 16 as the first big number. The position grid has
  // 31 columns because a number is used directly as the column index, so 30 needs column 30 and
  // column 0 matches no number. The span ends at 29, the distance from 1 to 30.
  const Row rows[] = {
      {"jh", 1, u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 5), Help("奇号个数", tab, 2, count7)},
      {"dh", 1, u::FilterIntAdvNew(Feature<&CountBig>{}, 5), Help("大号个数", tab, 2, count7)},
      {"zh", 1, u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 5), Help("质号个数", tab, 2, count7)},
      {"hm0lu", 1, u::FilterIntAdvNew(Feature<&u::Count0Lu>{}, 5), Help("0路个数", tab, 2, count7i)},
      {"hm1lu", 1, u::FilterIntAdvNew(Feature<&u::Count1Lu>{}, 5), Help("1路个数", tab, 2, count7i)},
      {"hm2lu", 1, u::FilterIntAdvNew(Feature<&u::Count2Lu>{}, 5), Help("2路个数", tab, 2, count7i)},
      {"ac", 4, u::FilterIntKeepNew(Feature<&u::Ac>{}), Help("AC值", tab, 5, RangeAndInitial(1, 15, 0, 15))},
      {"jhjj", 4, u::FilterIntKeepNew(Feature<&u::Kd>{}), Help("跨度", tab, 5, RangeAndInitial(1, 29, 0, 29))},
      {"hz", 2, u::FilterIntKeepNew(Feature<&u::Sum>{}), Help("和值", tab, 5, R"("r":)" + RangeJson(0, 188))},
      {"hzw", 2, u::FilterIntAdvNew(Feature<&u::SumWei>{}, 9), Help("和值尾数", tab, 2, R"("r":)" + RangeJson(0, 9))},
      {"jhhz", 2, u::FilterIntKeepNew(Feature<&u::SumOdd>{}), Help("奇号和值", tab, 5, R"("r":)" + RangeJson(0, 175))},
      {"ohhz", 2, u::FilterIntKeepNew(Feature<&u::SumEven>{}), Help("偶号和值", tab, 5, R"("r":)" + RangeJson(0, 172))},
      {"zhhz", 2, u::FilterIntKeepNew(Feature<&u::SumPrime>{}), Help("质号和值", tab, 5, R"("r":)" + RangeJson(0, 188))},
      {"pjz", 2, u::FilterIntKeepNew(Feature<&u::Mean>{}), Help("平均值", tab, 5, R"("r":)" + RangeJson(25, 45))},
      {"hmpp", 0, hmpp::FilterHmPpNew(8, 31),
       Help("号码匹配", tab, 1, R"("c":)" + sfc::NumberChoices(utils::qlc::kMax) + "," + count7i)},
      {"s.dw", 0, qxc::FilterDwNew(utils::qlc::kLen, 31, qxc::FHitDw),
       Help("号码匹配 - 定位", tab, 3, sfc::PlaceGrid(utils::qlc::kLen, utils::qlc::kMax))},
      {"zygs", 101, qxc::FilterJsNew(lot::kQlc), Help("自由公式", "高级", 1, R"("h":"",)" + count7i)},
  };
  // Registers in table order, so the rows with weight 0 come after the basic values and before the
  // formula module.
  for (const auto& r : rows) u::RegisterModule(u::NewModuleInfo(r.key, r.weight, r.ctor, r.help), {lot::kQlc});
}

}  // namespace tw::filter::qlc
