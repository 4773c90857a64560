#include "backend/filter/utils/dc/count.h"

#include <gtest/gtest.h>

#include <random>

#include "backend/filter/utils/dc/bets.h"
#include "backend/filter/utils/jczq/pass.h"

namespace tw::filter::utils::dc {
namespace {

std::int64_t Bets(const PassTable& table, const std::string& text) {
  Count c;
  c.Pass = &table;
  auto err = c.SetCode(text);
  EXPECT_FALSE(err) << text << ": " << err.message();
  return c.BetCount();
}

TEST(BetCount, TicketsOfBothTables) {
  const auto& dc = Passes();
  const auto& jz = jczq::Passes();
  struct {
    const PassTable* table;
    const char* text;
    std::int64_t bets;
  } cases[] = {
      {&dc, "SPF|1=3/1,2=0,3=3/1/0|3*1|1", 6},
      {&dc, "SPF|1=3/1,2=0,3=3/1/0|2*1|1", 11},
      {&dc, "SPF|1=3/1,2=0,3=3/1/0|3*4|1", 17},  // 3 pairs and the triple
      {&dc, "SPF|1=3/1|2*1|1", 2},               // a lone match bets each option
      {&dc, "SPF|1=3,2=1,3=0|2*1,3*1|5", 4},     // the multiple is not counted
      {&dc, "SPF|1=3,2=1,3=0|3*3|1", 0},         // no such row in the single-match table
      {&jz, "SPF|1=3,2=1,3=0|3*3|1", 3},
      {&dc, "ZHH|1-SPF=3/1,1-RSP=0,2-SPF=1|2*1|1", 3},
      {&jz, "SPF|1=3,2=1,3=0,4=3,5=1,6=0|6*57|1", 57},
      {&dc, "SPF|1=3|2*1", 1},
      {&dc, "SPF|1=3,2=1,3=0,4=3|3*4|1", 16},   // four 3-groups of 3 pairs and a triple
      {&dc, "SPF|1=3,2=1| 2 * 1 |1", 1},        // the row is found from the parsed numbers
      {&dc, "SPF|1=3,2=1,3=0|4*1|1", 0},         // fewer matches than the pass needs
      {&dc, "SPF|1=3,2=1,3=0|3*1|1", 1},
      {&dc, "SPF||2*1|1", 1},                    // one empty item is one match of one option
  };
  for (const auto& c : cases) EXPECT_EQ(Bets(*c.table, c.text), c.bets) << c.text;
}

TEST(BetCount, ReaderErrors) {
  struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"SPF|1=3", "无效号码: SPF|1=3 (至少需要 3 个字段，用 '|' 分隔)"},
      {"SPF|1=3|2*1|", "无效倍数字段:  (必须为数字)"},
      {"SPF|1=3|2*1|x5", "无效倍数字段: x5 (必须为数字)"},
      {"SPF|1=3|2*1,x|1", "无效串关方式: x, 错误: 无效串关格式: \"x\" (应为 X*Y 格式)"},
      {"SPF|1=3|2*1,|1", "无效串关方式: , 错误: 空串关方式"},
      {"SPF|1=3|0*1|1", "无效串关方式: 0*1, 错误: x值必须为正数: 0"},
      {"ZHH|1=3,2-SPF=1|2*1|1", "无效玩法: 1=3"},
      {"ZHH|1-XYZ=3,2-SPF=1|2*1|1", "无效玩法: 1-XYZ=3"},
      {"ZHH|1-=3|1*1|1", "无效玩法: 1-=3"},
  };
  for (const auto& c : cases) {
    Count cnt;
    auto err = cnt.SetCode(c.text);
    EXPECT_EQ(err ? err.message() : "", c.err) << c.text;
  }
  Count cnt;
  ASSERT_FALSE(cnt.SetCode("SPF|1=3|2*1"));
  EXPECT_EQ(cnt.Mul, 1);
  ASSERT_FALSE(cnt.SetCode("SPF|1=3|2*1|7|ignored"));
  EXPECT_EQ(cnt.Mul, 7);
}

