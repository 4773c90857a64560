// The shared date, time and amount formats, so every screen prints them the
// same way. Patterns use the Unicode letters y, M, d, H, m, s; the "zh_CN"
// locale of the numeric patterns prints the same digits as any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tw::ui::utils {

class DateFormat {
 public:
  explicit DateFormat(std::string pattern) : pattern_(std::move(pattern)) {}
  const std::string& pattern() const { return pattern_; }
  // A broken-down time as the pattern prints it (tm_year counts from 1900).
  std::string format(const std::tm& t) const;
  // A point in time in the process's local time zone.
  std::string format(std::chrono::system_clock::time_point t) const;
  // The text read back with the pattern: each numeric field takes its
  // digits (exactly as many as its letters when another field follows at
  // once), literals must match, nothing may follow, and the fields must
  // name a real day and time; fields the pattern lacks are 1970-01-01
  // 00:00:00. None otherwise. "yy" reads years of this century.
  std::optional<std::tm> parse(std::string_view text) const;

 private:
  std::string pattern_;
};

// "#,##0": a whole number with comma thousands separators, no decimals.
class NumberFormat {
 public:
  std::string format(std::int64_t v) const;
  // Rounded to the nearest whole number, halves away from zero.
  std::string format(double v) const;
};

const DateFormat& formatDate();      // "yyyy-MM-dd"
const DateFormat& formatDateTime();  // "yyyy-MM-dd HH:mm:ss"
const DateFormat& formatDateMM();    // "yyyy-MM"
const DateFormat& formatDateMD();    // "MM-dd"
const DateFormat& formatTime();      // "MM-dd H:mm:ss"
const DateFormat& formatDateHM();    // "HH:mm"
const NumberFormat& formatCurrency();

// The days of a month (1 to 12) of a proleptic Gregorian year.
int daysInMonth(int year, int month);

// A broken-down date and time that names a real calendar day and time of
// day in the years 0 to 9999 (what the patterns can print).
bool isRealDateTime(const std::tm& t);

// The process's local time of a point in time.
std::tm localTime(std::chrono::system_clock::time_point t);

// "一" for Monday ... "日" for Sunday (tm_wday 0 is Sunday).
std::string_view chineseWeekdayShort(const std::tm& t);
// "周" followed by the short form: "周一" ... "周日".
std::string chineseWeekdayZhou(const std::tm& t);

}  // namespace tw::ui::utils
