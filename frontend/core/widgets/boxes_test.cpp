/*
 * Pins the layout and look rules of several widgets to worked numbers, without drawing anything.
 * Each test calls the functions directly and compares plain results, so the tests share no state
 * beyond a NaN constant. Besides ordinary sizes they feed zero, negative, NaN and empty input,
 * because callers rely on a defined fallback there. The tile test is the one where the order of
 * calls matters, since each step builds on the state left by the one before.
 */
#include "frontend/core/widgets/boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/qr.h"
#include "frontend/core/widgets/selectable_tile.h"
#include "frontend/core/widgets/sparkline.h"

namespace tw::ui::widgets {
namespace {

// Stands for a size that could not be computed. It compares false with everything, so a plain
// "size <= 0" check would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The table holds all four combinations of first and last. The top caption depends on first alone
// and the bottom caption on last alone, so each expected value appears twice.
TEST(Boxes, CornersByPlaceInTheGroup) {
  struct Case {
    bool first, last;
    Corners frame, caption, bottom;
  } cases[] = {
      {true, true, {12, 12, 12, 12}, {12, 0, 9, 0}, {0, 9, 0, 12}},
      {true, false, {12, 12, 3, 3}, {12, 0, 9, 0}, {0, 9, 0, 3}},
      {false, true, {3, 3, 12, 12}, {3, 0, 9, 0}, {0, 9, 0, 12}},
      {false, false, {3, 3, 3, 3}, {3, 0, 9, 0}, {0, 9, 0, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cardBoxCorners(c.first, c.last), c.frame) << c.first << c.last;
    EXPECT_EQ(labelBoxCorners(c.first, c.last), c.frame) << c.first << c.last;
    EXPECT_EQ(labelCaptionCorners(c.first), c.caption) << c.first;
    EXPECT_EQ(labelBottomCaptionCorners(c.last), c.bottom) << c.last;
  }
}

// For a box 200 wide and a ribbon of 27 the square starts at 200 - 27 = 173, and its diagonal is
// 27 times the root of 2, about 38.18.
TEST(Boxes, TheCornerRibbonSitsInTheTopRightSquare) {
  auto g = badgeGeometry(200, kBadgeSize, 14);
  EXPECT_DOUBLE_EQ(g.x, 173);
  EXPECT_DOUBLE_EQ(g.x + g.size, 200);
  EXPECT_DOUBLE_EQ(g.y, 0);
  EXPECT_DOUBLE_EQ(g.y + g.size, 27);
  EXPECT_DOUBLE_EQ(g.cornerRadius, 12);
  EXPECT_NEAR(g.textWidth, 38.18376618407357, 1e-12);
  // The expected value is rounded to four decimals, hence the tolerance of half a unit in the last
  // one.
  EXPECT_NEAR(g.textShift, 9.3156, 5e-5);
  // The code uses a six-decimal constant for the angle, which differs from a quarter of pi by less
  // than 1e-6.
  EXPECT_NEAR(g.angle, M_PI / 4, 1e-6);
  for (double bad : {0.0, -27.0, kNaN}) EXPECT_EQ(badgeGeometry(200, bad, 14).size, 0) << bad;
  EXPECT_DOUBLE_EQ(badgeGeometry(200, 8, 14).cornerRadius, 8) << "the rounding never exceeds the square";
}

// A width of 90 over three bands gives 30 each. The first band gets the two left corners, the last
// the two right ones, and the middle band stays square.
TEST(Boxes, ColourBandsShareTheWidthAndTheOuterCorners) {
  auto three = colorBands({0, 0, 90, 20}, 3, Corners::all(6));
  ASSERT_EQ(three.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(three[i].rect.x, 30 * i);
    EXPECT_DOUBLE_EQ(three[i].rect.width, 30);
  }
  EXPECT_EQ(three[0].corners, (Corners{6, 0, 0, 6}));
  EXPECT_EQ(three[1].corners, (Corners{}));
  EXPECT_EQ(three[2].corners, (Corners{0, 6, 6, 0}));
  // The box starts at (5, 5) to show that bands keep the box's offset; the single band runs to the
  // right edge at 95, so its width is 90 again.
  auto one = colorBands({5, 5, 90, 20}, 1, Corners::all(6));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rect, (Rect{5, 5, 90, 20}));
  EXPECT_EQ(one[0].corners, Corners::all(6));
  EXPECT_TRUE(colorBands({0, 0, 90, 20}, 0, {}).empty());
  EXPECT_TRUE(colorBands({0, 0, 0, 20}, 3, {}).empty());
  EXPECT_TRUE(colorBands({0, 0, -90, 20}, 3, {}).empty());
}

// The exact multiple 420 / 140 must keep its third column. An item of 100 / 140 still gets one
// column, an unusable item width fills the line alone, and no available width gives one column of
// width 0.
TEST(Boxes, WrapFillsEachLineWithWholeItems) {
  struct Case {
    double available, item;
    int columns;
    double width;
  } cases[] = {{450, 140, 3, 150}, {420, 140, 3, 140}, {100, 140, 1, 100}, {450, 0, 1, 450}, {450, -5, 1, 450},
               {0, 140, 1, 0}};
  for (const auto& c : cases) {
    auto line = wrapAutoLine(c.available, c.item);
    EXPECT_EQ(line.columns, c.columns) << c.available << "/" << c.item;
    EXPECT_DOUBLE_EQ(line.itemWidth, c.width) << c.available << "/" << c.item;
  }
}

// At height 30 one character gives 0.6 * 30 = 18 and other texts 0.51 * 30 = 15.3; the empty text
// falls under the second rule because its count is not 1.
TEST(Balls, FontSizesFollowTheBoxUnlessGiven) {
  EXPECT_DOUBLE_EQ(codeBallFontSize("5", 30), 18);
  EXPECT_DOUBLE_EQ(codeBallFontSize("05", 30), 15.3);
  EXPECT_DOUBLE_EQ(codeBallFontSize("中", 30), 18) << "one character, not one byte";
  EXPECT_DOUBLE_EQ(codeBallFontSize("", 30), 15.3);
  EXPECT_DOUBLE_EQ(codeBallFontSize("05", 30, 12), 12);
  // A size was passed here but is unusable, so the result must equal the one without a size.
  for (double bad : {0.0, -3.0, kNaN}) EXPECT_DOUBLE_EQ(codeBallFontSize("05", 30, bad), 15.3) << bad;
  EXPECT_DOUBLE_EQ(codeBallFontSize("05", -30), 0);
  EXPECT_DOUBLE_EQ(ballBoxFontSize(36, 0), 20);
  EXPECT_DOUBLE_EQ(ballBoxFontSize(36, 14), 14);
  EXPECT_DOUBLE_EQ(chipTextFontSize(18, 0), 10);
  EXPECT_DOUBLE_EQ(chipTextFontSize(18, kNaN), 10);
  // The given 10 wins; the cell width alone would give 21 / 1.8, about 11.67.
  EXPECT_DOUBLE_EQ(chipTextFontSize(21, 21 / 2.1), 10);
  EXPECT_DOUBLE_EQ(colorTileFontSize(40, 0), 16);
  EXPECT_DOUBLE_EQ(colorTileFontSize(40, 0.51 * 40), 20.4);
}

// The last row repeats the first fill with alpha 0 and expects the same text colour, so
// transparency must not affect the choice.
TEST(Balls, TextIsBlackOnLightFillsAndWhiteOnDarkOnes) {
  struct Case {
    Argb fill, text;
  } cases[] = {{0xFFFFF59D, kBlack}, {0xFFFFFFFF, kBlack}, {0xFF0D47A1, kWhite}, {0xFF000000, kWhite},
               {kBallRed, kWhite},   {kBallBlue, kWhite},  {0x00FFF59D, kBlack}};
  for (const auto& c : cases) EXPECT_EQ(codeBallTextColor(c.fill), c.text) << std::hex << c.fill;
  EXPECT_EQ(codeBallTextColor(0xFF0D47A1, 0xFF123456), 0xFF123456u);
  EXPECT_FALSE(codeBallShadow(0));
  EXPECT_FALSE(codeBallShadow(-2));
  // Elevation 4 gives opacity 0.1 * 4, an offset of half the elevation and a blur equal to it.
  auto shadow = codeBallShadow(4);
  ASSERT_TRUE(shadow);
  EXPECT_DOUBLE_EQ(shadow->opacity, 0.4);
  EXPECT_DOUBLE_EQ(shadow->offsetY, 2);
  EXPECT_DOUBLE_EQ(shadow->blur, 4);
}

TEST(Balls, ColoursMovePerChannel) {
  // Halfway, red goes from 0 to 127.5 and rounds up to 128 (0x80), while green goes from 0 to 64
  // (0x40).
  EXPECT_EQ(lerpColor(0xFF000000, 0xFFFF8000, 0.5), 0xFF804000u);
  // Only alpha differs, which shows that it is blended like any channel.
  EXPECT_EQ(lerpColor(0x00FFFFFF, 0xFFFFFFFF, 0.5), 0x80FFFFFFu);
  EXPECT_EQ(lerpColor(0xFF102030, 0xFF405060, 0), 0xFF102030u);
  EXPECT_EQ(lerpColor(0xFF102030, 0xFF405060, 1), 0xFF405060u);
  EXPECT_EQ(lerpColor(0xFF102030, 0xFF405060, NAN), 0xFF102030u);
}

// Recording the tried sizes fixes the search order as well as the answer: largest first, and no
// further call once 12 fits.
TEST(Balls, ShrinkToFitStepsDownToThree) {
  std::vector<double> tried;
  auto fitsAt12 = [&](double s) {
    tried.push_back(s);
    return s <= 12;
  };
  EXPECT_DOUBLE_EQ(fitFontSize(20, fitsAt12), 12);
  EXPECT_EQ(tried, (std::vector<double>{20, 19, 18, 17, 16, 15, 14, 13, 12}));
  EXPECT_DOUBLE_EQ(fitFontSize(20, [](double) { return false; }), 3);
  // With no usable start the answer is 3 even though the callback would accept anything.
  EXPECT_DOUBLE_EQ(fitFontSize(0, [](double) { return true; }), 3);
  EXPECT_DOUBLE_EQ(fitFontSize(kNaN, [](double) { return true; }), 3);
}

TEST(Balls, GameLogosByGameAndNoneForTheOthers) {
  EXPECT_EQ(lotAvatarImage(utils::ID::IdSsq), "ssq.png");
  EXPECT_EQ(lotAvatarImage(utils::ID::IdZc), "sfc.png");
  EXPECT_EQ(lotAvatarImage(utils::ID::IdZc14), "sfc.png");
  EXPECT_EQ(lotAvatarImage(utils::ID::IdKl8), "kl8.png");
  EXPECT_EQ(lotAvatarImage(utils::ID::IdP3), "pl3.png");
  // These games have no case in the switch and reach its default.
  for (auto none : {utils::ID::IdEmpty, utils::ID::Id11x5, utils::ID::Id36x7, utils::ID::IdDcSf, utils::ID::IdDcCbf})
    EXPECT_FALSE(lotAvatarImage(none)) << utils::index(none);
}

// The tile compares each configured value with the previously configured one, not with its own
// current state. After a toggle to true, configuring false again changes nothing; configuring true
// is a flip and takes over. The steps below must therefore stay in this order.
TEST(SelectableTile, KeepsTheUsersToggleUntilTheOwnerFlipsSelected) {
  SelectableTileState tile(false);
  EXPECT_TRUE(tile.toggle());
  tile.configure(false);
  EXPECT_TRUE(tile.selected()) << "a rebuild with the same selected keeps the toggle";
  tile.configure(true);
  EXPECT_TRUE(tile.selected());
  EXPECT_FALSE(tile.toggle());
  tile.configure(true);
  EXPECT_FALSE(tile.selected());
  tile.configure(false);
  EXPECT_FALSE(tile.selected()) << "a flipped selected wins";
  tile.configure(true);
  EXPECT_TRUE(tile.selected());

  auto selected = selectableTileLook(true, false, 0xFF2196F3, 1.5);
  EXPECT_DOUBLE_EQ(selected.borderWidth, 1.5);
  EXPECT_EQ(selected.shadowColor, 0x782196F3u);
  // Hovering uses half the selected border width, 1.5 / 2 = 0.75.
  auto hovered = selectableTileLook(false, true, 0xFF2196F3, 1.5);
  EXPECT_DOUBLE_EQ(hovered.borderWidth, 0.75);
  EXPECT_EQ(hovered.borderColor, 0x782196F3u);
  EXPECT_EQ(hovered.shadowColor, 0x1E000000u);
  auto plain = selectableTileLook(false, false, 0xFF2196F3, 1.5);
  EXPECT_DOUBLE_EQ(plain.borderWidth, 0);
  EXPECT_FALSE(plain.shadowColor);

  // Half way from plain to selected: half the border, the selection colour half faded in.
  auto half = lerpTileLook(plain, selected, 0.5);
  EXPECT_DOUBLE_EQ(half.borderWidth, 0.75);
  EXPECT_EQ(half.borderColor, 0x802196F3u);
  // The plain look has no shadow colour, so the selected one fades in from alpha 0: 0x78 is 120,
  // and half of it is 60, or 0x3C. The red, green and blue parts stay as they are.
  EXPECT_EQ(half.shadowColor, 0x3C2196F3u);
  EXPECT_DOUBLE_EQ(half.shadowBlur, 4);
  EXPECT_EQ(lerpTileLook(plain, selected, 1).borderColor, selected.borderColor);
  // With no shadow on either side there is nothing to fade, so none may appear midway.
  EXPECT_FALSE(lerpTileLook(plain, plain, 0.5).shadowColor);
}

// Values 1, 3 and 2 lie evenly at x 0, 50 and 100. The smallest sits at the bottom (y 36), the
// largest at the top (y 0) and 2 halfway at 18.
TEST(Sparkline, SpreadsTheValuesOverTheBox) {
  auto points = sparklinePoints({1, 3, 2}, 100, 36);
  EXPECT_EQ(points, (std::vector<Point>{{0, 36}, {50, 0}, {100, 18}}));
  // Equal values have no range to divide by and are drawn on the middle line.
  EXPECT_EQ(sparklinePoints({4, 4, 4}, 100, 36), (std::vector<Point>{{0, 18}, {50, 18}, {100, 18}}));
  // NaN is dropped before spacing, so the two remaining points still reach both edges.
  EXPECT_EQ(sparklinePoints({1, kNaN, 3}, 100, 36), (std::vector<Point>{{0, 36}, {100, 0}}));
  EXPECT_EQ(sparklinePoints({-1e308, 1e308}, 100, 36).size(), 2u);
  // The difference of these two values exceeds the range of a double, so a plain subtraction would
  // become infinite.
  for (const auto& p : sparklinePoints({-1e308, 1e308}, 100, 36)) EXPECT_TRUE(std::isfinite(p.y));
  EXPECT_TRUE(sparklinePoints({1}, 100, 36).empty());
  EXPECT_TRUE(sparklinePoints({}, 100, 36).empty());
  EXPECT_TRUE(sparklinePoints({1, 2}, 0, 36).empty());
  EXPECT_TRUE(sparklinePoints({1, 2}, 100, -1).empty());
  // Only one finite value remains, which is too few for a line.
  EXPECT_TRUE(sparklinePoints({kNaN, 1}, 100, 36).empty());
  auto half = lerpPoints({{0, 36}, {100, 0}}, {{0, 0}, {100, 36}}, 0.5);
  EXPECT_EQ(half, (std::vector<Point>{{0, 18}, {100, 18}}));
}

// A symbol of version v has 17 + 4 * v modules per side: 21 for version 1, so a side of 210 gives
// modules of 10, and 41 for version 6.
TEST(Qr, ASymbolOfTheSmallestVersionAtLevelM) {
  auto m = encodeQr("tallywise");
  EXPECT_EQ(m.version, 1);
  ASSERT_EQ(m.count, 21);
  EXPECT_DOUBLE_EQ(qrModuleSide(210, m), 10);
  // The finder pattern in the top-left corner: dark ring, light ring, dark core, light separator.
  EXPECT_TRUE(m.at(0, 0));
  EXPECT_TRUE(m.at(6, 6));
  EXPECT_FALSE(m.at(1, 1));
  EXPECT_TRUE(m.at(3, 3));
  EXPECT_FALSE(m.at(7, 7));
  EXPECT_TRUE(m.at(20, 0)) << "top-right finder";
  // Byte capacities at level M: 84 bytes fit version 5, 85 to 106 need version 6.
  EXPECT_EQ(encodeQr(std::string(84, 'a')).version, 5);
  EXPECT_EQ(encodeQr(std::string(100, 'a')).count, 41);
  // Three characters but nine UTF-8 bytes; capacity is counted in bytes.
  EXPECT_EQ(encodeQr("二维码").version, 1);
  // 2331 bytes is the most that version 40, the largest, holds at level M. One byte more yields an
  // empty symbol, whose module side is 0.
  EXPECT_EQ(encodeQr(std::string(2331, 'a')).version, 40);
  auto tooLong = encodeQr(std::string(2332, 'a'));
  EXPECT_TRUE(tooLong.empty());
  EXPECT_DOUBLE_EQ(qrModuleSide(210, tooLong), 0);
  EXPECT_TRUE(encodeQr("").empty());
  EXPECT_DOUBLE_EQ(qrModuleSide(-5, m), 0);
}

}  // namespace
}  // namespace tw::ui::widgets
