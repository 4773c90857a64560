// The big-number values of the two one-zone games.
#include "backend/filter/qlc/func.h"

#include <gtest/gtest.h>

#include <vector>

#include "backend/filter/swxw/func.h"

namespace tw::filter {
namespace {

// Both lists hold the numbers on either side of the threshold: 15 and 16, then 7 and 8. The big
// sums are 16+20+29+30 = 95 and 8+12+15 = 35.
TEST(OneZoneValues, BigNumbersFromTheGamesThresholds) {
  const std::vector<std::uint8_t> q{1, 5, 15, 16, 20, 29, 30};
  EXPECT_EQ(qlc::CountBig(q), 4);
  EXPECT_EQ(qlc::SumBig(q), 95);
  EXPECT_EQ(qlc::SumSmall(q), 21);
  const std::vector<std::uint8_t> s{1, 7, 8, 12, 15};
  EXPECT_EQ(swxw::CountBig(s), 3);
  EXPECT_EQ(swxw::SumBig(s), 35);
  EXPECT_EQ(swxw::SumSmall(s), 8);
}

}  // namespace
}  // namespace tw::filter
