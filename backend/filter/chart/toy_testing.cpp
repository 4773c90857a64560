/*
 * Builds one small chart set and hands its initializer to the chart registry under the test game's
 * id. The initializer fixes the table sizes first, then adds a line value and four table rows to
 * the Utils it is given, and ends with the menu group that refers to those rows by key.
 */
#include "backend/filter/chart/toy_testing.h"

#include <mutex>

#include "backend/filter/chart/lhc.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/testing/test_codec.h"

namespace tw::filter::chart::testing {

namespace {

help::ChartItem Header(const char* title, help::FtCellStat stat, std::vector<std::string> subs) {
  help::ChartItem h;
  h.Title = title;
  h.Stat = stat;
  h.Width = 1;
  h.SubTitle = std::move(subs);
  return h;
}

tw::Error InitToy(Utils& u) {
  u.Len = 4;
  u.LenOne = 3;
  u.LenTwo = 1;
  u.Max = Sizes{10, 5, 35, 6};
  std::vector<std::string> numbers;
  for (unsigned n = 1; n <= 10; ++n) numbers.push_back(help::TwoDigit(n));
  std::vector<std::string> ratios;
  // RatioText(3, k) for k from 0 to 3 gives four sub-titles, one for each possible split of three
  // numbers.
  for (int k = 0; k <= 3; ++k) ratios.push_back(help::RatioText(3, k));

  u.AddFuncNew("hz", Wrap([](Numbers b) { return utils::Sum(b); }));
  u.AddChartFunc("hm", u.Row(&Utils::CtHmOne), Header("号码分布", help::tsLh, numbers),
                 help::Description{"号码分布", "", "分布"});
  u.AddChartFunc("jo", u.Row(&Utils::CtOddRatio), Header("奇偶比例", help::tsYl, ratios));

  Lhc l;
  l.Fmt = FmtLtc;
  // Takes at most the first three bytes, so the fourth number stays out and a shorter combination
  // is not read past its end.
  l.Code = [](Numbers b) { return std::vector<std::uint8_t>(b.begin(), b.begin() + std::min<std::size_t>(3, b.size())); };
  l.CT = &u;
  l.Zero = {1, 2, 3};
  l.ID = u.id;
  l.Min = 1;
  l.Max = 10;
  l.Len = 11;
  l.LenOff = 1;
  u.AddChartFunc("lm", l.CtLmFb(), Header("邻码分布", help::tsLh, numbers));
  u.AddChartFunc("spj", CtHzSpj, Header("和值升平降", help::tsNo, {"升", "平", "降"}));

  Group g{"走势", {}, 3};
  // These keys must match the ones registered above; "hz" is a line value, so it has no entry.
  for (const char* k : {"hm", "jo", "lm", "spj"}) g.List.push_back(Item{k, help::Description{k, "", "走势"}, "", 0});
  u.ChartSet.push_back(std::move(g));
  return {};
}

}  // namespace

void RegisterToyChartSet() {
  // The flag lets repeated or concurrent calls register the set once.
  static std::once_flag once;
  std::call_once(once, [] { RegisterChartSet({utils::testing::kTestGame}, InitToy); });
}

}  // namespace tw::filter::chart::testing
