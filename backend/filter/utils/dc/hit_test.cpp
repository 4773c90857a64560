/*
 * Runs the prize check on small requests and compares the answers with values worked out by hand.
 * Check folds answer and error into one string, for cases that pin the exact output; CheckOf
 * returns the structure, for cases that look at single fields. Random tickets go to Hit directly
 * and are compared with Count's own bet count. Tests that call SetSplitLimit set 0 again at their
 * end, because the setting outlasts the test.
 */
#include "backend/filter/utils/dc/hit.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <random>
#include <set>

#include "backend/filter/utils/dc/count.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/jczq/award.h"

namespace tw::filter::utils::dc {
namespace {

namespace bj = boost::json;

// The check of a request text; the answer's JSON, or the error text.
std::string Check(const std::string& request, const AwardFunc& rule = Award()) {
  const bj::value v = bj::parse(request);
  HitParams p;
  if (auto err = p.Unmarshal(&v)) return err.message();
  auto r = Hit(p, rule);
  if (!r) return r.error().message();
  std::string out;
  json::Writer w(out);
  r->WriteJSON(w);
  return out;
}

tw::Result<ResultList> CheckOf(const std::string& request, const AwardFunc& rule = Award()) {
  const bj::value v = bj::parse(request);
  HitParams p;
  if (auto err = p.Unmarshal(&v)) return err;
  return Hit(p, rule);
}

// Two bets with multiple 5 make a count of 10. The winner pays 2.5 * 1.8 * 2 * 0.65 = 5.85, times
// 5 is 29.25; the loser has an empty formula.
TEST(PrizeCheck, TheTicketOfTheExample) {
  EXPECT_EQ(Check(R"({"file":{"c":["SPF|1=3/1,2=0|2*1|5"]},)"
                  R"("result":{"SPF_1":{"v":"3","s":2.5},"SPF_2":{"v":"0","s":1.8}}})"),
            R"({"list":[{"bet_count":10,"win_count":5,"code":"SPF|1=3/1,2=0|2*1|5","award":29.25,"list":[)"
            R"({"type":"SPF","pass":"2*1","code":"SPF|1=3,2=0|2*1|5","mul":5,"award":29.25,)"
            R"("sp":"(2.500000*1.800000 * 2 * 0.65) * 5"},)"
            R"({"type":"SPF","pass":"2*1","code":"SPF|1=1,2=0|2*1|5","mul":5,"award":0,"sp":""}]}],)"
            R"("bet_count":10,"win_count":5,"award":29.25})");

  // "*": every option of the match has won, with SP 1 when none is given.
  auto star = CheckOf(R"({"file":{"v":"SPF|1=3/1,2=0|2*1|5"},"result":{"SPF_1":{"v":"3","s":2.5},"SPF_2":{"v":"*"}}})");
  ASSERT_TRUE(star) << star.error().message();
  EXPECT_EQ(star->Award, 16.25);  // bonus of 2.5 is 3.25, five times
  EXPECT_EQ(star->List[0].List[0].SP, "(2.500000*1.000000 * 2 * 0.65) * 5");
  // The star settles match 2 alone: option 1 of match 1 still loses to the result 3, so one bet of
  // multiple 5 wins.
  EXPECT_EQ(star->WinCount, 5);

  // The match bet's rule.
  auto jz = CheckOf(R"({"file":{"v":"SPF|1=3,2=0|2*1|2"},"result":{"SPF_1":{"v":"3","s":1.5},"SPF_2":{"v":"0","s":2.1}}})",
                jczq::Award());
  ASSERT_TRUE(jz);
  // 1.5 * 2.1 * 2 is 6.3, times 2 is 12.6: this rule has no 0.65 factor, and its text shows two
  // decimals.
  EXPECT_EQ(jz->Award, 12.6);
  EXPECT_EQ(jz->List[0].List[0].SP, "(1.50*2.10 * 2) * 2");
}

TEST(PrizeCheck, MultiplesAboveTheLargestAreSplit) {
  auto r = CheckOf(R"({"file":{"v":"SPF|1=3/1,2=0|2*1|120"},"result":{"SPF_1":{"v":"3","s":2.5},"SPF_2":{"v":"0","s":1.8}}})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->List.size(), 1u);
  const auto& t = r->List[0];
  EXPECT_EQ(t.BetCount, 240);
  EXPECT_EQ(t.WinCount, 120);
  // A multiset leaves the order out of the comparison but still notices a detail that appears
  // twice.
  std::multiset<std::pair<std::string, std::int64_t>> got;
  for (const auto& d : t.List) got.emplace(d.Code, d.Mul);
  EXPECT_EQ(got, (std::multiset<std::pair<std::string, std::int64_t>>{{"SPF|1=3,2=0|2*1|99", 99},
                                                                      {"SPF|1=3,2=0|2*1|21", 21},
                                                                      {"SPF|1=1,2=0|2*1|99", 99},
                                                                      {"SPF|1=1,2=0|2*1|21", 21}}));
  // Adding up the chunks in floating point may differ in the last bits, hence no exact comparison.
  EXPECT_DOUBLE_EQ(t.Award, 5.85 * 99 + 5.85 * 21);
  EXPECT_EQ(t.List[0].Award, 5.85 * 99);  // highest award first
}

// A pair shared by two 3-match groups is bought twice: the check counts and
// values every bet the bet count counts (16 here), not each split ticket once.
TEST(PrizeCheck, OverlappingGroupsCountEveryBet) {
  auto r = CheckOf(R"({"file":{"v":"SPF|a=3,b=3,c=3,d=3|3*4|1"},"result":{"SPF_a":{"v":"3","s":1.5},)"
               R"("SPF_b":{"v":"3","s":2},"SPF_c":{"v":"3","s":2.5},"SPF_d":{"v":"3","s":3}}})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->BetCount, 16);
  EXPECT_EQ(r->WinCount, 16);
  // Without rounding the 16 bets would add up to 132.925, so the expected sum also pins that each
  // bet is brought to cents before it is added.
  EXPECT_NEAR(r->Award, 132.91, 1e-9);
  int pairs = 0;
  for (const auto& d : r->List[0].List) pairs += d.Pass == "2*1";
  // 4 groups with 3 pairs each; without the overlap there would be 6 pairs.
  EXPECT_EQ(pairs, 12);

  // A lone match bets each of its options whatever the pass.
  auto lone = CheckOf(R"({"file":{"v":"SPF|a=3/1|2*1|1"},"result":{"SPF_a":{"v":"1","s":2}}})");
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->BetCount, 2);
  EXPECT_EQ(lone->Award, Bonus(2));
  // A pass the game's table lacks buys nothing.
  auto none = CheckOf(R"({"file":{"v":"SPF|a=3,b=1,c=0|3*3|1"},"result":{}})");
  // The empty result map causes no error here, because Calc looks up results just for items that
  // bets use.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->BetCount, 0);
}

TEST(PrizeCheck, MixedItemsUseTheirOwnPlay) {
  // Both items with key 1 belong to one match. That leaves two matches and two bets, where three
  // separate matches would give three pairs.
  auto r = CheckOf(R"({"file":{"v":"ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1"},"result":{"SPF_1":{"v":"3","s":2},)"
               R"("RSP_1":{"v":"0","s":3},"SPF_2":{"v":"1","s":1.5}}})");
  ASSERT_TRUE(r) << r.error().message();
  const auto& t = r->List[0];
  EXPECT_EQ(t.BetCount, 2);
  ASSERT_EQ(t.List.size(), 2u);
  EXPECT_EQ(t.List[0].Code, "ZHH|1-RSP=0,2-SPF=1|2*1|1");
  EXPECT_EQ(t.List[0].Type, "ZHH");
  EXPECT_EQ(t.List[0].Award, 5.85);
  // Both choices here are SPF, so the bet is written as a plain ticket without the play in its
  // items.
  EXPECT_EQ(t.List[1].Code, "SPF|1=3,2=1|2*1|1");
  EXPECT_EQ(t.List[1].Award, 3.9);
}

TEST(PrizeCheck, TicketsOrderedByAwardThenBets) {
  // The last three entries are comments and make no tickets. The two losing tickets tie at 0, so
  // the one with two bets goes ahead.
  auto r = CheckOf(R"({"file":{"c":["SPF|1=0|1*1|1","SPF|1=3|1*1|1","SPF|1=0/1|1*1|1","// note","/* a","b */"]},)"
               R"("result":{"SPF_1":{"v":"3","s":4}}})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->List.size(), 3u);
  EXPECT_EQ(r->List[0].Code, "SPF|1=3|1*1|1");
  EXPECT_EQ(r->List[1].Code, "SPF|1=0/1|1*1|1");
  EXPECT_EQ(r->List[2].Code, "SPF|1=0|1*1|1");
  EXPECT_EQ(r->BetCount, 4);
  EXPECT_EQ(r->WinCount, 1);
  EXPECT_EQ(Check(R"({"file":{"v":""}})"), R"({"list":[],"bet_count":0,"win_count":0,"award":0})");
  EXPECT_EQ(Check("null"), R"({"list":[],"bet_count":0,"win_count":0,"award":0})");
}

TEST(PrizeCheck, Errors) {
  // The cases fail at different stages: reading the request, parsing a ticket in Split, and Calc,
  // where SPF_1 is wanted but just SPF_2 is given.
  struct {
    const char* request;
    const char* err;
  } cases[] = {
      {R"({"result":{}})", "号码解析异常: 无效过滤参数"},
      {R"([1])", "号码解析异常: 无效过滤参数"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":[]})", "开奖信息解析异常: 类型错误，期望 JSON 对象"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_1":{"v":3}}})",
       "开奖信息解析异常: 解析键 'SPF_1' 失败: 字段 'v' 类型错误，期望字符串类型"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_1":{"v":"3","s":"2"}}})",
       "开奖信息解析异常: 解析键 'SPF_1' 失败: 字段 's' 类型错误，期望数字类型"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_1":[1]}})",
       "开奖信息解析异常: 解析键 'SPF_1' 失败: 类型错误，期望 JSON 对象，实际为 array"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_1":null}})",
       "开奖信息解析异常: 解析键 'SPF_1' 失败: 类型错误，期望 JSON 对象，实际为 null"},
      {R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_2":{"v":"3"}}})", "奖号信息无效: [3]"},
      {R"({"file":{"v":"SPF|1=3|x|1"},"result":{}})", "无效串关方式: x, 错误: 无效串关格式: \"x\" (应为 X*Y 格式)"},
      {R"({"file":{"v":"SPF|1=3"},"result":{}})", "无效号码: SPF|1=3 (至少需要 3 个字段，用 '|' 分隔)"},
      {R"({"file":{"v":"SPF|13|1*1|1"},"result":{}})", "无效格式:13"},
      {R"({"file":{"v":"ZHH|1=3,2-SPF=1|2*1|1"},"result":{}})", "无效玩法: 1=3"},
      {R"({"file":{"c":[1]}})", "号码解析异常: value at index 0 doesn't contain string; it contains number"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.request), c.err) << c.request;
}

TEST(PrizeCheck, HugeTicketsAreRefused) {
  SetSplitLimit(1000);
  // Multiples of at most 99 need 1010101011 chunks, and 2 bets in each make 2020202022. Results
  // are empty, yet the limit is reported, since Split fails before Calc looks anything up.
  EXPECT_EQ(Check(R"({"file":{"v":"SPF|1=3/1,2=0|2*1|99999999999"},"result":{}})"),
            "拆分注数过多: 2020202022，超过上限 1000");
  SetSplitLimit(0);
}

}  // namespace
}  // namespace tw::filter::utils::dc

namespace tw::filter::utils::dc {
namespace {

// Random plain and mixed tickets: the check counts exactly the bets the bet
// count counts, every bet wins against "*" results, and garbage never
// crashes any reader.
TEST(PrizeCheck, RandomTicketsCountAsTheBetCount) {
  std::mt19937 rng(24);
  const char* plays[] = {"SPF", "RSP", "BQC", "JQS"};
  const char* passes[] = {"1*1", "2*1", "2*3", "3*1", "3*4", "3*7", "4*5", "4*11", "3*3", "5*16"};
  for (int n = 0; n < 300; ++n) {
    const bool mixed = n % 2 == 1;
    const int items = 1 + static_cast<int>(rng() % 5);
    std::string text = mixed ? "ZHH|" : "SPF|";
    Results all;
    for (int i = 0; i < items; ++i) {
      // Mixed tickets draw from just 3 keys, so that several items often share a match and the
      // grouping is exercised.
      const std::string key = std::to_string(rng() % (mixed ? 3 : 9));
      const char* play = mixed ? plays[rng() % 4] : "SPF";
      if (i > 0) text += ',';
      text += key;
      if (mixed) text += std::string("-") + play;
      text += "=3";
      for (unsigned o = rng() % 3; o > 0; --o) text += "/1";
      // Each item's result key gets a star, so no lookup can fail and all bets win.
      all[std::string(play) + "_" + key] = spider::bjlot::Result{"*", 1.5, 0};
    }
    text += "|";
    text += passes[rng() % 10];
    if (rng() % 3 == 0) text += std::string(",") + passes[rng() % 10];
    // Runs from 1 to 150, on both sides of the 99 at which multiples are split.
    const std::int64_t mul = 1 + static_cast<std::int64_t>(rng() % 150);
    text += '|';
    text += std::to_string(mul);

    Count c;
    ASSERT_FALSE(c.SetCode(text)) << text;
    HitParams p;
    p.Lines = {text};
    p.Result = all;
    auto r = Hit(p, Award());
    ASSERT_TRUE(r) << text << ": " << r.error().message();
    EXPECT_EQ(r->BetCount, c.BetCount() * mul) << text;
    EXPECT_EQ(r->WinCount, r->BetCount) << text;
    for (const auto& d : r->List[0].List) EXPECT_LE(d.Mul, 99) << text;
  }

  // Mostly characters with a meaning in ticket texts, so that some of the garbage gets past the
  // parser.
  const std::string alphabet = "SPFZH|=,/-*0123 x";
  // Keeps a string that happens to have a huge bet count from expanding.
  SetSplitLimit(5000);
  for (int n = 0; n < 5000; ++n) {
    std::string s = n % 2 ? "ZHH|" : "SPF|";
    for (int i = static_cast<int>(rng() % 25); i > 0; --i) s += alphabet[rng() % alphabet.size()];
    Count c;
    if (c.SetCode(s)) continue;
    (void)c.BetCount();
    (void)c.Split();
    (void)c.SplitDs();
    (void)c.MaxBonus({{"1", {2.0}}, {"0", {}}});
    // No results are given, so Hit may well return an error; the point is that it returns.
    HitParams p;
    p.Lines = {s};
    (void)Hit(p, Award());
  }
  SetSplitLimit(0);
}

}  // namespace
}  // namespace tw::filter::utils::dc
