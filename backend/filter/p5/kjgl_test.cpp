/*
 * Fills a test history for three games, then compares the draw-window filter with a plain recount
 * of the same draws. Matching works on digit texts and so shares none of the filter's counter
 * rows. The draw lists are built once and serve both as the stored history and as the source of
 * the expected windows, so their order and indices matter to the tests.
 */
#include "backend/filter/p5/kjgl.h"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/filter/utils/p5/p5.h"

namespace tw::filter::p5 {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
auto Single5 = t::Single<utils::p5::code>;
auto Single3 = t::Single<utils::p3::code>;

struct Five : FilterKjGl {
  // The test wrapper is declared by type alone, with no constructor arguments, so each subclass
  // fixes a game and its codec.
  Five() : FilterKjGl(lot::kP5, utils::p5::New) {}
};
struct P3 : FilterKjGl {
  P3() : FilterKjGl(lot::kP3, utils::p3::New) {}
};
struct Fc3d : FilterKjGl {
  // Shares the codec with P3; only the game id, and with it the history that is read, differs.
  Fc3d() : FilterKjGl(lot::k3d, utils::p3::New) {}
};
// The five-digit codec over the three-digit history: every draw is refused.
struct P3ReadAsFive : FilterKjGl {
  P3ReadAsFive() : FilterKjGl(lot::kP3, utils::p5::New) {}
};

std::vector<Draw> Last(const std::string& file, std::size_t n) {
  auto all = t::ReadDraws(file);
  // The smaller of n and the file's size keeps the start iterator inside the list when the file is
  // short.
  return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
}

// Small histories before the real ones, so a window ending at the first real
// issue holds exactly them.
const std::vector<Draw> kFiveFixture = {
    {2003001, "2003-01-02", "12345"}, {2003002, "2003-01-04", "12000"}, {2003003, "2003-01-06", "99999"}};
const std::vector<Draw> kThreeFixture = {{2003001, "2003-01-02", "123"}, {2003002, "2003-01-04", "456"}};

// The fixture goes first, so its draws take the lowest indices: the first real draw is at index 3
// for the five-digit game and at index 2 for P3.
std::vector<Draw> With(std::vector<Draw> fixture, const std::vector<Draw>& real) {
  fixture.insert(fixture.end(), real.begin(), real.end());
  return fixture;
}

const std::vector<Draw>& FiveDraws() {
  // Built on the first call and never freed, so references to the list stay valid for the whole
  // run.
  static const auto* d = new std::vector<Draw>(With(kFiveFixture, Last("p5.csv", 40)));
  return *d;
}
const std::vector<Draw>& P3Draws() {
  static const auto* d = new std::vector<Draw>(With(kThreeFixture, Last("p3.csv", 40)));
  return *d;
}
const std::vector<Draw>& Fc3dDraws() {
  static const auto* d = new std::vector<Draw>(Last("3d.csv", 40));
  return *d;
}

// Registered while globals are initialised, before the tests run; the test framework owns the
// environment and deletes it.
const auto* const env = ::testing::AddGlobalTestEnvironment(new t::HistoryEnv("tw_filter_p5_kjgl_", [] {
  return t::HistoryEnv::Fill{{lot::kP5, FiveDraws()}, {lot::kP3, P3Draws()}, {lot::k3d, Fc3dDraws()}};
}));

// The parameters are pasted in unquoted, so the text null becomes a JSON null rather than a
// string.
std::string Condition(const std::string& params) { return R"({"m":"kjgl","p":)" + params + "}"; }
std::string Request(std::int64_t ss) { return R"({"ss":)" + std::to_string(ss) + "}"; }

// The digits of a draw or bet text, one per character.
std::vector<int> Digits(const std::string& text) {
  std::vector<int> d;
  for (char c : text) d.push_back(c - '0');
  return d;
}

// The window draws on which the bet's direct hits are one of v.
std::int64_t Matching(const std::string& bet, const std::vector<Draw>& window, const std::vector<int>& v) {
  const auto b = Digits(bet);
  std::int64_t n = 0;
  for (const auto& d : window) {
    const auto draw = Digits(d.code);
    int h = 0;
    // Compares by position: 12000 against 12345 gives 2. The loop runs over the bet's length, so
    // the draw must be at least as long.
    for (std::size_t p = 0; p < b.size(); ++p) h += b[p] == draw[p];
    // The draw adds at most 1, even if v were to list the same count twice.
    n += std::count(v.begin(), v.end(), h) > 0;
  }
  return n;
}

std::vector<Draw> Where(const std::vector<Draw>& draws, bool (*keep)(const Draw&), std::size_t n) {
  std::vector<Draw> out;
  for (const auto& d : draws) {
    if (keep(d)) out.push_back(d);
  }
  // The limit applies after the selection: the latest n of the draws that qualify, not those that
  // qualify among the latest n.
  return t::Latest(out, n);
}

TEST(DigitKjGl, FiveDigitWindowsCountsAndTexts) {
  const auto& all = FiveDraws();
  // An issue inside the list, so that a window ending before it differs from the latest draws.
  const std::int64_t mid = all[23].issue;
  // Both ends belong to the range: indices 10 to 19 are ten draws, which the expected window
  // writes as begin + 10 up to, but not including, begin + 20.
  const std::int64_t lo = all[10].issue, hi = all[19].issue;
  const std::string range = R"({"by":1,"issue":{"n":)" + std::to_string(lo) + R"(,"x":)" + std::to_string(hi) + "}}";
  const struct {
    std::string params;
    std::string request;
    std::vector<Draw> window;
    std::vector<int> v;
    std::string text;  // empty: not checked
  } cases[] = {
      {R"({"v":[0,1]})", "{}", t::Latest(all, 3), {0, 1}, "保留|近3期|0,1|0~0"},
      {R"({"t":0,"v":[1,2]})", Request(mid), t::Latest(all, 3, mid), {1, 2}, "保留|近3期|1,2|0~0"},
      {R"({"t":-4,"v":[2]})", "{}", t::Latest(all, 3), {2}, "保留|近3期|2|0~0"},
      {R"({"t":10,"v":[1,2],"c":{"n":2,"x":5}})", Request(mid), t::Latest(all, 10, mid), {1, 2}, "保留|近10期|1,2|2~5"},
      {R"({"q":{"by":0},"v":[0],"c":{"n":10,"x":30},"d":true})", "{}", t::Latest(all, 30), {0}, "滤除|近30期|0|10~30"},
      {R"({"q":{"by":0,"limit":5},"v":[1,5],"c":{"n":0,"x":1}})", "{}", t::Latest(all, 5), {1, 5}, "保留|近5期|1,5|0~1"},
      {R"({"q":)" + range + R"(,"v":[0,1,2],"c":{"n":3,"x":9}})", "{}", t::Latest({all.begin() + 10, all.begin() + 20}, 10),
       {0, 1, 2}, "保留|" + std::to_string(lo) + "期~" + std::to_string(hi) + "期|0,1,2|3~9"},
      // The day of the month is read in the process's time zone.
      {R"({"q":{"by":8,"day":[4,6]},"v":[0],"c":{"n":0,"x":2}})", "{}",
       Where(all, [](const Draw& d) { return d.date.ends_with("-04") || d.date.ends_with("-06"); }, 30), {0}, ""},
  };
  std::vector<std::string> bets = {"00000", "99999", "12345", "50581"};
  // Every ninth draw is also used as a bet, so some windows hold a draw that equals the bet and
  // reaches all five hits.
  for (std::size_t i = 0; i < all.size(); i += 9) bets.push_back(all[i].code);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    // An empty window would make the recount 0 for every bet and prove little.
    ASSERT_FALSE(c.window.empty());
    t::Prepared<Five> k;
    ASSERT_FALSE(k.Prepare(Condition(c.params), c.request));
    // Checks the size of the window first, so a wrong selection of draws shows up before any wrong
    // count.
    ASSERT_EQ(k.m.Param.Rows().size(), c.window.size());
    if (!c.text.empty()) {
      EXPECT_EQ(k.m.Param.String(), c.text);
    }
    for (const auto& bet : bets) {
      const auto b = Single5(bet);
      const std::int64_t want = Matching(bet, c.window, c.v);
      EXPECT_EQ(k.m.Param.Num(b.Numbers()), want) << bet;
      // Remove mode inverts the result: with "d", a count inside the range means that the code is
      // dropped.
      EXPECT_EQ(k.m.Execute(b), k.m.Param.Count.In(want) != k.m.Param.Delete) << bet;
      EXPECT_EQ(k.m.Debug(b).Passed, k.m.Param.Count.In(want)) << bet;
    }
  }
}

