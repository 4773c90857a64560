#include "backend/filter/swxw/kjgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/swxw/swxw.h"

namespace tw::filter::swxw {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
auto Single = t::Single<utils::swxw::code>;


std::string Text(std::vector<int> n) {
  std::string s;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i > 0) s += ' ';
    s += static_cast<char>('0' + n[i] / 10);
    s += static_cast<char>('0' + n[i] % 10);
  }
  return s;
}

// Twenty valid draws of five numbers of 1-15, ascending, oldest first.
const std::vector<Draw>& Draws() {
  static const auto* draws = [] {
    auto* d = new std::vector<Draw>;
    std::mt19937 rng(15);
    for (int i = 0; i < 20; ++i) {
      std::vector<int> pool(15);
      for (int k = 0; k < 15; ++k) pool[k] = k + 1;
      std::shuffle(pool.begin(), pool.end(), rng);
      std::vector<int> five(pool.begin(), pool.begin() + 5);
      std::sort(five.begin(), five.end());
      d->push_back({2024001 + i, "2024-03-" + std::to_string(10 + i), Text(five)});
    }
    return d;
  }();
  return *draws;
}

const auto* const env = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_swxw_kjgl_", [] { return t::HistoryEnv::Fill{{lot::k15x5, Draws()}}; }));

std::string Condition(const std::string& params) { return R"({"m":"kjgl","p":)" + params + "}"; }
std::string Request(std::int64_t ss) { return R"({"ss":)" + std::to_string(ss) + "}"; }

// The window draws with which the bet shares one of the accepted counts,
// counted from the texts.
std::int64_t Counting(const std::string& bet, const std::vector<Draw>& window, const std::vector<int>& accepted) {
  const auto b = t::SplitDraw(bet).front;
  std::int64_t n = 0;
  for (const auto& d : window) {
    const int h = t::Common(b, t::SplitDraw(d.code).front);
    n += std::count(accepted.begin(), accepted.end(), h) > 0;
  }
  return n;
}

