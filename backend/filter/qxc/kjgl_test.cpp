/*
 * Checks the filter's hit counts against a plain second count. Matching compares a bet with each
 * draw number by number, while the filter goes through its counter rows; both work on the draws
 * from qxc.csv, which the history environment also stores for the game. Latest cuts out the window
 * a case expects.
 */
#include "backend/filter/qxc/kjgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/qxc/code.h"

namespace tw::filter::qxc {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
auto Single = t::Single<utils::qxc::code>;

// The last 40 published draws, oldest first (seventh numbers up to 14).
const std::vector<Draw>& Draws() {
  // Read once on first use and deliberately not deleted, so no destructor runs at exit while
  // something still refers to it. The minimum keeps the start iterator valid for a list shorter
  // than 40.
  static const auto* draws = [] {
    auto all = t::ReadDraws("qxc.csv");
    return new std::vector<Draw>(all.end() - std::min<std::ptrdiff_t>(40, static_cast<std::ptrdiff_t>(all.size())), all.end());
  }();
  return *draws;
}

// Registered before main, so the history is in place when the first test prepares a module.
const auto* const env = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_qxc_kjgl_", [] { return t::HistoryEnv::Fill{{lot::kQxc, Draws()}}; }));

std::string Condition(const std::string& params) { return R"({"m":"kjgl","p":)" + params + "}"; }
std::string Request(std::int64_t ss) { return R"({"ss":)" + std::to_string(ss) + "}"; }

// The seven numbers of '8 5 5 8 5 1+1'.

// The window draws whose hits of positions 1-6 are in vr and whose seventh
// hit is in vb.
std::int64_t Matching(const std::vector<int>& bet, const std::vector<Draw>& window, const std::vector<int>& vr,
                      const std::vector<int>& vb) {
  // f runs from 0 to 6 and s is 0 or 1. With vr {1, 2} and vb {0}, a draw with f = 2 and s = 1
  // doesn't count, because both must be accepted.
  std::int64_t n = 0;
  for (const auto& d : window) {
    const auto draw = tw::testing::DrawNumbers(d.code);
    int f = 0;
    for (int p = 0; p < 6; ++p) f += bet[p] == draw[p];
    const int s = bet[6] == draw[6];
    // The comparisons make this a yes or no, so a draw adds at most 1 even if a list repeats a
    // value.
    n += std::count(vr.begin(), vr.end(), f) > 0 && std::count(vb.begin(), vb.end(), s) > 0;
  }
  return n;
}

// Writes the form the codec reads, with a plus before the seventh number: 0 1 2 3 4 5+6.
std::string Text(const std::vector<int>& n) {
  std::string s;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i > 0) s += i == 6 ? "+" : " ";
    s += std::to_string(n[i]);
  }
  return s;
}

