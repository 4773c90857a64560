#include "frontend/core/utils/func.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

namespace tw::ui::utils {

std::int64_t factorial(std::int64_t n, std::int64_t m) {
  std::int64_t r = 1;
  if (n < m || n < 2) return 1;
  for (std::int64_t i = std::max<std::int64_t>(m, 2); i <= n; ++i) r *= i;
  return r;
}

std::int64_t combine(std::int64_t n, std::int64_t k) {
  if (n < k || k < 0) return 0;
  return factorial(n, n - k + 1) / factorial(k, 1);
}

BigInt factorialBig(std::int64_t n, std::int64_t m) {
  BigInt r = 1;
  if (n < m || n < 2) return r;
  for (std::int64_t i = std::max<std::int64_t>(m, 2); i <= n; ++i) r *= i;
  return r;
}

BigInt combineBig(std::int64_t n, std::int64_t k) {
  if (n < k || k < 0) return 0;
  return factorialBig(n, n - k + 1) / factorialBig(k, 1);
}

std::vector<bool> rangeBool(int n) { return std::vector<bool>(std::max(n, 0), false); }

std::vector<std::string> rangeString(int n) {
  std::vector<std::string> r;
  char buf[16];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "%02d", i);
    r.emplace_back(buf);
  }
  return r;
}

std::vector<std::string> rangeString1(int n) {
  std::vector<std::string> r;
  for (int i = 0; i <= n; ++i) r.push_back(std::to_string(i));
  return r;
}

std::vector<int> rangeInt(int a, int b) {
  std::vector<int> r;
  for (int i = a; i <= b; ++i) r.push_back(i);
  return r;
}

std::mt19937_64& rnd() {
  static std::mt19937_64 gen(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count()));
  return gen;
}

std::string uuid() {
  std::random_device dev;
  std::array<unsigned char, 16> b{};
  for (auto& x : b) x = static_cast<unsigned char>(dev() & 0xff);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

std::vector<int> randomizer(int n, int count) {
  std::vector<int> r;
  if (n < count || count <= 0) return r;
  std::vector<bool> taken(n, false);
  std::uniform_int_distribution<int> pick(0, n - 1);
  while (static_cast<int>(r.size()) < count) {
    int v = pick(rnd());
    if (taken[v]) continue;
    taken[v] = true;
    r.push_back(v);
  }
  return r;
}

std::vector<int> getSortIndex(const std::vector<std::int64_t>& values) {
  std::vector<int> idx(values.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return values[a] < values[b]; });
  return idx;
}

std::string toHex(Argb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", (c >> 16) & 255, (c >> 8) & 255, c & 255);
  return buf;
}

Argb fromHex(std::string_view text) {
  if (text.empty()) return 0;
  std::string s(text);
  if (s.size() == 6 || s.size() == 7) s = "ff" + s;
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  if (s.empty() || s.size() > 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw std::invalid_argument("Invalid radix-16 number: " + std::string(text));
  }
  return static_cast<Argb>(std::stoul(s, nullptr, 16));
}

