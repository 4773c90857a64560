#include "backend/filter/qxc/dw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::qxc {
namespace {

using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

Grid Ticked(int row, int col, std::initializer_list<std::pair<int, int>> cells) {
  Grid g(row, col);
  for (auto [r, c] : cells) g.Set(r, c);
  return g;
}

TEST(GridFunctions, PositionMatchStaysInsideTheGrid) {
  const Grid g = Ticked(3, 10, {{0, 1}, {1, 2}, {2, 3}, {2, 9}});
  const struct {
    Bytes b;
    std::int64_t want;
  } cases[] = {
      {{1, 2, 3}, 3},
      {{1, 2, 9}, 3},
      {{1, 2, 4}, 2},
      {{0, 0, 0}, 0},
      {{1, 2, 3, 3, 1}, 3},  // positions beyond the rows add nothing
      {{10, 255, 3}, 1},     // numbers beyond the columns are not ticked
      {{1}, 1},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FHitDw(c.b, g), c.want) << ::testing::PrintToString(c.b);
  EXPECT_EQ(g.At(-1, 1), 0);
  EXPECT_EQ(g.At(0, -1), 0);
  EXPECT_EQ(g.At(3, 1), 0);
}

TEST(GridFunctions, RouteCounts) {
  // Counts of remainder 0, 1 and 2 in a grid with one tick per row.
  const Grid g = Ticked(3, 4, {{0, 1}, {1, 1}, {2, 1}});
  const struct {
    Bytes b;
    std::int64_t want;
  } cases[] = {
      {{3, 4, 5}, 3},
      {{9, 7, 8}, 3},
      {{0, 3, 5}, 1},  // c0 2, c1 0, c2 1
      {{1, 4, 7}, 0},  // c1 3
      {{0, 0, 0, 0, 0, 0, 0}, 0},  // a count beyond the columns is not ticked
      {{254, 3, 4, 5}, 3},         // marks have no remainder
  };
  for (const auto& c : cases) EXPECT_EQ(FHit012Lu(c.b, g), c.want) << ::testing::PrintToString(c.b);
}

TEST(GridFunctions, SevenPositionClasses) {
  // Each case ticks exactly the expected big, middle and small counts, so a
  // number put in the wrong class misses at least two rows.
  const struct {
    Bytes b;
    int big, middle, small;
  } cases[] = {
      {{0, 3, 7, 1, 4, 8, 12}, 3, 2, 2},
      {{0, 3, 7, 1, 4, 8, 7}, 2, 3, 2},
      {{0, 3, 7, 1, 4, 8, 4}, 2, 2, 3},
      {{2, 3, 6, 7, 9, 0, 5}, 2, 3, 2},
      {{2, 3, 6, 7, 9, 0, 9}, 2, 3, 2},
      {{2, 3, 6, 7, 9, 0, 10}, 3, 2, 2},
      {{2, 3, 6, 7, 9, 0, 14}, 3, 2, 2},
      {{2, 3, 6, 7, 9, 0, 0}, 2, 2, 3},
      {{9, 9}, 2, 0, 0},                    // missing places count in no class
      {{0, 0, 0, 0, 0, 0, 0, 9}, 0, 0, 7},  // only seven numbers are read
  };
  for (const auto& c : cases) {
    const Grid g = Ticked(3, 8, {{0, c.big}, {1, c.middle}, {2, c.small}});
    EXPECT_EQ(FHitDzx(c.b, g), 3) << ::testing::PrintToString(c.b);
  }
}

struct PrepCase {
  const char* p;
  const char* want;  // the text form, or the error
};

TEST(FilterDw, PreparationAndTextForm) {
  const PrepCase cases[] = {
      {R"({"v":[[1,2],[],[3]]})", "保留|1 2,*,3|2~2"},
      {R"({"v":[[1,2],[],[3]],"d":true})", "滤除|1 2,*,3|2~2"},
      {R"({"v":[[],[],[]]})", "保留|*,*,*|0~0"},
      {R"({"v":[[0],[],[9]],"r":{"n":1,"x":2}})", "保留|0,*,9|1~2"},
      {R"({"v":[[1],[2],[3]],"d":1})", "保留|1,2,3|3~3"},  // only JSON true removes
      {R"({"v":[[1],[2]],"d":true})", "参数个数有误:滤除|1,2|2~2"},
      {R"({"v":[[1],[2],[3],[4]]})", "参数个数有误:保留|1,2,3,4|4~4"},
      {R"({})", "参数个数有误:保留||0~0"},
      {R"({"v":{"a":1}})", "参数个数有误:保留||0~0"},
      {R"({"v":[[1],[2],"x"]})", "value at index 2 doesn't contain array; it contains string"},
      {R"({"v":[[1],[2,"a"],[]]})", "value at index 1 doesn't contain number; it contains string"},
      {R"({"v":[[1],[2],[3]],"r":{"n":1}})", "缺少必要的范围字段 'n' 或 'x'"},
      {R"({"v":[[1],[2],[3]],"r":{"n":3,"x":1}})", "范围无效: 最小值 3 大于最大值 1"},
      {R"({"v":[[1],[10],[]]})", "参数有误: 第2行的10超出范围"},
      {R"({"v":[[-1],[],[]]})", "参数有误: 第1行的-1超出范围"},
  };
  for (const auto& c : cases) {
    Prepared m(FilterDwNew(3, 10, FHitDw)());
    auto err = m.Prepare(std::string(R"({"m":"s.dw","p":)") + c.p + "}");
    if (err) {
      EXPECT_EQ(err.message(), c.want) << c.p;
      continue;
    }
    auto* dw = static_cast<FilterDw*>(&m.module());
    EXPECT_EQ(dw->Limit().String(), c.want) << c.p;
    EXPECT_TRUE(dw->Limit().Valid());
  }
}

TEST(FilterDw, Verdicts) {
  const struct {
    const char* p;
    std::vector<std::pair<Bytes, bool>> judged;
  } cases[] = {
      // Without "r" every ticked row must be hit.
      {R"({"v":[[1],[2],[]]})", {{{1, 2, 0}, true}, {{1, 2, 9}, true}, {{1, 0, 0}, false}, {{0, 2, 0}, false}}},
      // No ticks: everything counts 0 and passes, or is dropped with "d".
      {R"({"v":[[],[],[]]})", {{{1, 2, 3}, true}, {{0, 0, 0}, true}}},
      {R"({"v":[[],[],[]],"d":true})", {{{1, 2, 3}, false}, {{0, 0, 0}, false}}},
      // The remove flag drops what lies in the range and keeps the rest.
      {R"({"v":[[1],[2],[3]],"r":{"n":2,"x":3},"d":true})",
       {{{1, 2, 3}, false}, {{1, 2, 0}, false}, {{1, 0, 0}, true}, {{0, 0, 0}, true}}},
      {R"({"v":[[1, 5],[2],[3]],"r":{"n":1,"x":1}})", {{{5, 0, 0}, true}, {{0, 0, 3}, true}, {{5, 2, 0}, false}}},
  };
  for (const auto& c : cases) {
    Prepared m(FilterDwNew(3, 10, FHitDw)());
    ASSERT_FALSE(m.Prepare(std::string(R"({"m":"s.dw","p":)") + c.p + "}")) << c.p;
    for (const auto& [b, want] : c.judged) {
      EXPECT_EQ(m.Pass(b), want) << c.p << " " << ::testing::PrintToString(b);
      EXPECT_EQ(m.PassFs(b), want) << c.p << " " << ::testing::PrintToString(b);
      EXPECT_EQ(m.Debug(b).second, want) << c.p << " " << ::testing::PrintToString(b);
    }
  }
}

TEST(FilterDw, RouteCountsOfTheThreeDigitGame) {
  // One number of each remainder: 3! orders of 4 x 3 x 3 digits.
  Prepared m(FilterDwNew(3, 4, FHit012Lu)());
  ASSERT_FALSE(m.Prepare(R"({"m":"hm012lu","p":{"v":[[1],[1],[1]]}})"));
  int passed = 0;
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      for (int c = 0; c < 10; ++c) {
        const Bytes digits = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c)};
        const bool oneEach = (a % 3) != (b % 3) && (b % 3) != (c % 3) && (a % 3) != (c % 3);
        EXPECT_EQ(m.Pass(digits), oneEach) << a << b << c;
        passed += m.Pass(digits);
      }
    }
  }
  EXPECT_EQ(passed, 216);
}

TEST(FilterDw, DebugObject) {
  Prepared m(FilterDwNew(3, 10, FHitDw)());
  ASSERT_FALSE(m.Prepare(R"({"m":"s.dw","i":{"t":"定位"},"p":{"v":[[1,2],[],[3]]}})"));
  EXPECT_EQ(m.Debug({2, 0, 3}), std::make_pair(std::string(R"({"m":"s.dw","i":{"t":"定位"},"v":2,"f":"保留|1 2,*,3|2~2"})"), true));
  EXPECT_EQ(m.Debug({2, 0, 0}), std::make_pair(std::string(R"({"m":"s.dw","i":{"t":"定位"},"v":1,"f":"保留|1 2,*,3|2~2"})"), false));

  Prepared removed(FilterDwNew(3, 10, FHitDw)());
  ASSERT_FALSE(removed.Prepare(R"({"m":"s.dw","p":{"v":[[1,2],[],[3]],"d":true}})"));
  EXPECT_EQ(removed.Debug({2, 0, 3}), std::make_pair(std::string(R"({"m":"s.dw","v":2,"f":"滤除|1 2,*,3|2~2"})"), false));
}

}  // namespace
}  // namespace tw::filter::qxc
