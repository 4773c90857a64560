/*
 * Checks the row builders, the number functions and the neighbour rows, mostly by rendering a row
 * as short strings and comparing them with a sparse expected list. A History turns literal draws
 * into the table the builders read and stands on its last draw; At moves it, and has to run before
 * Current is read for another draw. The first tests compare draws within that table, while the
 * HistoryRows fixture registers two stored draws so that a one-row table must look for its
 * predecessor outside itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "backend/filter/chart/chart.h"
#include "backend/filter/chart/lhc.h"
#include "backend/filter/utils/testing/test_codec.h"
#include "tests/support/draws.h"
#include "tests/support/process.h"

namespace tw::filter::chart {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What one row shows: per cell its text, whether it is a hit and whether it
// is a passive candidate (state 14); "" for an empty cell.
std::vector<std::string> Show(const FtRow& row) {
  // A drawn 1 reads "1*1", a passive 4 reads "4?". The count after the star tells a repeated
  // number, "5*2", from a single one.
  std::vector<std::string> out;
  for (const auto& c : row) {
    std::string s(c.Text());
    if (c.Hit()) s.append(1, '*').append(std::to_string(c.Count()));
    if (c.Has(help::tsLgc)) s += "?";
    out.push_back(s);
  }
  return out;
}

// A table history of the given draws; the params stand on the last one.
struct History {
  // p.History points at this member, so a copied History would still refer to the original's
  // draws.
  std::vector<Code> draws;
  Params p;
  History(std::vector<Bytes> rows, std::int64_t firstIssue = 2024001) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Code c;
      c.Value.Set(rows[i]);
      c.Value.Len = static_cast<std::uint8_t>(rows[i].size());
      c.Index = static_cast<std::int64_t>(i);
      c.Issue = firstIssue + static_cast<std::int64_t>(i);
      draws.push_back(std::move(c));
    }
    p.History = &draws;
    // Needs at least one draw, since size() - 1 wraps around on an empty list.
    At(draws.size() - 1);
  }
  void At(std::size_t i) {
    p.Code = draws[i];
    // The kept earlier numbers belong to the draw left behind; clearing them makes the next row
    // look them up again.
    p.previous.clear();
  }
  Numbers Current() const { return p.Code.Value.B.view(); }
};

std::vector<std::string> Cells(std::size_t n, std::vector<std::pair<std::size_t, std::string>> set) {
  std::vector<std::string> v(n);
  for (auto& [i, s] : set) v[i] = s;
  return v;
}

TEST(SharedRows, Positions) {
  History h({{1, 1, 7}});
  EXPECT_EQ(Show(CtDw3(h.Current(), h.p)), Cells(10, {{7, "7*1"}}));
  EXPECT_EQ(Show(CtDw1(h.Current(), h.p)), Cells(10, {{1, "1*1"}}));
  EXPECT_EQ(Show(CtDw6(h.Current(), h.p)), Cells(10, {}));  // past the draw's end
  History q({{1, 2, 3, 4, 5, 6, 14}});
  EXPECT_EQ(Show(CtDw7(q.Current(), q.p)), Cells(15, {{14, "14*1"}}));
  History w({{23, 35, 9}});
  EXPECT_EQ(Show(CtDw2W(w.Current(), w.p)), Cells(10, {{5, "5*1"}}));

  Utils u;
  u.LenOne = 6;
  u.Max.One = 33;
  // Seven numbers with LenOne 6: the trailing 16 is cut off, or cell 15 would be filled as well.
  History ssq({{2, 7, 15, 21, 28, 33, 16}});
  EXPECT_EQ(Show(u.CtHmOne(ssq.Current(), ssq.p)),
            Cells(33, {{1, "02*1"}, {6, "07*1"}, {14, "15*1"}, {20, "21*1"}, {27, "28*1"}, {32, "33*1"}}));

  // Values outside their rows leave the rows as they were.
  History bad({{0, 34, 12, 200, 16, 9}});
  // 0, 34 and 200 map to cells -1, 33 and 199, all outside 0 to 32.
  EXPECT_EQ(Show(u.CtHmOne(bad.Current(), bad.p)), Cells(33, {{8, "09*1"}, {11, "12*1"}, {15, "16*1"}}));
  EXPECT_EQ(Show(CtDw2(bad.Current(), bad.p)), Cells(10, {}));
  EXPECT_EQ(Show(CtDw6(bad.Current(), bad.p)), Cells(10, {{9, "9*1"}}));
  u.LenOne = 9;  // more numbers asked for than the draw has
  // The row's width follows LenOne, 9 + 1 = 10, though only six numbers are there to count.
  EXPECT_EQ(u.CtOddRatio(bad.Current(), bad.p).size(), 10u);
}

TEST(SharedRows, Comparisons) {
  History h({{0, 0, 0}, {1, 2, 3}, {3, 2, 1}, {0, 1, 9}});
  h.At(0);
  EXPECT_EQ(Show(CtHzSpj(h.Current(), h.p)), Cells(3, {{1, "平*1"}}));  // first draw, sum 0
  History one({{1, 0, 0}});
  EXPECT_EQ(Show(CtHzSpj(one.Current(), one.p)), Cells(3, {{0, "升*1"}}));
  h.At(2);  // 3 2 1 after 1 2 3
  // Both sums are 6, so the sum row is level although positions 0 and 2 move in opposite
  // directions.
  EXPECT_EQ(Show(CtHzSpj(h.Current(), h.p)), Cells(3, {{1, "平*1"}}));
  EXPECT_EQ(Show(CtDwFSpj(0)(h.Current(), h.p)), Cells(3, {{0, "升*1"}}));
  EXPECT_EQ(Show(CtDwFSpj(2)(h.Current(), h.p)), Cells(3, {{2, "降*1"}}));
  h.At(3);  // 0 1 9 after 3 2 1: sum 10 > 6, mean 3 > 2, last digit 0 < 6, span 9 > 2
  EXPECT_EQ(Show(CtHzSpj(h.Current(), h.p)), Cells(3, {{0, "升*1"}}));
  EXPECT_EQ(Show(CtPjzSpj(h.Current(), h.p)), Cells(3, {{0, "升*1"}}));
  EXPECT_EQ(Show(CtHzWeiSpj(h.Current(), h.p)), Cells(3, {{2, "降*1"}}));
  EXPECT_EQ(Show(CtKdSpj(h.Current(), h.p)), Cells(3, {{0, "升*1"}}));
}

TEST(SharedRows, RatiosAndCounts) {
  Utils u;
  u.LenOne = 3;
  u.Max.Big = 5;
  History h({{1, 3, 4}});
  EXPECT_EQ(Show(u.CtOddRatio(h.Current(), h.p)), Cells(4, {{2, "2:1*1"}}));
  EXPECT_EQ(Show(u.CtPrimeRatio(h.Current(), h.p)), Cells(4, {{2, "2:1*1"}}));  // 1 and 3 are prime
  // None of the numbers reaches 5, yet cell 0 is a hit: 0:3 is still a result.
  EXPECT_EQ(Show(u.CtBigRatio(h.Current(), h.p)), Cells(4, {{0, "0:3*1"}}));

  History seven({{1, 3, 5, 7, 9, 1, 3}});
  // odd 7 of 7 (passive), big (5, 7, 9) 3 of 7, prime (all but 9) 6 of 7
  EXPECT_EQ(Show(u.CtChBlP3(7)(seven.Current(), seven.p)), (std::vector<std::string>{"7:0?", "3:4*1", "6:1*1"}));

  History lu({{3, 6, 9}});
  EXPECT_EQ(Show(u.CtCh012LuP3(lu.Current(), lu.p)), (std::vector<std::string>{"3*1", "0?", "0?"}));

  History zh({{1, 0}});
  EXPECT_EQ(Show(CtZh(0)(zh.Current(), zh.p)), (std::vector<std::string>{"质*1", ""}));
  EXPECT_EQ(Show(CtZh(1)(zh.Current(), zh.p)), (std::vector<std::string>{"", "合*1"}));
  EXPECT_EQ(Show(CtJo(1)(zh.Current(), zh.p)), (std::vector<std::string>{"", "偶*1"}));
  auto adv = CtTxtAdv(3, {Kd, [](Numbers b) { return static_cast<std::int64_t>(b.size()); }});
  EXPECT_EQ(Show(adv(lu.Current(), lu.p)), (std::vector<std::string>{"6*1", "3*1", ""}));

  u.Max.Big = 6;
  History big({{5, 6, 7, 1}});
  // 6 itself counts as big, so the bound is inclusive.
  EXPECT_EQ(u.CountBig(big.Current()), 2);
  EXPECT_EQ(Kd(big.Current()), 6);
  EXPECT_EQ(AbsInt(3, 8), 5);
  utils::ByteBuffer b;
  b.Set(Bytes{4, 5});
  EXPECT_EQ(*Wrap(Dw2)(0, b), 5.0);
}

// One cell per number 0 to 9, and four hit cells for the counts 0 to 3.
Lhc Range09() {
  Lhc l;
  l.Min = 0;
  l.Max = 9;
  l.Len = 10;
  l.LmLen = 10;
  l.GmLen = 10;
  l.CmLen = 10;
  l.LenHit = 4;
  return l;
}

TEST(NeighbourRows, PreviousDrawInTheTable) {
  // Against 2 5 8, the numbers 0 to 9 split into six neighbours, the isolated 0 and three repeats,
  // 6 + 1 + 3 = 10; the three count rows below show those sizes.
  History h({{2, 5, 8}, {1, 3, 9}});
  Lhc l = Range09();
  auto row = [&](const RowFunc& f) { return Show(f(h.Current(), h.p)); };
  EXPECT_EQ(l.FLm({2, 5, 8}), (Bytes{1, 3, 4, 6, 7, 9}));
  EXPECT_EQ(row(l.CtLmFb()), Cells(10, {{1, "1*1"}, {3, "3*1"}, {4, "4?"}, {6, "6?"}, {7, "7?"}, {9, "9*1"}}));
  EXPECT_EQ(row(l.CtLmFbCount()), Cells(10, {{6, "6*1"}}));
  EXPECT_EQ(row(l.CtLmFbHit()), Cells(4, {{3, "3*1"}}));
  EXPECT_EQ(row(l.CtGmFb()), Cells(10, {{0, "0?"}}));
  EXPECT_EQ(row(l.CtGmFbCount()), Cells(10, {{1, "1*1"}}));
  EXPECT_EQ(row(l.CtGmFbHit()), Cells(4, {{0, "0*1"}}));
  EXPECT_EQ(row(l.CtCmFb()), Cells(10, {{2, "2?"}, {5, "5?"}, {8, "8?"}}));
  EXPECT_EQ(row(l.CtCmFbCount()), Cells(10, {{3, "3*1"}}));
  EXPECT_EQ(row(l.CtCmFbHit()), Cells(4, {{0, "0*1"}}));
  EXPECT_EQ(row(l.CtDwZf(0)), Cells(10, {{1, "1*1"}}));
  // A smaller hit row gathers the larger counts in its last cell.
  l.LenHit = 3;
  EXPECT_EQ(row(l.CtLmFbHit()), Cells(3, {{2, "3*1"}}));
  // Cells cut from the front of the count rows.
  l.LmOff = 2;
  // Ten cells less two leave 8, and count 6 moves to cell 6 - 2 = 4.
  EXPECT_EQ(row(l.CtLmFbCount()), Cells(8, {{4, "6*1"}}));

  // A number drawn twice on a candidate counts 2.
  History twice({{2, 5, 8}, {5, 5, 0}});
  EXPECT_EQ(Show(l.CtCmFb()(twice.Current(), twice.p)), Cells(10, {{2, "2?"}, {5, "5*2"}, {8, "8?"}}));
}

TEST(NeighbourRows, RangeFromOne) {
  Lhc l;
  l.Fmt = FmtLtc;
  l.Min = 1;
  l.Max = 15;
  // 16 cells for 0 to 15, less the one cut by LenOff, leave 15, with number n in cell n - 1.
  l.Len = 16;
  l.LenOff = 1;
  History h({{3, 15}, {1, 7}});
  // Neighbours of 3 and 15: 2, 4, 1 (15 wraps to the smallest) and 14.
  EXPECT_EQ(l.FLm({3, 15}), (Bytes{1, 2, 4, 14}));
  EXPECT_EQ(Show(l.CtLmFb()(h.Current(), h.p)), Cells(15, {{0, "01*1"}, {1, "02?"}, {3, "04?"}, {13, "14?"}}));
  // Number 0 is an isolated candidate too, but its cell is cut.
  auto gm = Show(l.CtGmFb()(h.Current(), h.p));
  ASSERT_EQ(gm.size(), 15u);
  EXPECT_EQ(gm[0], "");
  EXPECT_EQ(gm[6], "07*1");
  EXPECT_EQ(gm[4], "05?");
  EXPECT_EQ(l.FGmCount({3, 15}), 15 - 6);  // 1..15 less 3, 15 and their four neighbours
}

class HistoryRows : public ::testing::Test {
 protected:
  void SetUp() override {
    db::SetDir(dir_.path());
    lot::AllowTestHistory(utils::testing::kTestGame);
    ASSERT_FALSE(tw::testing::AddDraws(reg_, utils::testing::kTestGame,
                                       {{2024001, "2024-01-01", "02 05 08+01"}, {2024002, "2024-01-02", "01 03 09+02"}}));
    u_.Code = std::make_shared<utils::testing::TestCode>();
    l_ = Range09();
    // Takes the first three numbers only, so a fourth one stays out of the neighbour sets; the
    // draw must have at least three.
    l_.Code = [](Numbers b) { return Bytes(b.begin(), b.begin() + 3); };
    l_.CT = &u_;
    l_.ID = utils::testing::kTestGame;
    l_.Zero = {0, 0, 0};
  }
  tw::testing::TempDir dir_;
  lot::HisDB reg_;
  Utils u_;
  Lhc l_;
};

TEST_F(HistoryRows, FirstDrawReadsTheDrawBeforeFromTheHistory) {
  // The table holds a single row, so issue 2024001 has to come from reg_.
  History h({{1, 3, 9, 2}}, 2024002);
  h.p.DB = &reg_;
  EXPECT_EQ(Show(l_.CtLmFb()(h.Current(), h.p)),
            Cells(10, {{1, "1*1"}, {3, "3*1"}, {4, "4?"}, {6, "6?"}, {7, "7?"}, {9, "9*1"}}));
  // Read once for the table, then served from the params.
  ASSERT_EQ(h.p.previous.size(), 1u);
  // The whole earlier draw is kept, its fourth number included; the cut to 2 5 8 happens after
  // this point.
  EXPECT_EQ(*h.p.previous.begin()->second, (Bytes{2, 5, 8, 1}));
  EXPECT_EQ(Show(l_.CtDwZf(0)(h.Current(), h.p)), Cells(10, {{1, "1*1"}}));
}

TEST_F(HistoryRows, NoEarlierDrawUsesZero) {
  History h({{1, 3, 9, 2}}, 2024001);
  h.p.DB = &reg_;
  EXPECT_EQ(Show(l_.CtCmFb()(h.Current(), h.p)), Cells(10, {{0, "0?"}}));
  // The neighbours of 0 are 1 and, wrapping round, 9.
  EXPECT_EQ(Show(l_.CtLmFb()(h.Current(), h.p)), Cells(10, {{1, "1*1"}, {9, "9*1"}}));
  // The lookup that found nothing is kept too, as an entry without numbers.
  EXPECT_FALSE(h.p.previous.begin()->second);
}

}  // namespace
}  // namespace tw::filter::chart
