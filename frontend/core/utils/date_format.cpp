/*
 * Formats and parses dates by letter patterns, formats whole numbers with thousands separators,
 * and names weekdays in Chinese. DateFormat::format and parse walk the pattern in the same way, by
 * quoted literals and runs of equal letters, so a change to the syntax belongs in both. parse
 * hands its result to isRealDateTime before returning it.
 */
#include "frontend/core/utils/date_format.h"

#include <cmath>

namespace tw::ui::utils {

namespace {

// The sign comes on top of the width, so -5 at width 2 gives "-05". Longer numbers are not cut.
std::string padded(long v, size_t width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

}  // namespace

std::string DateFormat::format(const std::tm& t) const {
  std::string out;
  const std::string& p = pattern_;
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {  // quoted literal; '' is one quote
      size_t j = i + 1;
      if (j < p.size() && p[j] == '\'') {
        out.push_back('\'');
        i += 2;
        continue;
      }
      while (j < p.size() && p[j] != '\'') out.push_back(p[j++]);
      // Skips the closing quote. If it is missing, the literal runs to the end of the pattern and
      // i ends past it, which stops the loop.
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    switch (c) {
      case 'y': {
        long year = t.tm_year + 1900L;
        out += n == 2 ? padded(year % 100, 2) : padded(year, n);
        break;
      }
      case 'M': out += padded(t.tm_mon + 1, n); break;
      case 'd': out += padded(t.tm_mday, n); break;
      case 'H': out += padded(t.tm_hour, n); break;
      case 'm': out += padded(t.tm_min, n); break;
      case 's': out += padded(t.tm_sec, n); break;
      default: out.append(n, c); break;
    }
    i += n;
  }
  return out;
}

std::string DateFormat::format(std::chrono::system_clock::time_point t) const { return format(localTime(t)); }

namespace {

bool isField(char c) { return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's'; }

}  // namespace

// month must be 1 to 12, as it indexes the table; isRealDateTime checks it before calling.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

bool isRealDateTime(const std::tm& t) {
  long year = t.tm_year + 1900L;
  if (year < 0 || year > 9999 || t.tm_mon < 0 || t.tm_mon > 11) return false;
  if (t.tm_mday < 1 || t.tm_mday > daysInMonth(static_cast<int>(year), t.tm_mon + 1)) return false;
  return t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59;
}

std::optional<std::tm> DateFormat::parse(std::string_view text) const {
  std::tm t{};
  // Fields absent from the pattern keep these defaults, so "HH:mm" yields a time on 1 January
  // 1970. tm_wday and tm_yday stay 0.
  t.tm_year = 70;
  t.tm_mday = 1;
  const std::string& p = pattern_;
  std::size_t at = 0;
  for (std::size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {
      std::string lit;
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '\'') {
        lit = "'";
        i += 2;
      } else {
        while (j < p.size() && p[j] != '\'') lit.push_back(p[j++]);
        i = j + 1;
      }
      // at never passes the end of text, because it advances only over matched characters; substr
      // would throw otherwise.
      if (text.substr(at, lit.size()) != lit) return std::nullopt;
      at += lit.size();
      continue;
    }
    std::size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    if (!isField(c)) {
      for (std::size_t k = 0; k < n; ++k, ++at) {
        if (at >= text.size() || text[at] != c) return std::nullopt;
      }
      i += n;
      continue;
    }
    // Next to another field the letters count the digits; else all digits.
    bool fixed = i + n < p.size() && isField(p[i + n]);
    std::size_t start = at;
    long v = 0;
    // The limit of nine digits keeps v within the range of int for the casts below.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && (!fixed || at - start < n) && at - start < 9) {
      v = v * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start || (fixed && at - start != n)) return std::nullopt;
    switch (c) {
      // Two-digit years fall in 2000 to 2099, so 99 means 2099.
      case 'y': t.tm_year = static_cast<int>((n == 2 ? 2000 + v % 100 : v) - 1900); break;
      case 'M': t.tm_mon = static_cast<int>(v - 1); break;
      case 'd': t.tm_mday = static_cast<int>(v); break;
      case 'H': t.tm_hour = static_cast<int>(v); break;
      case 'm': t.tm_min = static_cast<int>(v); break;
      default: t.tm_sec = static_cast<int>(v); break;
    }
    i += n;
  }
  if (at != text.size() || !isRealDateTime(t)) return std::nullopt;
  return t;
}

std::string NumberFormat::format(std::int64_t v) const {
  // Digits of the magnitude, built without negating INT64_MIN.
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string digits = std::to_string(m);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return v < 0 ? "-" + out : out;
}

std::string NumberFormat::format(double v) const {
  // llround has no usable result for NaN or infinity, so they are answered first.
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : v > 0 ? "∞" : "-∞";
  // Rounds halves away from zero, so 2.5 prints as 3.
  return format(static_cast<std::int64_t>(std::llround(v)));
}

const DateFormat& formatDate() {
  static const DateFormat f("yyyy-MM-dd");
  return f;
}
const DateFormat& formatDateTime() {
  static const DateFormat f("yyyy-MM-dd HH:mm:ss");
  return f;
}
const DateFormat& formatDateMM() {
  static const DateFormat f("yyyy-MM");
  return f;
}
const DateFormat& formatDateMD() {
  static const DateFormat f("MM-dd");
  return f;
}
// Prints month and day too, with the hour unpadded: "03-05 9:07:02".
const DateFormat& formatTime() {
  static const DateFormat f("MM-dd H:mm:ss");
  return f;
}
const DateFormat& formatDateHM() {
  static const DateFormat f("HH:mm");
  return f;
}
const NumberFormat& formatCurrency() {
  static const NumberFormat f;
  return f;
}

std::tm localTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm out{};
  // localtime_r writes into the local struct instead of a buffer shared between threads.
  localtime_r(&tt, &out);
  return out;
}

std::string_view chineseWeekdayShort(const std::tm& t) {
  static constexpr std::string_view kDays[] = {"日", "一", "二", "三", "四", "五", "六"};
  // tm_wday counts from Sunday as 0. The double modulo also maps negative values into the table:
  // -1 becomes 6.
  return kDays[((t.tm_wday % 7) + 7) % 7];
}

std::string chineseWeekdayZhou(const std::tm& t) { return "周" + std::string(chineseWeekdayShort(t)); }

}  // namespace tw::ui::utils
