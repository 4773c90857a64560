#include "backend/filter/ssq/values.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tw::filter::ssq {
namespace {

TEST(SsqValues, BigFromRed17AndBlue9) {
  struct Case {
    std::vector<std::uint8_t> numbers;
    std::int64_t count, sumBig, sumSmall;
  } cases[] = {
      {{1, 2, 3, 4, 5, 17, 9}, 2, 26, 15},
      {{1, 2, 3, 4, 5, 16, 8}, 0, 0, 39},
      {{1, 2, 3, 4, 5, 6, 7}, 0, 0, 28},
      // A number counts by its place: red 9 is small, blue 16 is big.
      {{9, 10, 11, 12, 13, 14, 16}, 1, 16, 69},
      {{28, 29, 30, 31, 32, 33, 16}, 7, 199, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountBig(c.numbers), c.count);
    EXPECT_EQ(SumBig(c.numbers), c.sumBig);
    EXPECT_EQ(SumSmall(c.numbers), c.sumSmall);
  }
}

TEST(SsqValues, BigAndSmallSumsAddUpToTheSum) {
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    std::vector<std::uint8_t> b;
    for (int j = 0; j < 6; ++j) b.push_back(static_cast<std::uint8_t>(rng() % 33 + 1));
    b.push_back(static_cast<std::uint8_t>(rng() % 16 + 1));
    EXPECT_EQ(SumBig(b) + SumSmall(b), utils::Sum(b));
  }
}

}  // namespace
}  // namespace tw::filter::ssq