TEST(DigitKjGl, HitsAgainstThreeDraws) {
  // 12345 against 12345, 12000 and 99999 hits 5, 2 and 0 positions.
  const std::string request = Request(FiveDraws()[3].issue);
  // With v = [2,5] two draws match, which lies in 1~2 but not in 3~3. Adding 0 brings in 99999 and
  // makes three, while [1,3,4] matches no draw and needs 0~0.
  const struct {
    std::string params;
    bool kept;
  } cases[] = {
      {R"({"v":[2,5],"c":{"n":1,"x":2}})", true},
      {R"({"v":[2,5],"c":{"n":1,"x":2},"d":true})", false},
      {R"({"v":[2,5],"c":{"n":3,"x":3}})", false},
      {R"({"v":[2,5],"c":{"n":3,"x":3},"d":true})", true},
      {R"({"v":[0,2,5],"c":{"n":3,"x":3}})", true},
      {R"({"v":[1,3,4],"c":{"n":0,"x":0}})", true},
  };
  const auto b = Single5("12345");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    t::Prepared<Five> k;
    ASSERT_FALSE(k.Prepare(Condition(c.params), request));
    ASSERT_EQ(k.m.Param.Rows().size(), 3u);
    EXPECT_EQ(k.m.Execute(b), c.kept);
    // The single-code test leaves the remove flag out of its verdict.
    const auto d = k.m.Debug(b);
    // Comparing with Delete undoes the inversion: a code dropped in remove mode still has a
    // passing verdict.
    EXPECT_EQ(d.Passed, c.kept != k.m.Param.Delete);
    ASSERT_TRUE(d.Object);
    EXPECT_EQ(d.Object->at("v").as_int64(), k.m.Param.Num(b.Numbers()));
    EXPECT_EQ(d.Object->at("f").as_string(), k.m.Param.String());
  }
}

