// The painters on cairo image surfaces, without a display.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/core/widgets/sparkline.h"
#include "frontend/ui/painters/balls.h"
#include "frontend/ui/painters/shapes.h"

namespace tw::ui::painters {
namespace {

// An ARGB image surface with a context; pixels are read back unpremultiplied.
struct Canvas {
  // The canvas owns both and gives them back in its destructor, so it is used where it was made
  // and not copied.
  cairo_surface_t* surface;
  cairo_t* cr;
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Argb at(int x, int y) {
    // Cairo may still hold drawing back; the pixels are read directly, so it has to be finished
    // first.
    cairo_surface_flush(surface);
    // Rows are stepped by the stride in bytes, which cairo chooses, not by the width.
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    std::uint32_t p = reinterpret_cast<std::uint32_t*>(row)[x];
    std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    // Undoes cairo's premultiplied alpha, rounding to the nearest: a stored 64 at alpha 128 gives
    // (64 * 255 + 64) / 128 = 128. Alpha 0 has returned before, as it would divide by zero.
    auto un = [&](int shift) { return (((p >> shift) & 255) * 255 + a / 2) / a; };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
  }
  int alpha(int x, int y) { return static_cast<int>(at(x, y) >> 24); }
  // Counts pixels with even a trace of alpha, so 0 means that a painter left no mark.
  int inked() {
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) n += alpha(x, y) > 0;
    return n;
  }
};

constexpr Argb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Border, elevation and font keep the defaults of CodeBallLook, so a test sees only what it sets.
CodeBallLook ball(Argb color, double width, double height, bool circle = true,
                  std::optional<std::string> text = std::nullopt, std::optional<Argb> textColor = std::nullopt) {
  CodeBallLook look;
  look.color = color;
  look.width = width;
  look.height = height;
  look.circle = circle;
  look.text = std::move(text);
  look.textColor = textColor;
  return look;
}

TEST(Painters, QrModulesAreSquaresOfTenInTwoHundredTen) {
  auto matrix = widgets::encodeQr("tallywise");
  ASSERT_EQ(matrix.count, 21);
  Canvas c(210, 210);
  // 210 pixels over 21 modules make each module exactly 10 wide, so no edge falls inside a pixel.
  paintQr(c.cr, 210, matrix, 0xFF000000);
  int wrong = 0;
  for (int y = 0; y < matrix.count; ++y) {
    for (int x = 0; x < matrix.count; ++x) {
      // The middle and both corners of each module: no quiet zone, no bleeding.
      bool dark = matrix.at(x, y);
      // A dark module must be fully opaque at each sample; a partly covered pixel counts as wrong
      // there.
      wrong += (c.alpha(x * 10 + 5, y * 10 + 5) == 255) != dark;
      wrong += (c.alpha(x * 10, y * 10) == 255) != dark;
      wrong += (c.alpha(x * 10 + 9, y * 10 + 9) == 255) != dark;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(c.alpha(0, 0), 255) << "the finder touches the edge";

  auto tooLong = widgets::encodeQr(std::string(3000, 'q'));
  Canvas empty(210, 210);
  paintQr(empty.cr, 210, tooLong, 0xFF000000);
  EXPECT_EQ(empty.inked(), 0) << "beyond version 40: an empty square";
}

TEST(Painters, TheCornerRibbonFillsTheHalfAboveTheDiagonal) {
  Canvas c(200, 60);
  // A ribbon of 27 at the right end of a box 200 wide starts at x 173. The point (180, 20) is then
  // 7 across and 20 down, under the diagonal, while (190, 3) is 17 across and 3 down, above it.
  paintBadge(c.cr, {0, 0, 200, 60}, kRed, 27, "", 0xFFFFFFFF);
  EXPECT_EQ(c.at(190, 3), kRed);
  EXPECT_EQ(c.at(198, 20), kRed);
  EXPECT_EQ(c.alpha(180, 20), 0) << "below the diagonal";
  EXPECT_EQ(c.alpha(170, 2), 0) << "left of the square";
  EXPECT_EQ(c.alpha(199, 0), 0) << "the rounded outer corner";
  EXPECT_EQ(c.alpha(199, 30), 0) << "below the square";

  Canvas text(200, 60);
  // The ribbon's own colour is fully transparent, so what is inked comes from the text alone.
  paintBadge(text.cr, {0, 0, 200, 60}, 0x00000000, 27, "热", 0xFF0000FF, 10);
  EXPECT_GT(text.inked(), 5) << "the text is drawn";
  Canvas none(200, 60);
  paintBadge(none.cr, {0, 0, 200, 60}, kRed, 0, "热", kRed);
  paintBadge(none.cr, {0, 0, 200, 60}, kRed, NAN, "热", kRed);
  EXPECT_EQ(none.inked(), 0);
}

TEST(Painters, ColourBandsLeftToRightInsideTheRoundedBox) {
  Canvas c(90, 20);
  paintColorBands(c.cr, {0, 0, 90, 20}, {kRed, kGreen, kBlue}, Corners::all(6));
  // Three bands share 90 pixels, 30 each; the samples sit in the middle of each band.
  EXPECT_EQ(c.at(15, 10), kRed);
  EXPECT_EQ(c.at(45, 10), kGreen);
  EXPECT_EQ(c.at(75, 10), kBlue);
  EXPECT_EQ(c.alpha(0, 0), 0) << "rounded corner";
  EXPECT_EQ(c.alpha(89, 19), 0) << "rounded corner";
  Canvas one(90, 20);
  paintColorBands(one.cr, {0, 0, 90, 20}, {kGreen}, Corners::all(6));
  EXPECT_EQ(one.at(2, 10), kGreen);
  EXPECT_EQ(one.at(88, 10), kGreen);
  Canvas none(90, 20);
  // No colours, a transparent colour and a negative width share one canvas: a single pixel from
  // one of them fails the test.
  paintColorBands(none.cr, {0, 0, 90, 20}, {}, Corners::all(6));
  paintColorBands(none.cr, {0, 0, 90, 20}, {0x00FF0000}, Corners::all(6));
  paintColorBands(none.cr, {0, 0, -90, 20}, {kRed}, Corners::all(6));
  EXPECT_EQ(none.inked(), 0);
}

TEST(Painters, ABallIsShadedFromItsCentreOutward) {
  Canvas c(30, 30);
  paintCodeBall(c.cr, ball(kRed, 30, 30));
  EXPECT_NEAR(c.alpha(15, 15), 0.72 * 255, 5);
  // The first sample is about 14 from the centre and the second about 5, so the shade must grow
  // stronger towards the rim.
  EXPECT_GT(c.alpha(15, 1), c.alpha(15, 10)) << c.alpha(15, 1) << " " << c.alpha(15, 10);
  EXPECT_EQ(c.alpha(1, 1), 0) << "a circle leaves the corners";
  Canvas square(30, 30);
  paintCodeBall(square.cr, ball(kRed, 30, 30, false));
  EXPECT_GT(square.alpha(2, 2), 0) << "corners of radius 3";
  Canvas none(30, 30);
  paintCodeBall(none.cr, ball(kRed, 0, -30, true, "5"));
  // Ball and text both have alpha 0 here, so the painter runs to its end and still leaves nothing.
  paintCodeBall(none.cr, ball(0x00FF0000, 30, 30, true, "5", 0x00000000));
  EXPECT_EQ(none.inked(), 0) << "empty sizes and transparent colours draw nothing visible";
}

TEST(Painters, ALookChangeMovesColourSizeAndCorners) {
  CodeBallLook round = ball(0xFF000000, 20, 20, true, "1");
  CodeBallLook square = ball(0xFFFFFFFF, 40, 40, false, "2");
  square.elevation = 4;
  auto half = lerpLook(round, square, 0.5);
  // Halfway between 0 and 255 is 127.5, which rounds up to 0x80.
  EXPECT_EQ(half.color, 0xFF808080u);
  EXPECT_DOUBLE_EQ(half.width, 30);
  EXPECT_DOUBLE_EQ(half.elevation, 2);
  ASSERT_TRUE(half.cornerRadius);
  // The round look, 20 high, has radius 10 and the square one 3, so halfway the radius is 6.5.
  EXPECT_DOUBLE_EQ(*half.cornerRadius, (10 + 3) / 2.0);
  EXPECT_EQ(half.text, "2");
  EXPECT_EQ(lerpLook(round, square, 1).cornerRadius, std::nullopt);
  // A place before the start is held to 0 and gives the old width.
  EXPECT_DOUBLE_EQ(lerpLook(round, square, -1).width, 20);
}

TEST(Painters, ShrinkingTextFitsItsBox) {
  Canvas c(60, 20);
  // Font size 0 starts from the box height, 20 / 1.8 or about 11.1. Eight full-width characters
  // would need about 89 pixels at that size, so the text has to shrink to fit 60.
  double fitted = ballTextFitSize(c.cr, {0, 0, 60, 20}, "一二三四五六七八", 0);
  EXPECT_LT(fitted, 20 / 1.8);
  EXPECT_GE(fitted, 3);
  EXPECT_DOUBLE_EQ(ballTextFitSize(c.cr, {0, 0, 60, 20}, "1", 0), 20 / 1.8) << "a short text keeps the start size";
  EXPECT_DOUBLE_EQ(paintBallText(c.cr, {0, 0, 60, 20}, "", 0, kRed), 0);
}

TEST(Painters, SparklineRunsFromEdgeToEdge) {
  Canvas c(100, 36);
  // The values 1, 3, 2 over a height of 36 land at y 36, 0 and 18, which the samples at the left,
  // middle and right check.
  paintSparkline(c.cr, widgets::sparklinePoints({1, 3, 2}, 100, 36), kRed);
  EXPECT_GT(c.alpha(50, 0), 0) << "the highest value at the top edge";
  EXPECT_GT(c.alpha(0, 35), 0) << "the lowest at the bottom edge";
  EXPECT_GT(c.alpha(99, 18), 0);
  EXPECT_EQ(c.alpha(50, 30), 0) << "no area under the line";
  Canvas flat(100, 36);
  // Equal values have no range to scale by; the line is expected at half height.
  paintSparkline(flat.cr, widgets::sparklinePoints({5, 5}, 100, 36), kRed);
  EXPECT_GT(flat.alpha(50, 18), 0);
  EXPECT_EQ(flat.alpha(50, 10), 0);
}

TEST(Painters, GradientTextSpansTheTextsOwnBox) {
  // The same text is drawn at the origin and moved by 300. Were the gradient tied to the surface
  // instead of the text, the second run would not start red.
  for (double at : {0.0, 300.0}) {
    Canvas c(600, 80);
    cairo_translate(c.cr, at, 10);
    auto size = paintGradientText(c.cr, "HHHHHH", Gradient::linear({kRed, kBlue}), {40, 700, {}});
    ASSERT_GT(size.width, 50);
    // The first and last inked columns of the letters.
    int first = -1, last = -1;
    for (int x = 0; x < 600; ++x) {
      for (int y = 0; y < 80; ++y) {
        // Only fully opaque pixels count, which keeps the soft edges of the letters out of the
        // colour check.
        if (c.alpha(x, y) == 255) {
          if (first < 0) first = x;
          last = x;
        }
      }
    }
    ASSERT_GE(first, 0);
    auto column = [&](int x) {
      for (int y = 0; y < 80; ++y)
        if (c.alpha(x, y) == 255) return c.at(x, y);
      return Argb{0};
    };
    Argb left = column(first), right = column(last);
    // The limit is 200 and not 255 because the first letter's stroke starts a little inside the
    // text's box, where the mix has already begun.
    EXPECT_GT((left >> 16) & 255, 200u) << "red at the first letter, text at " << at;
    EXPECT_GT(right & 255, 200u) << "blue at the last letter, text at " << at;
    EXPECT_EQ(c.alpha(static_cast<int>(at) + static_cast<int>(size.width) + 5, 40), 0) << "nothing outside";
  }
}

TEST(Painters, RadialAndSweepGradientsFillTheLetters) {
  EXPECT_EQ(Gradient::linear({kRed, kBlue}).at(0.5), 0xFF800080u);
  // With three colours the middle one sits at 0.5, so 0.75 is halfway from green to blue.
  EXPECT_EQ(Gradient::linear({kRed, kGreen, kBlue}).at(0.75), 0xFF008080u);
  EXPECT_EQ(Gradient::linear({}).at(0.5), 0u);
  // The sweep ends on the colour it starts with, so its round closes without a jump.
  for (const auto& g : {Gradient::radial({kRed, kBlue}), Gradient::sweep({kRed, kGreen, kBlue, kRed})}) {
    Canvas c(200, 80);
    auto size = paintGradientText(c.cr, "HH", g, {60, 700, {}});
    ASSERT_GT(size.width, 20);
    int inked = 0;
    for (int x = 0; x < size.width; ++x)
      for (int y = 0; y < size.height; ++y) inked += c.alpha(x, y) == 255;
    EXPECT_GT(inked, 100);
    EXPECT_EQ(c.alpha(static_cast<int>(size.width) + 10, 30), 0);
  }
}

TEST(Painters, ConnectorsAndArrowDrawWithinBounds) {
  Canvas c(100, 100);
  paintConnectors(c.cr, {{{10, 50}, {90, 50}, kRed}});
  EXPECT_GT(c.alpha(50, 50), 0);
  // The line is only 0.6 wide, so 5 pixels above it nothing may be inked.
  EXPECT_EQ(c.alpha(50, 45), 0);
  Canvas up(20, 20), down(20, 20);
  // At size 15 the tip is 8 * 15 / 24 = 5 above the centre, at y 5, so (10, 6) lies in the head.
  // The point (6, 14) is beside the narrow shaft.
  paintSortArrow(up.cr, {10, 10}, 15, 0, kRed);
  paintSortArrow(down.cr, {10, 10}, 15, M_PI, kRed);
  EXPECT_GT(up.alpha(10, 6), 0) << "the head points up";
  EXPECT_EQ(up.alpha(6, 14), 0);
  EXPECT_GT(down.alpha(10, 13), 0) << "turned, it points down";
  EXPECT_EQ(down.alpha(6, 6), 0);
}

}  // namespace
}  // namespace tw::ui::painters
