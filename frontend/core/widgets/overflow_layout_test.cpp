/*
 * Checks the row layout through its public function, with sizes small enough to add up by hand.
 * The first test runs a table of cases over fitting, alignment and the indicator; the others cover
 * the cross axis, an indicator too wide for the row, and unusable or unbounded sizes. Indicator
 * callbacks record what they are asked for, so the tests also see how often and for which count
 * the indicator is measured.
 */
#include "frontend/core/widgets/overflow_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace tw::ui::widgets {
namespace {

constexpr int kInd = OverflowLayout::kIndicator;

// The expected item and left edge; the cases leave widths and heights out.
struct Shown {
  int item;
  double x;
};

// Expected positions follow from widths plus gaps of 3. Centred, two items of 50 in 200 leave 100
// - 3 = 97, so the first starts at 48.5. At the end, an item of 40 and an indicator of 20 in 100
// leave 40 - 3 = 37.
TEST(OverflowLayout, ShowsWhatFitsAndBuildsTheIndicatorForTheRest) {
  struct Case {
    const char* why;
    std::vector<Size> items;
    double indicatorWidth;
    double width;
    MainAxisAlignment align;
    std::vector<Shown> want;
    int hidden;
  } cases[] = {
      {"the indicator pushes out child 1", {{40, 20}, {40, 20}, {40, 20}}, 20, 100, MainAxisAlignment::start,
       {{0, 0}, {kInd, 43}}, 2},
      {"150 plus two gaps is exactly 156", {{50, 20}, {50, 20}, {50, 20}}, 20, 156, MainAxisAlignment::start,
       {{0, 0}, {1, 53}, {2, 106}}, 0},
      {"one pixel less hides the third", {{50, 20}, {50, 20}, {50, 20}}, 20, 155, MainAxisAlignment::start,
       {{0, 0}, {1, 53}, {kInd, 106}}, 1},
      {"end alignment ends flush right", {{50, 20}, {50, 20}, {50, 20}}, 20, 200, MainAxisAlignment::end,
       {{0, 44}, {1, 97}, {2, 150}}, 0},
      {"centre alignment splits the free space", {{50, 20}, {50, 20}}, 20, 200, MainAxisAlignment::center,
       {{0, 48.5}, {1, 101.5}}, 0},
      {"end alignment with an indicator", {{40, 20}, {40, 20}, {40, 20}}, 20, 100, MainAxisAlignment::end,
       {{0, 37}, {kInd, 80}}, 2},
      {"a wide indicator pushes out every item", {{40, 20}, {40, 20}, {40, 20}}, 60, 100, MainAxisAlignment::start,
       {{kInd, 0}}, 3},
      {"no items, nothing shown", {}, 20, 100, MainAxisAlignment::start, {}, 0},
  };
  for (const auto& c : cases) {
    // Keeps the count of the latest call only, since earlier calls may be made with a smaller one.
    int lastBuilt = -1;
    auto indicator = [&](int hidden) {
      lastBuilt = hidden;
      return Size{c.indicatorWidth, 20};
    };
    auto layout = layoutOverflow(c.items, indicator, c.width, 50, c.align);
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(layout.shown.size(), c.want.size()) << c.why;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(layout.shown[i].item, c.want[i].item) << c.why << " #" << i;
      EXPECT_DOUBLE_EQ(layout.shown[i].rect.x, c.want[i].x) << c.why << " #" << i;
    }
    EXPECT_EQ(layout.hidden, c.hidden) << c.why;
    EXPECT_EQ(layout.indicator, c.hidden > 0) << c.why;
    if (c.hidden > 0) {
      EXPECT_EQ(lastBuilt, c.hidden) << c.why << ": the indicator is built last with the final count";
    }
    // A bounded row takes its full width however little it shows, even with no items.
    EXPECT_DOUBLE_EQ(layout.size.width, c.width) << c.why;
  }
}

TEST(OverflowLayout, CentresItemsAcrossTheRowOfTheTallest) {
  auto layout = layoutOverflow({{10, 20}, {10, 30}}, {}, 100, 50, MainAxisAlignment::start);
  ASSERT_EQ(layout.shown.size(), 2u);
  // The tallest item, 30, sets the row, so the one of 20 gets (30 - 20) / 2 = 5 above it.
  EXPECT_DOUBLE_EQ(layout.shown[0].rect.y, 5);
  EXPECT_DOUBLE_EQ(layout.shown[1].rect.y, 0);
  EXPECT_DOUBLE_EQ(layout.size.height, 30);
  // Items taller than the row are held to its height.
  EXPECT_DOUBLE_EQ(layoutOverflow({{10, 80}}, {}, 100, 50, MainAxisAlignment::start).size.height, 50);
}

TEST(OverflowLayout, AnIndicatorWiderThanTheRowStandsAloneClipped) {
  // The first row is narrower than its indicator; zero, negative and NaN widths all count as a row
  // of width 0, where even 5 pixels do not fit.
  struct Case {
    double width, indicatorWidth;
  } cases[] = {{30, 50}, {0, 5}, {-10, 5}, {std::numeric_limits<double>::quiet_NaN(), 5}};
  for (const auto& c : cases) {
    int builds = 0;
    auto layout = layoutOverflow({{40, 20}, {40, 20}, {40, 20}},
                                 [&](int) {
                                   ++builds;
                                   return Size{c.indicatorWidth, 20};
                                 },
                                 c.width, 50, MainAxisAlignment::end);
    ASSERT_EQ(layout.shown.size(), 1u) << c.width;
    EXPECT_EQ(layout.shown[0].item, kInd);
    // End alignment alone would put the first case at 30 - 50 = -20; clipping pins it to the left
    // edge.
    EXPECT_DOUBLE_EQ(layout.shown[0].rect.x, 0) << c.width;
    EXPECT_EQ(layout.hidden, 3);
    EXPECT_TRUE(layout.clipped);
    EXPECT_EQ(builds, 2) << "laid out once for the count and once more, never in a loop";
    EXPECT_GE(layout.size.width, 0);
  }
}

TEST(OverflowLayout, BadSizesCountAsEmptyAndAnUnboundedRowTakesEverything) {
  auto layout = layoutOverflow({{-5, 10}, {std::numeric_limits<double>::infinity(), 10}, {10, -1}}, {}, 100, 50,
                               MainAxisAlignment::start);
  ASSERT_EQ(layout.shown.size(), 3u);
  // The negative and the infinite width both count as 0, yet each item keeps its gap: 0 + 3 + 0 +
  // 3 = 6.
  EXPECT_DOUBLE_EQ(layout.shown[2].rect.x, 6);
  auto wide = layoutOverflow({{50, 10}, {50, 10}}, {}, std::numeric_limits<double>::infinity(), 50,
                             MainAxisAlignment::end);
  ASSERT_EQ(wide.shown.size(), 2u);
  // Without a limit the row is as wide as its content, 50 + 3 + 50.
  EXPECT_DOUBLE_EQ(wide.size.width, 103);
  EXPECT_DOUBLE_EQ(wide.shown[0].rect.x, 0) << "no free space in an unbounded row";
}

}  // namespace
}  // namespace tw::ui::widgets
