/*
 * Converts issue numbers to and from their parts with decimal arithmetic and text, and checks
 * typed text before it counts as an issue or a day. The game decides which of three number layouts
 * applies, and the default issue follows that choice. Typed text is trimmed and read as an integer
 * before its range is looked at. Apart from Day::today nothing here reads the clock, so callers
 * pass in the current day or year.
 */
#include "frontend/core/widgets/issue_forms.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::widgets {

namespace {

// The remainder in C++ takes the sign of a, so a negative one is lifted by b into 0 to b - 1: for
// -1 and 1000 it goes from -1 to 999.
std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// Taking the remainder off first makes the division exact, so it rounds down: -1 by 1000 is (-1 -
// 999) / 1000 = -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return (a - floorMod(a, b)) / b; }

// Takes digits with an optional leading minus and nothing else, so a plus sign or a space gives
// none. So does a number too large for 64 bits, which from_chars reports as an error.
std::optional<std::int64_t> readInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t at = s[0] == '-' ? 1 : 0;
  if (at == s.size()) return std::nullopt;
  for (std::size_t k = at; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

IssueForm issueForm(utils::ID game) {
  if (game == utils::ID::IdDc) return IssueForm::singleMatch;
  if (game == utils::ID::IdJcZq) return IssueForm::matchDay;
  return IssueForm::yearSequence;
}

Day Day::normalized(int year, int month, int day) {
  // Noon UTC keeps the arithmetic free of zones and daylight saving.
  std::tm t{};
  // A tm counts years from 1900 and months from 0. timegm carries fields that are out of range, so
  // 32 December 2025 comes back as 1 January 2026.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  std::time_t s = timegm(&t);
  std::tm out{};
  gmtime_r(&s, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday};
}

// The day is taken in the local time zone, unlike the UTC arithmetic of normalized.
Day Day::today() {
  std::time_t s = std::time(nullptr);
  std::tm t{};
  localtime_r(&s, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

Day Day::plusDays(int days) const { return normalized(year, month, day + days); }

std::int64_t defaultIssue(utils::ID game, const Day& today) {
  switch (issueForm(game)) {
    case IssueForm::singleMatch:
      // December 2025 gives 25 * 10000 + 12 * 100 + 1 = 251201.
      return (today.year % 100) * 10000 + today.month * 100 + 1;
    case IssueForm::matchDay:
      return matchDayValue(today);
    case IssueForm::yearSequence:
      break;
  }
  return static_cast<std::int64_t>(today.year) * 1000 + 1;
}

IssueParts parseNormalIssue(std::int64_t issue) {
  IssueParts p;
  p.year = floorDiv(issue, 1000);
  std::int64_t seq = floorMod(issue, 1000);
  p.digits = {static_cast<int>(seq / 100), static_cast<int>(seq / 10 % 10), static_cast<int>(seq % 10)};
  return p;
}

// The parts are joined as text, so 2025 with 0, 0, 7 gives 2025007. A negative digit puts a minus
// inside the text, which readInt refuses, and the fallback is returned.
std::int64_t calculateNormalIssue(std::int64_t year, const std::array<int, 3>& digits, std::int64_t fallback) {
  std::string text = std::to_string(year);
  for (int d : digits) text += std::to_string(d);
  return readInt(text).value_or(fallback);
}

bool isValidIssueNumber(std::int64_t n) {
  std::int64_t year = floorDiv(n, 1000);
  std::int64_t seq = floorMod(n, 1000);
  return year >= 1900 && year <= 2200 && seq >= 1 && seq <= 366;
}

std::optional<std::int64_t> readTypedIssue(std::string_view text) {
  std::string t = utils::trim(text);
  auto n = readInt(t);
  if (!n || !isValidIssueNumber(*n)) return std::nullopt;
  return n;
}

DcParts parseDcIssue(std::int64_t issue, int currentYear) {
  DcParts p;
  // The century is that of currentYear, so in 2026 the issue 991203 reads as 2099.
  p.year = currentYear / 100 * 100 + floorDiv(issue, 10000);
  std::int64_t r = floorMod(issue, 10000);
  p.pairs = {static_cast<int>(r / 100), static_cast<int>(r % 100)};
  return p;
}

std::vector<int> dcYears(int currentYear) {
  std::vector<int> out;
  for (int y = currentYear + 1; y >= 2009; --y) out.push_back(y);
  return out;
}

std::vector<int> dcMonths() {
  std::vector<int> out;
  for (int m = 12; m >= 1; --m) out.push_back(m);
  return out;
}

std::string dcYearLabel(int year) { return std::to_string(year) + "年"; }
std::string dcMonthLabel(int month) { return twoDigits(month) + "月"; }

std::string dcIssueLabel(std::int64_t issue) {
  std::string t = std::to_string(issue);
  if (t.size() < 2) t.insert(0, 2 - t.size(), '0');
  return t + "期";
}

DcListChange applyDcIssueList(std::int64_t selected, const std::vector<std::int64_t>& issues) {
  if (issues.empty()) return {selected, false};
  for (auto i : issues) {
    if (i == selected) return {selected, false};
  }
  // A selection missing from the list gives way to the first issue and is reported: 251203 against
  // 251105 and 251101 becomes 251105.
  return {issues.front(), true};
}

Day parseMatchDay(std::int64_t value, const Day& today) {
  std::string t = std::to_string(value);
  if (t.size() != 8) return today;
  return Day::normalized(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2)));
}

std::string matchDayText(const Day& d) { return std::to_string(d.year) + twoDigits(d.month) + twoDigits(d.day); }

std::int64_t matchDayValue(const Day& d) {
  return static_cast<std::int64_t>(d.year) * 10000 + d.month * 100 + d.day;
}

std::string matchDayLine(const Day& d) {
  return "当前选择: " + std::to_string(d.year) + "年" + std::to_string(d.month) + "月" + std::to_string(d.day) + "日";
}

std::optional<Day> readTypedMatchDay(std::string_view text) {
  std::string t = utils::trim(text);
  // Past this line all eight characters are digits, so the stoi calls cannot throw. The minus
  // needs its own test because readInt accepts -2024030, which is also eight long.
  if (t.size() != 8 || !readInt(t) || t[0] == '-') return std::nullopt;
  int y = std::stoi(t.substr(0, 4));
  int m = std::stoi(t.substr(4, 2));
  int d = std::stoi(t.substr(6, 2));
  // A day beyond its month's length is refused like the other invalid days,
  // so the field never reports a number that names no day.
  if (m < 1 || m > 12 || d < 1 || d > utils::daysInMonth(y, m) || y < 2020) return std::nullopt;
  return Day{y, m, d};
}

Day firstMatchDay() { return {2020, 1, 1}; }
Day lastMatchDay(const Day& today) { return today.plusDays(365); }

std::string filterMatchDayText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Digits after the eighth are dropped, so 2024-03-051 becomes 20240305.
    if (c >= '0' && c <= '9' && out.size() < 8) out += c;
  }
  return out;
}

}  // namespace tw::ui::widgets