namespace {

double channelLuminance(int c) {
  double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

struct Hsl {
  double h, s, l;
};

Hsl toHsl(Argb c) {
  double r = ((c >> 16) & 255) / 255.0, g = ((c >> 8) & 255) / 255.0, b = (c & 255) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = 0;
  if (d > 0) {
    if (mx == r) h = 60 * std::fmod((g - b) / d, 6);
    else if (mx == g) h = 60 * ((b - r) / d + 2);
    else h = 60 * ((r - g) / d + 4);
  }
  if (h < 0) h += 360;
  double l = (mx + mn) / 2;
  double s = l == 1 || l == 0 ? 0 : d / (1 - std::abs(2 * l - 1));
  return {h, s, l};
}

Argb fromHsl(Hsl x, Argb alpha) {
  double c = (1 - std::abs(2 * x.l - 1)) * x.s;
  double hp = x.h / 60, xx = c * (1 - std::abs(std::fmod(hp, 2) - 1)), m = x.l - c / 2;
  double r = 0, g = 0, b = 0;
  if (hp < 1) r = c, g = xx;
  else if (hp < 2) r = xx, g = c;
  else if (hp < 3) g = c, b = xx;
  else if (hp < 4) g = xx, b = c;
  else if (hp < 5) r = xx, b = c;
  else r = c, b = xx;
  auto ch = [&](double v) { return static_cast<Argb>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255)); };
  return (alpha & 0xFF000000u) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

// The fixed palettes: named positions first, the rest spread over the hue
// circle by the golden angle at alternating lightness.
template <size_t N>
std::array<Argb, N> palette(std::initializer_list<std::pair<int, Argb>> fixed) {
  std::array<Argb, N> p{};
  for (size_t i = 0; i < N; ++i) {
    p[i] = fromHsl({std::fmod(i * 137.508, 360.0), 0.55, i % 2 == 0 ? 0.55 : 0.42}, 0xFF000000u);
  }
  for (auto [i, c] : fixed) p[i] = c;
  return p;
}

const std::array<Argb, kRandomColorCount>& randomPalette() {
  static const auto p = palette<kRandomColorCount>(
      {{0, 0xFF9E9E9E},  {1, 0xFFF44336},  {2, 0xFF2196F3},  {3, 0xFFE91E63},  {4, 0xFF3F51B5},
       {5, 0xFF9C27B0},  {6, 0xFF673AB7},  {7, 0xFF00BCD4},  {8, 0xFF009688},  {9, 0xFF4CAF50},
       {10, 0xFFCDDC39}, {11, 0xFFFFC107}, {12, 0xFFFF9800}, {13, 0xFFFF5722}, {14, 0xFF795548},
       {15, 0xFF607D8B}, {16, 0xFFDC8A78}, {17, 0xFFDD7878}, {18, 0xFFEA76CB}, {96, 0xFF8FBC8F}});
  return p;
}

const std::array<Argb, kChartColorCount>& chartPalette() {
  static const auto p = palette<kChartColorCount>(
      {{0, 0xFF2196F3},  {1, 0xFFF44336},  {2, 0xFFFFEB3B},  {3, 0xFF4CAF50},  {4, 0xFF9C27B0},
       {5, 0xFF00BCD4},  {6, 0xFFFF5722},  {7, 0xFFCDDC39},  {8, 0xFF3F51B5},  {9, 0xFFE91E63},
       {10, 0xFF009688}, {11, 0xFF673AB7}, {12, 0xFFFFC107}, {13, 0xFFFF9800}, {14, 0xFF9E9E9E},
       {15, 0xFF795548}, {16, 0xFF607D8B}, {17, 0xFF26A69A}, {18, 0xFF990000}, {61, 0xFFC27BA0}});
  return p;
}

template <size_t N>
Argb pick(const std::array<Argb, N>& p, int i) {
  if (i < 0) return p[std::uniform_int_distribution<size_t>(0, N - 1)(rnd())];
  return p[static_cast<size_t>(i) % N];
}

// "0.##" or "#,##0.##": halves away from zero, no trailing zeros.
std::string decimal(double v, bool withComma) {
  double scaled = std::round(std::abs(v) * 100);
  auto whole = static_cast<std::uint64_t>(scaled / 100);
  int frac = static_cast<int>(scaled - static_cast<double>(whole) * 100);
  std::string plain = std::to_string(whole), digits;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (withComma && i > 0 && (plain.size() - i) % 3 == 0) digits.push_back(',');
    digits.push_back(plain[i]);
  }
  std::string out;
  if (v < 0 && scaled != 0) out.push_back('-');
  out.append(digits);
  if (frac != 0) {
    char f[4];
    std::snprintf(f, sizeof f, "%02d", frac);
    std::string fs = f;
    if (fs.back() == '0') fs.pop_back();
    out.push_back('.');
    out.append(fs);
  }
  return out;
}

}  // namespace

double luminance(Argb c) {
  return 0.2126 * channelLuminance((c >> 16) & 255) + 0.7152 * channelLuminance((c >> 8) & 255) +
         0.0722 * channelLuminance(c & 255);
}

Argb getTextColor(Argb c) { return luminance(c) > 0.5 ? 0xFF000000u : 0xFFFFFFFFu; }