TEST(DigitKjGl, ThreeDigitGamesReadTheirOwnDraws) {
  // 123 against 123 and 456: one draw without a hit.
  t::Prepared<P3> p3;
  // Two draws before the first real one are 123 and 456; only 456 has no equal digit with 123, so
  // the count is 1.
  ASSERT_FALSE(p3.Prepare(Condition(R"({"t":2,"v":[0],"c":{"n":1,"x":1}})"), Request(P3Draws()[2].issue)));
  EXPECT_TRUE(p3.m.Execute(Single3("123")));
  // With v = [0] neither draw counts, and 0 lies outside 1~1.
  EXPECT_FALSE(p3.m.Execute(Single3("153")));  // two hits on 123, one on 456

  // Over the latest 40, each game's module counts its own game's draws.
  const std::string params = R"({"t":40,"v":[0,1,2,3],"c":{"n":0,"x":99}})";
  t::Prepared<P3> four;
  t::Prepared<Fc3d> one;
  ASSERT_FALSE(four.Prepare(Condition(params)));
  ASSERT_FALSE(one.Prepare(Condition(params)));
  for (const auto& bet : {std::string("000"), std::string("975"), Fc3dDraws().back().code, P3Draws().back().code}) {
    const auto b = Single3(bet);
    EXPECT_EQ(four.m.Param.Num(b.Numbers()), Matching(bet, t::Latest(P3Draws(), 40), {0, 1, 2, 3})) << bet;
    EXPECT_EQ(one.m.Param.Num(b.Numbers()), Matching(bet, Fc3dDraws(), {0, 1, 2, 3})) << bet;
  }
  // A draw matches itself at all three positions.
  t::Prepared<Fc3d> self;
  // Only a full match counts here. The lower bound 1 is met by the draw itself, and 99 leaves room
  // for the same code drawn more than once.
  ASSERT_FALSE(self.Prepare(Condition(R"({"t":40,"v":[3],"c":{"n":1,"x":99}})")));
  for (const auto& d : Fc3dDraws()) EXPECT_TRUE(self.m.Execute(Single3(d.code))) << d.code;
}

TEST(DigitKjGl, RefusesBadParametersAndDraws) {
  // The rows follow the order of parsing: the object, then the list "v", then the range "c". The
  // last row therefore needs a valid "v" to reach the range error.
  const struct {
    std::string params;
    std::string message;
  } cases[] = {
      {"null", "命中范围为空"},
      {R"({"c":{"n":0,"x":1}})", "命中范围为空"},
      {R"({"v":2})", "命中范围为空"},
      {R"({"v":[]})", "命中范围为空"},
      {R"({"v":[8]})", "命中范围有误: 8"},
      {R"({"v":[1,-1]})", "命中范围有误: -1"},
      {R"({"v":["1"]})", "value at index 0 doesn't contain number; it contains string"},
      {R"({"v":[1],"c":{"x":1}})", "缺少必要的范围字段 'n' 或 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    t::Prepared<Five> k;
    auto err = k.Prepare(Condition(c.params));
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.message);
  }
  // A draw the game's codec refuses names its issue.
  t::Prepared<P3ReadAsFive> wrong;
  // The window defaults to the latest three draws, all too short for the five-digit codec.
  auto err = wrong.Prepare(Condition(R"({"v":[0]})"));
  ASSERT_TRUE(err);
  const Draw& latest = P3Draws().back();
  // Of the three refused draws, the message must name the latest one.
  EXPECT_EQ(err.message(), "历史期 " + std::to_string(latest.issue) + " 奖号有误: 无效排列5号码: " + latest.code);
}

}  // namespace
}  // namespace tw::filter::p5
