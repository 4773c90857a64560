#include "frontend/core/utils/func.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tw::ui::utils {
namespace {

TEST(Func, CombinationCountsInMachineAndBigIntegers) {
  struct Case {
    std::int64_t n, k, want;
  } cases[] = {{35, 5, 324632}, {33, 6, 1107568}, {5, 0, 1}, {0, 0, 1}, {5, 6, 0}, {5, -1, 0}, {3, 5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(combine(c.n, c.k), c.want) << c.n << "," << c.k;
    EXPECT_EQ(combineBig(c.n, c.k), BigInt(c.want)) << c.n << "," << c.k;
  }
  EXPECT_EQ(factorial(5, 1), 120);
  EXPECT_EQ(factorial(5, 3), 60);
  EXPECT_EQ(factorial(1, 1), 1);
  EXPECT_EQ(factorial(3, 5), 1);
  // C(80, 20), exact (beyond 64 bits in the falling product).
  EXPECT_EQ(combineBig(80, 20).str(), "3535316142212174320");
  EXPECT_EQ(combineBig(80, 40).str(), "107507208733336176461620");
}

TEST(Func, ListsAndRandomPositions) {
  EXPECT_EQ(rangeString(3), (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(rangeString(10).back(), "10");
  EXPECT_EQ(rangeString1(2), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(rangeInt(3, 5), (std::vector<int>{3, 4, 5}));
  EXPECT_TRUE(rangeInt(3, 2).empty());
  EXPECT_EQ(rangeBool(2), (std::vector<bool>{false, false}));
  EXPECT_TRUE(randomizer(3, 4).empty());
  auto all = randomizer(5, 5);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4}));
  auto some = randomizer(80, 20);
  EXPECT_EQ(std::set<int>(some.begin(), some.end()).size(), 20u);
  EXPECT_EQ(getSortIndex({30, 10, 20}), (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(getSortIndex({}).empty());
  auto id = uuid();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
}

TEST(Func, ColourTextsAndPalettes) {
  EXPECT_EQ(fromHex(""), 0u);
  EXPECT_EQ(fromHex("#00ff00"), 0xFF00FF00u);
  EXPECT_EQ(fromHex("00ff00"), 0xFF00FF00u);
  EXPECT_EQ(fromHex("#80ff0000"), 0x80FF0000u);
  EXPECT_THROW(fromHex("#zzzzzz"), std::invalid_argument);
  EXPECT_EQ(toHex(0xFFFF0000), "#FF0000");
  EXPECT_EQ(toHex(0x00123456), "#123456");
  EXPECT_EQ(getTextColor(0xFFFFFFFF), 0xFF000000u);
  EXPECT_EQ(getTextColor(0xFF0000FF), 0xFFFFFFFFu);
  EXPECT_EQ(darken(0xFFFFFFFF), 0xFF999999u);
  EXPECT_EQ(randomColor(97), randomColor(0));
  EXPECT_EQ(randomColor(0), 0xFF9E9E9Eu);
  EXPECT_EQ(randomColor(2), 0xFF2196F3u);
  EXPECT_EQ(randomColor(96), 0xFF8FBC8Fu);
  EXPECT_EQ(chartColor(62), chartColor(0));
  EXPECT_EQ(chartColor(18), 0xFF990000u);
}

TEST(Func, ReadableBytesAndChineseUnits) {
  struct Case {
    std::int64_t n;
    const char* want;
  } bytes[] = {{0, "~"},
               {-5, "~"},
               {1, "1.00 "},
               {512, "512.00 "},
               {1023, "1023.00 "},
               {1024, "1.00 KiB"},
               {1536, "1.50 KiB"},
               {1048576, "1.00 MiB"},
               {1073741823, "1024.00 MiB"},
               {1073741824, "1.00 GiB"},
               {1099511627776LL, "1.00 TiB"},
               // Beyond the last unit the count stays in TiB.
               {1125899906842624LL, "1024.00 TiB"},
               {2251799813685248LL, "2048.00 TiB"}};
  for (const auto& c : bytes) EXPECT_EQ(humanBytes(c.n), c.want) << c.n;

  EXPECT_EQ(formatNumberChinese(std::int64_t{999}), "999");
  EXPECT_EQ(formatNumberChinese(std::int64_t{1000}), "1 千");
  EXPECT_EQ(formatNumberChinese(std::int64_t{9999}), "10 千");
  EXPECT_EQ(formatNumberChinese(std::int64_t{12345}), "1.23 万");
  EXPECT_EQ(formatNumberChinese(std::int64_t{100000000}), "1 亿");
  EXPECT_EQ(formatNumberChinese(std::int64_t{1500000000000}), "1.5 万亿");
  EXPECT_EQ(formatNumberChinese(std::int64_t{123456789012345}, true), "123.46 万亿");
  EXPECT_EQ(formatNumberChinese(std::int64_t{12345678901234567}, true), "12,345.68 万亿");
  EXPECT_EQ(formatNumberChinese(999.5), "999.5");
  EXPECT_EQ(formatNumberChinese(1000.0), "1 千");
  EXPECT_EQ(formatNumberChinese(1e8), "1 亿");
}

TEST(Func, TheTransparentPlaceholderIsAOnePixelRgbaPng) {
  const auto& png = kTransparentImage;
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(png[19], 1);  // width 1
  EXPECT_EQ(png[23], 1);  // height 1
  EXPECT_EQ(png[24], 8);  // bits per channel
  EXPECT_EQ(png[25], 6);  // RGBA
  EXPECT_EQ(std::string(png.begin() + 59, png.begin() + 63), "IEND");
}

TEST(Func, ScreenClassesByWidth) {
  using constants::ScreenSize;
  struct Case {
    double width;
    ScreenSize want;
  } cases[] = {{799, ScreenSize::small},   {800, ScreenSize::medium},     {1200, ScreenSize::medium},
               {1200.5, ScreenSize::large}, {1560, ScreenSize::large},    {1561, ScreenSize::extraLarge}};
  for (const auto& c : cases) EXPECT_EQ((SizedContext{c.width, 600}).screenSize(), c.want) << c.width;
  SizedContext xl{1561, 900};
  EXPECT_FALSE(xl.isSmall());
  EXPECT_FALSE(xl.isLarge());
  EXPECT_TRUE((SizedContext{760, 100}).IsTablet());
  EXPECT_FALSE((SizedContext{480, 100}).IsMobileLScreen());
  EXPECT_DOUBLE_EQ((SizedContext{300, 400}).diagonalPx(), 500);
  EXPECT_DOUBLE_EQ((SizedContext{960, 480}).widthInches(), 10);
  EXPECT_TRUE((SizedContext{960, 480}).isLandscape());
}

}  // namespace
}  // namespace tw::ui::utils
