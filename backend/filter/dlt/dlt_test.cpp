// The two-zone conditions over this game's zones: its table sizes, counter
// layout and messages, checked against its real draws.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "backend/filter/dlt/hmpp.h"
#include "backend/filter/dlt/kjgl.h"
#include "backend/filter/dlt/values.h"
#include "backend/filter/ssq/hmpp.h"
#include "backend/filter/ssq/kjgl.h"
#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/dlt/dlt.h"

namespace tw::filter::dlt {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
auto Single = t::Single<utils::dlt::code>;

// The two games need filter types of their own; if one became an alias of the other, the build
// would stop here.
static_assert(!std::is_same_v<FilterHmPp, ssq::FilterHmPp> && !std::is_same_v<FilterKjGl, ssq::FilterKjGl>);

const std::vector<Draw>& Draws() {
  // Read on the first call and never destroyed, so the returned reference stays valid until the
  // program ends.
  static const auto* draws = new std::vector<Draw>(t::ReadDraws("dlt.csv"));
  return *draws;
}

// Runs during static initialization, before the tests start. googletest takes ownership of the
// environment, so it must not be deleted here.
const auto* const env = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_dlt_kjgl_", [] { return t::HistoryEnv::Fill{{lot::kDlt, Draws()}}; }));

std::string Condition(const char* key, const std::string& params) {
  return std::string(R"({"m":")") + key + R"(","p":)" + params + "}";
}

// "01 02 ... 35" as a JSON list.
std::string AllFronts() {
  std::vector<int> v;
  for (int n = 1; n <= 35; ++n) v.push_back(n);
  return t::JsonList(v);
}

TEST(DltHmPp, BothBacksMustBeChosen) {
  Prepared<FilterHmPp> p;
  // With all 35 front numbers picked the front count is 5 for every single, so the back zone alone
  // decides.
  ASSERT_FALSE(p.Prepare(
      Condition("hmpp", R"({"v":{"r":[5],"b":[2]},"c":{"r":)" + AllFronts() + R"(,"b":[1,2]}})")));
  struct Case {
    const char* single;
    bool matched;
  } cases[] = {
      {"01 02 03 04 05+01 02", true},
      {"31 32 33 34 35+02 01", true},
      {"01 02 03 04 05+01 03", false},
      {"01 02 03 04 05+11 12", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.m.Execute(Single(c.single)), c.matched) << c.single;
  // Back 01 is picked and 03 is not, which gives the pair 5 and 1; a back count of 1 is not
  // accepted.
  EXPECT_EQ(p.m.Param.Count(Single("01 02 03 04 05+01 03").Numbers()), (std::pair<int, int>{5, 1}));
}

TEST(DltHmPp, RefusesValuesOutsideThisGamesTables) {
  struct Case {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"v":{"r":[0,5],"b":[0,2]},"c":{"r":[35],"b":[12]}})", ""},
      {R"({"v":{"r":[6],"b":[0]},"c":{"r":[1],"b":[1]}})", "前区号码范围有误: 6"},
      {R"({"v":{"r":[0],"b":[3]},"c":{"r":[1],"b":[1]}})", "后区号码范围有误: 3"},
      {R"({"v":{"r":[0],"b":[0]},"c":{"r":[36],"b":[1]}})", "前区命中个数有误: 36"},
      {R"({"v":{"r":[0],"b":[0]},"c":{"r":[1],"b":[13]}})", "后区命中个数有误: 13"},
      {R"({"v":{"r":[0]},"c":{"r":[1],"b":[1]}})", "后区号码范围为空"},
  };
  for (const auto& c : cases) {
    Prepared<FilterHmPp> p;
    EXPECT_EQ(p.Prepare(Condition("hmpp", c.params)).message(), c.message) << c.params;
  }
  // A condition without parameters gets the message for a missing front count list.
  Prepared<FilterHmPp> none;
  EXPECT_EQ(none.Prepare(R"({"m":"hmpp"})").message(), "前区号码范围为空");
}

TEST(DltKjGl, MessagesNameEachZone) {
  // Both zones accept counts up to 7 and refuse 8, and an empty list is refused like a missing
  // one.
  struct Case {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"vr":[0,7],"vb":[0,7]})", ""},
      {R"({"vb":[0]})", "前区命中范围为空"},
      {R"({"vr":[0],"vb":[]})", "后区命中范围为空"},
      {R"({"vr":[8],"vb":[0]})", "前区命中范围有误: 8"},
      {R"({"vr":[0],"vb":[8]})", "后区命中范围有误: 8"},
  };
  for (const auto& c : cases) {
    Prepared<FilterKjGl> p;
    EXPECT_EQ(p.Prepare(Condition("kjgl", c.params)).message(), c.message) << c.params;
  }
  // Unmarshal is called directly here, as the text form needs the parameters alone and no filter.
  ParamsKjGl p;
  const auto v = boost::json::parse(R"({"t":10,"vr":[0,1],"vb":[0],"c":{"n":8,"x":10}})");
  ASSERT_FALSE(p.Unmarshal(&v));
  EXPECT_EQ(p.String(), "保留|近10期|[0,1] + [0]|8~10");
}

