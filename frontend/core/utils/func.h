// Small shared functions: binomial counts in machine and big integers, lists
// for pickers, a random choice of distinct positions, an index sort, colour
// texts and palettes, byte counts and large numbers in readable units, and
// the screen-size classes of a view's width.
#pragma once

#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/constants/constants.h"

namespace tw::ui::utils {

using Argb = std::uint32_t;
using BigInt = boost::multiprecision::cpp_int;

// The product n x (n - 1) x ... x m; 1 when n < m or n < 2.
std::int64_t factorial(std::int64_t n, std::int64_t m);
// C(n, k); 0 when n < k or k < 0.
std::int64_t combine(std::int64_t n, std::int64_t k);
BigInt factorialBig(std::int64_t n, std::int64_t m);
BigInt combineBig(std::int64_t n, std::int64_t k);

std::vector<bool> rangeBool(int n);
// "01" ... "n", two digits at least.
std::vector<std::string> rangeString(int n);
// "0" ... "n".
std::vector<std::string> rangeString1(int n);
// a ... b inclusive.
std::vector<int> rangeInt(int a, int b);

// The one shared generator, seeded with the time in milliseconds at first use.
std::mt19937_64& rnd();
// A random version-4 UUID text.
std::string uuid();

// count distinct positions of 0..n-1 in the order drawn; empty when n < count.
std::vector<int> randomizer(int n, int count);
// The positions of values sorted by value, ascending (stable).
std::vector<int> getSortIndex(const std::vector<std::int64_t>& values);

// Colours (0xAARRGGBB).
// "#RRGGBB", alpha dropped.
std::string toHex(Argb c);
// Empty: transparent; 6 or 7 characters get an opaque alpha; one "#" is
// dropped. Raises std::invalid_argument on text that is not hexadecimal.
Argb fromHex(std::string_view text);
// Relative luminance of the red, green and blue channels, 0 to 1.
double luminance(Argb c);
// Black on light colours (relative luminance above 0.5), else white.
Argb getTextColor(Argb c);
// HSL lightness lowered by 0.4.
Argb darken(Argb c);
// Fixed palettes indexed modulo their size; a negative index picks at random.
Argb randomColor(int i);
Argb chartColor(int i);
inline constexpr int kRandomColorCount = 97;
inline constexpr int kChartColorCount = 62;

// "~" for 0 and below; otherwise two decimals, a blank and the binary unit
// (none for bytes, then KiB ... TiB, the largest: 1024^5 gives 1024.00 TiB).
std::string humanBytes(std::int64_t n);
// Chinese units 千, 万, 亿, 万亿 with at most two decimals; withComma adds
// thousands separators before the unit.
std::string formatNumberChinese(std::int64_t n, bool withComma = false);
std::string formatNumberChinese(double n, bool withComma = false);

// Ascending runs as "first~last", single numbers as themselves, joined by
// ",": 1, 2, 3, 5, 7, 8 gives "1~3,5,7~8"; an empty list the empty text.
std::string toCommaSeparatedString(const std::vector<std::int64_t>& numbers);
// Consecutive two-code-unit pieces of the text's UTF-16 form, returned as UTF-8.
std::vector<std::string> splitByLength(std::string_view text);
// The address with "utm_source=" + source + "&utm_medium=referral" after "?"
// (or "&" when it already has a query). An empty source (the build's default
// when it names no web domain) leaves the address unchanged.
std::string urlReferral(std::string_view url, std::string_view source);
std::string urlReferral(std::string_view url);
// The map search for betting shops (the query key "k" holding 投注站) on the
// map service's search page, with the referral query; empty without a map
// service (the build's default).
std::string betShopSearchUrl(std::string_view mapService, std::string_view source);
std::string betShopSearchUrl();

// A 64-byte PNG of one fully transparent pixel (its IEND chunk cut after the
// first CRC byte): the empty placeholder picture of image views.
extern const std::array<unsigned char, 64> kTransparentImage;

// Screen measurements of a view of this size (logical pixels).
struct SizedContext {
  double width = 0;
  double height = 0;

  static constexpr double pixelsPerInch = 96;
  double widthPct() const { return width * 0.1; }
  double heightPct() const { return height * 0.1; }
  double diagonalPx() const;
  double widthInches() const { return width / pixelsPerInch; }
  double heightInches() const { return height / pixelsPerInch; }
  double diagonalInches() const { return diagonalPx() / pixelsPerInch; }
  bool isLandscape() const { return width > height; }
  bool IsMobileLScreen() const { return width > 480; }
  bool IsTablet() const { return width >= 760; }
  constants::ScreenSize screenSize() const;
  bool isSmall() const { return screenSize() == constants::ScreenSize::small; }
  bool isLarge() const { return screenSize() == constants::ScreenSize::large; }
};

}  // namespace tw::ui::utils