Argb darken(Argb c) {
  Hsl h = toHsl(c);
  h.l = std::clamp(h.l - 0.4, 0.0, 1.0);
  return fromHsl(h, c);
}

Argb randomColor(int i) { return pick(randomPalette(), i); }
Argb chartColor(int i) { return pick(chartPalette(), i); }

std::string humanBytes(std::int64_t n) {
  static constexpr const char* kSuffixes[] = {"", "KiB", "MiB", "GiB", "TiB"};
  if (n <= 0) return "~";
  // The unit by exact powers of 1024, not rounded logarithms; TiB is the largest.
  int i = 0;
  double unit = 1;
  while (i < 4 && static_cast<double>(n) >= unit * 1024) {
    unit *= 1024;
    ++i;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f %s", static_cast<double>(n) / unit, kSuffixes[i]);
  return buf;
}

std::string formatNumberChinese(std::int64_t n, bool withComma) {
  if (n > 999999999999LL) return decimal(static_cast<double>(n) / 1e12, withComma) + " 万亿";
  if (n > 99999999LL) return decimal(static_cast<double>(n) / 1e8, withComma) + " 亿";
  if (n > 9999) return decimal(static_cast<double>(n) / 1e4, withComma) + " 万";
  if (n >= 1000) return decimal(static_cast<double>(n) / 1000, withComma) + " 千";
  return decimal(static_cast<double>(n), withComma);
}

std::string formatNumberChinese(double n, bool withComma) {
  if (n >= 1e12) return decimal(n / 1e12, withComma) + " 万亿";
  if (n >= 1e8) return decimal(n / 1e8, withComma) + " 亿";
  if (n >= 1e4) return decimal(n / 1e4, withComma) + " 万";
  if (n >= 1000) return decimal(n / 1000, withComma) + " 千";
  return decimal(n, withComma);
}

const std::array<unsigned char, 64> kTransparentImage = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
    0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00,
    0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE};

double SizedContext::diagonalPx() const { return std::sqrt(width * width + height * height); }

constants::ScreenSize SizedContext::screenSize() const {
  if (width > 1560) return constants::ScreenSize::extraLarge;
  if (width > 1200) return constants::ScreenSize::large;
  if (width >= 800) return constants::ScreenSize::medium;
  return constants::ScreenSize::small;
}

std::string toCommaSeparatedString(const std::vector<std::int64_t>& numbers) {
  std::string out;
  std::size_t i = 0;
  while (i < numbers.size()) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(numbers[i]);
    if (j > i) {
      out += '~';
      out += std::to_string(numbers[j]);
    }
    i = j + 1;
  }
  return out;
}

std::vector<std::string> splitByLength(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  int units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n = std::min(n, text.size() - i);
    // Characters beyond the basic plane are two UTF-16 units.
    int w = n == 4 ? 2 : 1;
    if (units + w > 2 && units > 0) {
      out.push_back(std::move(piece));
      piece.clear();
      units = 0;
    }
    piece.append(text.substr(i, n));
    units += w;
    if (units >= 2) {
      out.push_back(std::move(piece));
      piece.clear();
      units = 0;
    }
    i += n;
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

std::string urlReferral(std::string_view url, std::string_view source) {
  if (source.empty()) return std::string(url);
  std::string out(url);
  out += url.find('?') == std::string_view::npos ? '?' : '&';
  out += "utm_source=";
  out += source;
  out += "&utm_medium=referral";
  return out;
}

#ifndef TW_UI_REFERRAL_SOURCE
#define TW_UI_REFERRAL_SOURCE ""
#endif

std::string urlReferral(std::string_view url) { return urlReferral(url, TW_UI_REFERRAL_SOURCE); }

#ifndef TW_UI_MAP_SEARCH_URL
#define TW_UI_MAP_SEARCH_URL ""
#endif

std::string betShopSearchUrl(std::string_view mapService, std::string_view source) {
  if (mapService.empty()) return {};
  return urlReferral(std::string(mapService) + "?k=%E6%8A%95%E6%B3%A8%E7%AB%99", source);
}

std::string betShopSearchUrl() { return betShopSearchUrl(TW_UI_MAP_SEARCH_URL, TW_UI_REFERRAL_SOURCE); }

}  // namespace tw::ui::utils