// Compares the filter's count with the one CountingDraws gets from the same draws, for every mix
// of window, accepted counts and single.
TEST(DltKjGl, HitCountsAgainstItsHistory) {
  const auto& all = Draws();
  const std::int64_t mid = all[200].issue;
  // Three of the five fixed singles are codes of real draws, which match their own draw in both
  // zones; random picks would hardly do that.
  std::vector<std::string> singles = {"01 02 03 04 05+01 02", "31 32 33 34 35+11 12", all.front().code,
                                      t::Latest(all, 1)[0].code, t::Latest(all, 1, mid)[0].code};
  // The fixed seed makes each run test the same picks.
  std::mt19937 rng(11);
  // Eleven random singles join the five fixed ones. The sets drop repeated numbers and keep each
  // zone ascending.
  while (singles.size() < 16) {
    std::set<int> fronts, backs;
    while (fronts.size() < 5) fronts.insert(static_cast<int>(rng() % 35) + 1);
    while (backs.size() < 2) backs.insert(static_cast<int>(rng() % 12) + 1);
    singles.push_back(t::SingleText({fronts.begin(), fronts.end()}, {backs.begin(), backs.end()}));
  }
  // Each window is given twice: as the query and request the filter reads, and as the draws
  // expected from them. The second one ends by issue through "ss" in the request.
  struct Window {
    std::string query;
    std::string request;
    std::vector<Draw> draws;
  } windows[] = {
      {R"("q":{"by":0,"limit":300})", "{}", t::Latest(all, 300)},
      {R"("t":20)", R"({"ss":)" + std::to_string(mid) + "}", t::Latest(all, 20, mid)},
  };
  // The last pair accepts every front count from 0 to 5, so only two back hits matter there.
  struct Counts {
    std::vector<int> vr, vb;
  } counts[] = {{{0}, {0}}, {{1, 2}, {0, 1}}, {{2, 3, 4, 5}, {1, 2}}, {{0, 1, 2, 3, 4, 5}, {2}}};
  for (const auto& w : windows) {
    for (const auto& c : counts) {
      Prepared<FilterKjGl> p;
      ASSERT_FALSE(p.Prepare(Condition("kjgl", "{" + w.query + R"(,"vr":)" + t::JsonList(c.vr) + R"(,"vb":)" +
                                                   t::JsonList(c.vb) + R"(,"c":{"n":1,"x":15}})"),
                             w.request));
      // Checked first, because counts taken over windows of different length could not be
      // compared.
      ASSERT_EQ(p.m.Param.Rows().size(), w.draws.size());
      for (const auto& s : singles) {
        const std::int64_t want = t::CountingDraws(s, w.draws, c.vr, c.vb);
        const auto b = Single(s);
        EXPECT_EQ(p.m.Param.Num(b.Numbers()), want) << s << " " << w.query << " vr " << t::JsonList(c.vr);
        // The "c" limits 1 to 15 judge the number of counting draws, so a single without any such
        // draw is refused.
        EXPECT_EQ(p.m.Execute(b), want >= 1 && want <= 15) << s;
      }
    }
  }
}

TEST(DltValues, BigFromFront18AndBack7) {
  struct Case {
    std::vector<std::uint8_t> numbers;
    std::int64_t count, sumBig, sumSmall;
  } cases[] = {
      {{1, 2, 3, 4, 18, 6, 7}, 2, 25, 16},
      {{1, 2, 3, 4, 17, 6, 6}, 0, 0, 39},
      // A number counts by its place: front 7 is small, back 7 is big.
      {{7, 8, 9, 10, 11, 7, 1}, 1, 7, 46},
      {{31, 32, 33, 34, 35, 11, 12}, 7, 188, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountBig(c.numbers), c.count);
    EXPECT_EQ(SumBig(c.numbers), c.sumBig);
    EXPECT_EQ(SumSmall(c.numbers), c.sumSmall);
    // Every number is either big or small, so the two sums must add up to the whole, as 25 and 16
    // make 41.
    EXPECT_EQ(SumBig(c.numbers) + SumSmall(c.numbers), utils::Sum(c.numbers));
  }
}

}  // namespace
}  // namespace tw::filter::dlt