TEST(SwxwKjGl, WindowsOfPastDraws) {
  const auto& all = Draws();
  const std::int64_t mid = all[12].issue;
  const struct {
    std::string params;
    std::string request;
    std::vector<Draw> window;
    std::string text;
  } cases[] = {
      {R"({"v":[0,1]})", "{}", t::Latest(all, 1), "保留|近1期|0,1|0~0"},
      {R"({"t":0,"v":[0,1]})", Request(mid), t::Latest(all, 1, mid), "保留|近1期|0,1|0~0"},
      {R"({"t":-4,"v":[0,1]})", "{}", t::Latest(all, 1), "保留|近1期|0,1|0~0"},
      {R"({"t":3,"v":[0,1],"c":{"n":1,"x":3}})", "{}", t::Latest(all, 3), "保留|近3期|0,1|1~3"},
      {R"({"q":{"by":0,"limit":10},"v":[0],"c":{"n":10,"x":10}})", Request(mid), t::Latest(all, 10, mid),
       "保留|近10期|0|10~10"},
      {R"({"t":50,"v":[2,3],"c":{"n":0,"x":4},"d":true})", Request(mid), t::Latest(all, 50, mid),
       "滤除|近50期|2,3|0~4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params + " " + c.request);
    Prepared<FilterKjGl> p;
    ASSERT_FALSE(p.Prepare(Condition(c.params), c.request));
    ASSERT_EQ(p.m.Param.Rows().size(), c.window.size());
    EXPECT_EQ(p.m.Param.String(), c.text);
    // Every single of the game against the window.
    std::vector<int> accepted(p.m.Param.Value.begin(), p.m.Param.Value.end());
    for (int a = 1; a <= 11; a += 2) {
      for (int b = a + 1; b <= 15; b += 3) {
        const std::string bet = Text({a, b, (b % 15) + 1 == a ? 14 : std::max(a, b) == 15 ? 3 : 15, 7, 9});
        auto s = utils::swxw::code{}.NewDs(bet);
        ASSERT_TRUE(s) << bet;
        const std::int64_t n = Counting(bet, c.window, accepted);
        EXPECT_EQ(p.m.Param.Count(s->Numbers()), n) << bet;
        EXPECT_EQ(p.m.Execute(*s), p.m.Param.Range.In(n) != p.m.Param.Delete) << bet;
      }
    }
  }
}

TEST(SwxwKjGl, NoSharedNumberWithTenDrawsAndRemovingTheDrawsThemselves) {
  const auto& all = Draws();
  const auto window = t::Latest(all, 10);
  Prepared<FilterKjGl> none;
  ASSERT_FALSE(none.Prepare(Condition(R"({"q":{"by":0,"limit":10},"v":[0],"c":{"n":10,"x":10}})")));
  std::vector<bool> drawn(16, false);
  for (const auto& d : window) {
    for (int n : t::SplitDraw(d.code).front) drawn[n] = true;
  }
  std::vector<int> free;
  for (int n = 1; n <= 15; ++n) {
    if (!drawn[n]) free.push_back(n);
  }
  // A bet of any five numbers passes exactly when none of them was drawn.
  const std::string allDrawn = window.front().code;
  EXPECT_FALSE(none.m.Execute(Single(allDrawn)));
  if (free.size() >= 5) {
    EXPECT_TRUE(none.m.Execute(Single(Text({free[0], free[1], free[2], free[3], free[4]}))));
  }

  Prepared<FilterKjGl> remove;
  ASSERT_FALSE(remove.Prepare(Condition(R"({"t":5,"v":[5],"c":{"n":1,"x":1000},"d":true})")));
  for (const auto& d : t::Latest(all, 5)) EXPECT_FALSE(remove.m.Execute(Single(d.code))) << d.code;
  for (const auto& d : t::Latest(all, 5)) {
    const auto [text, passed] = remove.m.Debug(Single(d.code));
    EXPECT_TRUE(passed);  // in range; "d" does not enter the verdict
    (void)text;
  }
  EXPECT_FALSE(remove.m.ExecuteFs(utils::GetFsBuffer(5)));
  const auto d = remove.m.Debug(Single(t::Latest(all, 1).front().code));
  ASSERT_TRUE(d.Object);
  EXPECT_EQ(t::Json(*d.Object), R"({"m":"kjgl","f":"滤除|近5期|5|1~1000","v":1})");
}

TEST(SwxwKjGl, Refusals) {
  const struct {
    std::string params;
    std::string message;
  } cases[] = {
      {R"({"t":2})", "命中范围为空"},
      {R"({"t":2,"v":3})", "命中范围为空"},
      {R"({"t":2,"v":[21]})", "命中范围有误: 21"},
      {R"({"t":2,"v":[-1]})", "命中范围有误: -1"},
      {R"({"t":2,"v":[1],"c":{"n":3,"x":1}})", "范围无效: 最小值 3 大于最大值 1"},
  };
  for (const auto& c : cases) {
    Prepared<FilterKjGl> p;
    const auto err = p.Prepare(Condition(c.params));
    ASSERT_TRUE(err) << c.params;
    EXPECT_EQ(err.message(), c.message) << c.params;
  }
  // Without parameters nothing is read and no error arises.
  Prepared<FilterKjGl> bare;
  EXPECT_FALSE(bare.Prepare(R"({"m":"kjgl"})"));
  // A stored draw the codec refuses fails the window that reaches it. It is
  // added last, below every other issue, so the earlier tests never see it.
  ASSERT_FALSE(tw::testing::AddDraws(lot::Registry(), lot::k15x5, {{2000001, "2000-01-04", "01 02 03 04 16"}}));
  Prepared<FilterKjGl> bad;
  EXPECT_EQ(bad.Prepare(Condition(R"({"t":100,"v":[1]})")).message(),
            "历史期 2000001 奖号有误: 无效15选5号码: 01 02 03 04 16");
  Prepared<FilterKjGl> near;
  EXPECT_FALSE(near.Prepare(Condition(R"({"t":20,"v":[1]})")));
}

}  // namespace
}  // namespace tw::filter::swxw
