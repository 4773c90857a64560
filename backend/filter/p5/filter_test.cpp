/*
 * Runs the five-digit entry from JSON parameters to a parsed combination, then the size grid and
 * the partial sums on fixed digits. The reading test is a table in which one row describes either
 * an accepted code, with its bet count and canonical text, or a refusal with its exact message.
 */
#include "backend/filter/p5/filter.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <string>
#include <vector>

#include "backend/filter/utils/p5/p5.h"

namespace tw::filter::p5 {
namespace {

TEST(FiveDigitEntry, ReadsTheCodeValue) {
  // Bets are the product of the choices per position: [0,1] and [5,6] around three single digits
  // give 2 x 1 x 1 x 1 x 2 = 4, and two full positions with [7,0] give 10 x 10 x 2 = 200.
  const struct {
    const char* params;
    std::int64_t bets;  // of the one combination read; -1: refused
    std::string text;   // the set's text of it, or the message
  } cases[] = {
      {R"({"co":[[0,1],[2],[3],[4],[5,6]]})", 4, "01,2,3,4,56"},
      {R"({"co":"01,2,3,4,56"})", 4, "01,2,3,4,56"},
      {R"({"co":"12345"})", 1, "12345"},
      {R"({"co":[[1],[2],[3],[4],[5]]})", 1, "12345"},
      {R"({"co":[[0,1,2,3,4,5,6,7,8,9],[0,1,2,3,4,5,6,7,8,9],[9],[8],[7,0]]})", 200, "0123456789,0123456789,9,8,07"},
      // Fewer or more positions: the codec's refusal, nothing read past the list.
      {R"({"co":[[0,1],[2],[3],[4]]})", -1, "无效排列5号码: 01 2 3 4 "},
      {R"({"co":[[1],[2],[3],[4],[5],[6]]})", -1, "无效排列5号码: 1 2 3 4 5 6 "},
      {R"({"co":[]})", -1, "无效排列5号码: "},
      {R"({})", -1, "无效号码"},
      {R"({"co":null})", -1, "无效号码"},
      {R"(7)", -1, "无效号码"},
      {R"({"co":7})", -1, "value doesn't contain array; it contains number"},
      {R"({"co":[[1],2,[3],[4],[5]]})", -1, "value doesn't contain array; it contains number"},
      {R"({"co":[[1],["2"],[3],[4],[5]]})", -1, "value at index 0 doesn't contain number; it contains string"},
      {R"({"co":"1234"})", -1, "无效排列5号码: 1234"},
  };
  Filter f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const auto params = boost::json::parse(c.params);
    auto set = f.NewFile(&params);
    // A refused row ends here, since there is no set whose list could be read.
    if (c.bets < 0) {
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error().message(), c.text);
      continue;
    }
    ASSERT_TRUE(set) << set.error().message();
    ASSERT_EQ(set->List.size(), 1u);
    EXPECT_EQ(set->Code->Count(set->List[0]), c.bets);
    EXPECT_EQ(set->Code->String(set->List[0]), c.text);
    // An error that tests false means that the code was accepted.
    EXPECT_FALSE(f.Verify(*set, &params));
  }
  EXPECT_EQ(f.NewCode().Code->Len(), 5);
}

TEST(FiveDigitEntry, BigMiddleSmallGridAndSums) {
  const std::vector<std::uint8_t> d = {7, 8, 3, 0, 1};  // big 2, middle 1, small 2
  const struct {
    std::vector<std::pair<int, int>> cells;  // (row, count)
    std::int64_t want;
  } cases[] = {
      {{{0, 2}, {1, 1}, {2, 2}}, 3},
      {{{0, 1}}, 0},
      {{{0, 2}}, 1},
      {{{1, 1}, {2, 3}}, 1},
      {{{0, 0}, {1, 0}, {2, 0}}, 0},
      {{{0, 5}, {2, 5}}, 0},
  };
  for (const auto& c : cases) {
    // Six columns, because five digits can put 0 to 5 members into one class.
    qxc::Grid g(3, 6);
    for (auto [row, col] : c.cells) g.Set(row, col);
    EXPECT_EQ(p5::FHitDzx(d, g), c.want);
  }
  qxc::Grid all(3, 6);
  for (int r = 0; r < 3; ++r) all.Set(r, 5);
  // Five nines count 5, 0 and 0; only column 5 is set, so the big row alone adds 1.
  EXPECT_EQ(p5::FHitDzx(std::vector<std::uint8_t>{9, 9, 9, 9, 9}, all), 1);
  EXPECT_EQ(p5::FHitDzx(std::vector<std::uint8_t>{2, 2, 2, 2, 2}, all), 1);
  // A number outside 0-9 has no class; the other counts stay as they are.
  qxc::Grid four(3, 6);
  four.Set(0, 4);
  // 14 is skipped, which leaves four big digits and hits cell (0,4).
  EXPECT_EQ(p5::FHitDzx(std::vector<std::uint8_t>{7, 8, 9, 7, 14}, four), 1);

  EXPECT_EQ(SumQ4(std::vector<std::uint8_t>{1, 2, 3, 4, 5}), 10);
  EXPECT_EQ(SumH2(std::vector<std::uint8_t>{1, 2, 3, 4, 5}), 9);
  // The fifth nine stays out: 4 x 9 = 36.
  EXPECT_EQ(SumQ4(std::vector<std::uint8_t>{9, 9, 9, 9, 9}), 36);
  EXPECT_EQ(SumH2(std::vector<std::uint8_t>{0, 0, 0, 0, 9}), 9);
}

}  // namespace
}  // namespace tw::filter::p5