TEST(BetCount, MatchIDs) {
  Count c;
  ASSERT_FALSE(c.SetCode("ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1"));
  EXPECT_EQ(c.GetMatchIDs(), (std::vector<std::string>{"1", "1", "2"}));
  ASSERT_FALSE(c.SetCode("SPF|a=3,=b=1,c,d=,==e=f|2*1|1"));
  EXPECT_EQ(c.GetMatchIDs(), (std::vector<std::string>{"a", "b", "e"}));
}

// ",i=3/1/1..." with n options, the comma left out for the first item.
std::string Item(int i, std::int64_t n) {
  std::string s;
  if (i > 0) s += ',';
  s += std::to_string(i);
  s += "=3";
  for (std::int64_t o = 1; o < n; ++o) s += "/1";
  return s;
}

// Brute force: every x-group of the matches, every size of the row, every
// sub-combination of that size, the product of its option counts.
std::int64_t Brute(const OnePass& row, const std::vector<std::int64_t>& counts) {
  const int m = static_cast<int>(counts.size());
  std::int64_t total = 0;
  for (unsigned group = 0; group < (1u << m); ++group) {
    if (__builtin_popcount(group) != row.Game) continue;
    for (unsigned sub = group;; sub = (sub - 1) & group) {
      const int k = __builtin_popcount(sub);
      if (std::find(row.Len.begin(), row.Len.end(), k) != row.Len.end()) {
        std::int64_t p = 1;
        for (int i = 0; i < m; ++i) {
          if (sub >> i & 1) p *= counts[i];
        }
        total += p;
      }
      if (sub == 0) break;
    }
  }
  return total;
}

// Every row of both tables: Y is the number of its sub-combinations, a
// group of single-option matches counts exactly Y bets, and over more
// matches with several options the count equals the brute-force sum.
TEST(BetCount, EveryRowCountsTheSubBetsItNames) {
  std::mt19937 rng(7);
  for (const PassTable* table : {&Passes(), &jczq::Passes()}) {
    for (const auto& [name, row] : *table) {
      std::int64_t y = 0;
      for (auto k : row.Len) y += Choose(row.Game, k);
      EXPECT_EQ(y, row.Num) << name;
      EXPECT_EQ(name, std::to_string(row.Game) + "*" + std::to_string(row.Num));

      std::string items;
      for (int i = 0; i < row.Game; ++i) items += Item(i, 1);
      if (row.Game > 1) {
        EXPECT_EQ(Bets(*table, "SPF|" + items + "|" + name + "|1"), row.Num) << name;
      }

      const int m = std::min<int>(static_cast<int>(row.Game) + 1 + static_cast<int>(rng() % 3), 12);
      std::vector<std::int64_t> counts;
      std::string text = "SPF|";
      for (int i = 0; i < m; ++i) {
        counts.push_back(1 + rng() % 3);
        text += Item(i, counts.back());
      }
      if (m > row.Game) {
        EXPECT_EQ(Bets(*table, text + "|" + name + "|1"), Brute(row, counts)) << text << name;
      }
    }
  }
  EXPECT_EQ(Passes().size(), 30u);
  EXPECT_EQ(jczq::Passes().size(), 55u);
}

TEST(BetCount, HugeTicketsClampInsteadOfWrapping) {
  std::string text = "CBF|";
  for (int i = 0; i < 15; ++i) {
    text += Item(i, 31);
  }
  EXPECT_EQ(Bets(Passes(), text + "|15*1|1"), kMaxBets);
  EXPECT_EQ(Choose(100, 50), kMaxBets);
  EXPECT_EQ(Choose(52, 5), 2598960);
  EXPECT_EQ(Choose(3, 4), 0);
}

}  // namespace
}  // namespace tw::filter::utils::dc