TEST(QxcKjGl, WindowsCountsAndTexts) {
  const auto& all = Draws();
  // Twenty older draws lie before this one, enough to fill the window of 10 that ends ahead of it.
  const std::int64_t mid = all[20].issue;
  // "t" of 0 or -2 falls back to 3 draws, and a "q" without "limit" means 30. Cases without "c"
  // accept only a count of 0.
  const struct {
    std::string params;
    std::string request;
    std::vector<Draw> window;
    std::vector<int> vr, vb;
    std::string text;
  } cases[] = {
      {R"({"vr":[0,1],"vb":[0,1]})", "{}", t::Latest(all, 3), {0, 1}, {0, 1}, "保留|近3期|[0,1] + [0,1]|0~0"},
      {R"({"t":0,"vr":[1,2],"vb":[0]})", Request(mid), t::Latest(all, 3, mid), {1, 2}, {0}, "保留|近3期|[1,2] + [0]|0~0"},
      {R"({"t":-2,"vr":[2],"vb":[0,1]})", "{}", t::Latest(all, 3), {2}, {0, 1}, "保留|近3期|[2] + [0,1]|0~0"},
      {R"({"t":10,"vr":[1,2],"vb":[0,1],"c":{"n":2,"x":5}})", Request(mid), t::Latest(all, 10, mid), {1, 2},
       {0, 1}, "保留|近10期|[1,2] + [0,1]|2~5"},
      {R"({"q":{"by":0},"vr":[0],"vb":[0],"c":{"n":10,"x":30},"d":true})", "{}", t::Latest(all, 30), {0}, {0},
       "滤除|近30期|[0] + [0]|10~30"},
      {R"({"q":{"by":0,"limit":5},"vr":[1],"vb":[1],"c":{"n":0,"x":1}})", "{}", t::Latest(all, 5), {1}, {1},
       "保留|近5期|[1] + [1]|0~1"},
  };
  // The second bet reaches the last counter of both blocks, 59 and 74.
  const std::vector<std::vector<int>> bets = {{0, 1, 2, 3, 4, 5, 6}, {9, 9, 9, 9, 9, 9, 14}, {5, 0, 5, 8, 1, 3, 0},
                                              {1, 4, 7, 2, 5, 8, 10}, {3, 3, 3, 3, 3, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Prepared<FilterKjGl> k;
    ASSERT_FALSE(k.Prepare(Condition(c.params), c.request));
    // Compared first, since a window of another length would make the counts below meaningless.
    ASSERT_EQ(k.m.Param.Rows().size(), c.window.size());
    EXPECT_EQ(k.m.Param.String(), c.text);
    for (const auto& bet : bets) {
      const auto b = Single(Text(bet));
      const std::int64_t want = Matching(bet, c.window, c.vr, c.vb);
      EXPECT_EQ(k.m.Param.Num(b.Numbers()), want) << Text(bet);
      EXPECT_EQ(k.m.Execute(b), k.m.Param.Count.In(want) != k.m.Param.Delete) << Text(bet);
      const auto d = k.m.Debug(b);
      // Debug reports the range test alone; "d" flips only the result of Execute above.
      EXPECT_EQ(d.Passed, k.m.Param.Count.In(want));
    }
  }
}

TEST(QxcKjGl, ADrawMatchesItselfAndTheSeventhNumber14Counts) {
  const auto& all = Draws();
  Prepared<FilterKjGl> k;
  // Six hits plus the seventh means all seven numbers agree, so every draw of the window counts at
  // least itself and lands in 1~99.
  ASSERT_FALSE(k.Prepare(Condition(R"({"t":40,"vr":[6],"vb":[1],"c":{"n":1,"x":99}})")));
  ASSERT_EQ(k.m.Param.Rows().size(), 40u);
  for (const auto& d : all) EXPECT_TRUE(k.m.Execute(Single(Text(tw::testing::DrawNumbers(d.code))))) << d.code;
  EXPECT_EQ(k.m.Execute(Single("9 9 9 9 9 9+14")), Matching({9, 9, 9, 9, 9, 9, 14}, all, {6}, {1}) > 0);
  // A seventh number of 14 in the window, then a bet that differs there.
  const auto fourteen = std::find_if(all.begin(), all.end(), [](const Draw& d) { return tw::testing::DrawNumbers(d.code)[6] == 14; });
  if (fourteen != all.end()) {
    auto n = tw::testing::DrawNumbers(fourteen->code);
    EXPECT_TRUE(k.m.Execute(Single(Text(n))));
    // The bet now misses its own draw at the seventh position, so only another draw equal to the
    // changed bet could count.
    n[6] = 13;
    EXPECT_EQ(k.m.Param.Num(Single(Text(n)).Numbers()), Matching(n, all, {6}, {1}));
  }
  // With "vr" [0] and "vb" [0] a draw counts only when no position agrees.
  Prepared<FilterKjGl> none;
  ASSERT_FALSE(none.Prepare(Condition(R"({"t":40,"vr":[0],"vb":[0],"c":{"n":0,"x":99}})")));
  // This bet is itself a draw of the window, with the hit pair 6 and 1, so that draw must stay out
  // of the count.
  const auto first = tw::testing::DrawNumbers(all.front().code);
  EXPECT_EQ(none.m.Param.Num(Single(Text(first)).Numbers()), Matching(first, all, {0}, {0}));
}

TEST(QxcKjGl, TenToFourteenAtTheFirstSixPositionsHitsNothing) {
  Prepared<FilterKjGl> k;
  // Without the limit in Num, 14 at p = 1 would read counter 10 + 14 = 24, which stands for digit
  // 4 at position 3. The bet has that digit too, so such a draw would be counted with one hit too
  // many.
  ASSERT_FALSE(k.Prepare(Condition(R"({"t":40,"vr":[0],"vb":[0,1],"c":{"n":0,"x":99}})")));
  const auto b = Single("1+23 4 5 6 7 8");  // 14 at position 2
  ASSERT_EQ(b.Numbers()[1], 14);
  std::vector<int> bet = {1, 14, 4, 5, 6, 7, 8};
  EXPECT_EQ(k.m.Param.Num(b.Numbers()), Matching(bet, Draws(), {0}, {0, 1}));
}

TEST(QxcKjGl, RefusesBadParameters) {
  // 8 is the first value outside the eight hit flags. Leaving "c" out is allowed, but giving it
  // only one bound is refused.
  const struct {
    std::string params;
    std::string message;
  } cases[] = {
      {"null", "命中范围为空"},
      {R"({"vb":[0]})", "命中范围为空"},
      {R"({"vr":3,"vb":[0]})", "命中范围为空"},
      {R"({"vr":[1]})", "命中范围为空"},
      {R"({"vr":[8],"vb":[0]})", "命中范围有误: 8"},
      {R"({"vr":[1],"vb":[-1]})", "命中范围有误: -1"},
      {R"({"vr":["1"],"vb":[0]})", "value at index 0 doesn't contain number; it contains string"},
      {R"({"vr":[1],"vb":[0],"c":{"n":1}})", "缺少必要的范围字段 'n' 或 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Prepared<FilterKjGl> k;
    auto err = k.Prepare(Condition(c.params));
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.message);
  }
}

}  // namespace
}  // namespace tw::filter::qxc
