#include "backend/filter/ssq/kjgl.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::ssq {
namespace {

namespace t = twozone_testing;
using t::Draw;
using t::Json;
using t::Prepared;
auto Single = t::Single<utils::ssq::code>;

// Below every fixture issue, so only a window that reaches it sees it.
constexpr std::int64_t kBadIssue = 2000001;
constexpr const char* kBadCode = "01 02 03+04";

const std::vector<Draw>& Draws() {
  static const auto* draws = new std::vector<Draw>(t::ReadDraws("ssq.csv"));
  return *draws;
}

const auto* const env = ::testing::AddGlobalTestEnvironment(new t::HistoryEnv("tw_filter_ssq_kjgl_", [] {
  auto draws = Draws();
  draws.push_back({kBadIssue, "2000-01-04", kBadCode});
  return t::HistoryEnv::Fill{{lot::kSsq, draws}};
}));

std::string Condition(const std::string& params) { return R"({"m":"kjgl","p":)" + params + "}"; }
std::string Request(std::int64_t ss) { return R"({"ss":)" + std::to_string(ss) + "}"; }

// The counter row of a draw text, built apart from the condition.
ParamsKjGl::Row RowOf(const std::string& code) {
  ParamsKjGl::Row row{};
  const auto z = t::SplitDraw(code);
  for (int n : z.front) ++row[n];
  for (int n : z.back) ++row[34 + n];
  return row;
}

std::vector<ParamsKjGl::Row> RowsOf(const std::vector<Draw>& draws) {
  std::vector<ParamsKjGl::Row> rows;
  for (const auto& d : draws) rows.push_back(RowOf(d.code));
  return rows;
}

TEST(SsqKjGl, ComparesWithTheChosenDraws) {
  const auto& all = Draws();
  const std::int64_t mid = all[150].issue;
  struct Case {
    std::string params;
    std::string request;
    std::vector<Draw> draws;
    std::string title;
  } cases[] = {
      {R"({"vr":[0],"vb":[0]})", "{}", t::Latest(all, 3), "近3期"},
      {R"({"t":0,"vr":[0],"vb":[0]})", "{}", t::Latest(all, 3), "近3期"},
      {R"({"t":-1,"vr":[0],"vb":[0]})", "{}", t::Latest(all, 3), "近3期"},
      {R"({"t":7,"vr":[0],"vb":[0]})", "{}", t::Latest(all, 7), "近7期"},
      {R"({"t":10,"vr":[0],"vb":[0]})", Request(mid), t::Latest(all, 10, mid), "近10期"},
      {R"({"vr":[0],"vb":[0]})", Request(mid), t::Latest(all, 3, mid), "近3期"},
      // A query of the latest draws without a limit takes 30; its own limit wins over "t".
      {R"({"q":{"by":0},"vr":[0],"vb":[0]})", "{}", t::Latest(all, 30), "近30期"},
      {R"({"q":{"by":0,"limit":5},"t":9,"vr":[0],"vb":[0]})", Request(mid), t::Latest(all, 5, mid), "近5期"},
      // A query the reader refuses falls back to the latest "t".
      {R"({"q":{"by":2,"date":{"n":"x","x":"y"}},"t":4,"vr":[0],"vb":[0]})", "{}", t::Latest(all, 4), "近4期"},
      {R"({"q":"x","t":4,"vr":[0],"vb":[0]})", "{}", t::Latest(all, 4), "近4期"},
      // Another kind ignores the request's issue.
      {R"({"q":{"by":1,"issue":{"n":)" + std::to_string(all[10].issue) + R"(,"x":)" +
           std::to_string(all[14].issue) + R"(}},"vr":[0],"vb":[0]})",
       Request(mid), {all[14], all[13], all[12], all[11], all[10]},
       std::to_string(all[10].issue) + "期~" + std::to_string(all[14].issue) + "期"},
  };
  for (const auto& c : cases) {
    Prepared<FilterKjGl> p;
    ASSERT_FALSE(p.Prepare(Condition(c.params), c.request)) << c.params;
    EXPECT_EQ(p.m.Param.Rows(), RowsOf(c.draws)) << c.params;
    EXPECT_EQ(p.m.Param.String(), "保留|" + c.title + "|[0] + [0]|0~0") << c.params;
  }
}

TEST(SsqKjGl, SixAndOneHitsOfTheLatestDrawKeepExactlyThatSingle) {
  const std::string latest = t::Latest(Draws(), 1)[0].code;
  const auto z = t::SplitDraw(latest);
  auto text = [](const std::vector<int>& reds, int blue) { return t::SingleText(reds, {blue}); };
  std::vector<int> reversed(z.front.rbegin(), z.front.rend());
  std::vector<int> oneOff = z.front;
  oneOff[0] = oneOff[0] == 1 ? 33 : 1;
  if (std::count(z.front.begin(), z.front.end(), oneOff[0]) > 0) oneOff[0] = 2;
  struct Case {
    std::string single;
    bool matched;
  } cases[] = {
      {latest, true},
      {text(reversed, z.back[0]), true},
      {text(z.front, z.back[0] % 16 + 1), false},
      {text(oneOff, z.back[0]), false},
  };

  Prepared<FilterKjGl> keep, remove, absent;
  ASSERT_FALSE(keep.Prepare(Condition(R"({"t":1,"vr":[6],"vb":[1],"c":{"n":1,"x":1}})")));
  ASSERT_FALSE(remove.Prepare(Condition(R"({"d":true,"t":1,"vr":[6],"vb":[1],"c":{"n":1,"x":1}})")));
  // Without "c" only singles with no counting draw are matched.
  ASSERT_FALSE(absent.Prepare(Condition(R"({"t":1,"vr":[6],"vb":[1]})")));
  for (const auto& c : cases) {
    const auto b = Single(c.single);
    EXPECT_EQ(keep.m.Param.Num(b.Numbers()), c.matched ? 1 : 0) << c.single;
    EXPECT_EQ(keep.m.Execute(b), c.matched) << c.single;
    EXPECT_EQ(remove.m.Execute(b), !c.matched) << c.single;
    EXPECT_EQ(remove.m.Debug(b).Passed, c.matched) << c.single;
    EXPECT_EQ(absent.m.Execute(b), !c.matched) << c.single;
  }
  auto d = remove.m.Debug(Single(latest));
  ASSERT_TRUE(d.Object);
  EXPECT_EQ(Json(*d.Object), R"({"m":"kjgl","f":"滤除|近1期|[6] + [1]|1~1","v":1})");
}

TEST(SsqKjGl, HitCountsAgainstTheWholeHistory) {
  const auto window = t::Latest(Draws(), 300);
  ASSERT_EQ(window.size(), 300u);
  std::vector<std::string> singles = {"01 02 03 04 05 06+07", "28 29 30 31 32 33+16", Draws().front().code,
                                      window.front().code};
  std::mt19937 rng(7);
  while (singles.size() < 16) {
    std::set<int> reds;
    while (reds.size() < 6) reds.insert(static_cast<int>(rng() % 33) + 1);
    const int blue = static_cast<int>(rng() % 16) + 1;
    singles.push_back(t::SingleText({reds.begin(), reds.end()}, {blue}));
  }
  struct Counts {
    std::vector<int> vr, vb;
  } counts[] = {{{0}, {0}}, {{1, 2}, {0, 1}}, {{3, 4, 5, 6}, {1}}, {{0, 1, 2, 3, 4, 5, 6}, {0, 1}}, {{2}, {1}}};
  for (const auto& c : counts) {
    Prepared<FilterKjGl> p;
    ASSERT_FALSE(p.Prepare(Condition(R"({"q":{"by":0,"limit":300},"vr":)" + t::JsonList(c.vr) +
                                     R"(,"vb":)" + t::JsonList(c.vb) + R"(,"c":{"n":2,"x":40}})")));
    ASSERT_EQ(p.m.Param.Rows().size(), 300u);
    for (const auto& s : singles) {
      const std::int64_t want = t::CountingDraws(s, window, c.vr, c.vb);
      const auto b = Single(s);
      EXPECT_EQ(p.m.Param.Num(b.Numbers()), want) << s << " vr " << t::JsonList(c.vr);
      EXPECT_EQ(p.m.Execute(b), want >= 2 && want <= 40) << s;
    }
  }
}

TEST(SsqKjGl, BytesOutsideTheZonesHitNothing) {
  Prepared<FilterKjGl> p;
  ASSERT_FALSE(p.Prepare(Condition(R"({"vr":[0],"vb":[0],"c":{"n":3,"x":3}})")));
  utils::ByteBuffer b = utils::GetBuffer(7);
  b.Set(std::vector<std::uint8_t>{255, 255, 200, 51, 34, 40, 17});
  EXPECT_EQ(p.m.Param.Num(b.Numbers()), 3);
  b.Set(std::vector<std::uint8_t>{255, 255, 255, 255, 255, 255, 255, 255, 255});
  EXPECT_EQ(p.m.Param.Num(b.Numbers()), 3);
}

TEST(SsqKjGl, AMalformedDrawFailsTheLoadAndLeavesNoRow) {
  Prepared<FilterKjGl> p;
  const std::string want =
      "历史期 " + std::to_string(kBadIssue) + " 奖号有误: " + utils::ssq::newError(kBadCode).message();
  EXPECT_EQ(p.Prepare(Condition(R"({"vr":[0],"vb":[0]})"), Request(kBadIssue + 1)).message(), want);

  ParamsKjGl q;
  const auto v = boost::json::parse(R"({"t":5,"vr":[0],"vb":[0]})");
  ASSERT_FALSE(q.Unmarshal(&v));
  ASSERT_FALSE(q.Load(0));
  EXPECT_EQ(q.Rows().size(), 5u);
  EXPECT_EQ(q.Load(kBadIssue + 1).message(), want);
  EXPECT_TRUE(q.Rows().empty());
}

TEST(SsqKjGl, WithoutParametersNoDrawIsLoadedAndEveryBetMatches) {
  Prepared<FilterKjGl> p;
  ASSERT_FALSE(p.Prepare(R"({"m":"kjgl"})"));
  EXPECT_TRUE(p.m.Param.Rows().empty());
  EXPECT_FALSE(p.m.Param.Valid());
  for (const auto& d : t::Latest(Draws(), 5)) {
    const auto b = Single(d.code);
    EXPECT_TRUE(p.m.Execute(b)) << d.code;
    auto r = p.m.Debug(b);
    EXPECT_TRUE(r.Passed);
    EXPECT_EQ(r.Object->at("v").as_int64(), 0);
  }
}

TEST(SsqKjGl, StringAndRefusedParameters) {
  ParamsKjGl p;
  const auto v = boost::json::parse(R"({"t":10,"vr":[0,1],"vb":[0],"c":{"n":8,"x":10}})");
  ASSERT_FALSE(p.Unmarshal(&v));
  EXPECT_EQ(p.String(), "保留|近10期|[0,1] + [0]|8~10");
  EXPECT_TRUE(p.Valid());

  const std::string notInt = jsonf::ToIntArray(boost::json::parse(R"([0,1.5])").as_array()).error().message();
  struct Case {
    const char* params;
    std::string message;  // empty: accepted
  } cases[] = {
      {R"({"vr":[0,7],"vb":[7]})", ""},
      {R"({"vb":[0]})", "命中范围为空"},
      {R"({"vr":[],"vb":[0]})", "命中范围为空"},
      {R"({"vr":[0]})", "命中范围为空"},
      {R"({"vr":[0],"vb":"0"})", "命中范围为空"},
      {R"({"vr":[8],"vb":[0]})", "命中范围有误: 8"},
      {R"({"vr":[0],"vb":[-1]})", "命中范围有误: -1"},
      {R"({"vr":[0,1.5],"vb":[0]})", notInt},
      {R"({"vr":[0],"vb":[0],"c":{"n":3,"x":1}})", "范围无效: 最小值 3 大于最大值 1"},
      {R"({"vr":[0],"vb":[0],"c":{"n":3}})", "缺少必要的范围字段 'n' 或 'x'"},
  };
  for (const auto& c : cases) {
    Prepared<FilterKjGl> m;
    EXPECT_EQ(m.Prepare(Condition(c.params)).message(), c.message) << c.params;
  }
}

}  // namespace
}  // namespace tw::filter::ssq
