/*
 * Keeps a calendar page and a chosen day within a first and last day. The constructor orders the
 * bounds and brings the chosen day inside them, and the later moves rely on that. Paging and year
 * changes move only the page, compared by whole months; select moves both the chosen day and the
 * page. cells derives the grid afresh from the page on each call.
 */
#include "frontend/core/widgets/calendar_month.h"

#include <ctime>

namespace tw::ui::widgets {

namespace {

// A running month number makes months comparable across years: June 2025 is 2025 * 12 + 5 = 24305.
int monthIndex(int year, int month) { return year * 12 + (month - 1); }

}  // namespace

int weekdayIndex(const Day& d) {
  std::tm t{};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  // Noon in UTC through timegm and gmtime_r keeps the local time zone and its clock changes out of
  // the result.
  t.tm_hour = 12;
  std::time_t s = timegm(&t);
  std::tm out{};
  gmtime_r(&s, &out);
  // tm_wday counts from Sunday as 0; the shift makes Monday 0 and Sunday (0 + 6) % 7 = 6.
  return (out.tm_wday + 6) % 7;
}

std::string calendarMonthTitle(int year, int month) {
  return std::to_string(year) + "年" + std::to_string(month) + "月";
}

std::string calendarDayTitle(const Day& d) {
  return calendarMonthTitle(d.year, d.month) + std::to_string(d.day) + "日 周" +
         std::string(kCalendarWeekdays[static_cast<std::size_t>(weekdayIndex(d))]);
}

// A last day before the first shrinks the range to the first day alone.
CalendarState::CalendarState(Day first, Day initial, Day last) : first_(first), last_(last < first ? first : last) {
  selected_ = initial < first_ ? first_ : last_ < initial ? last_ : initial;
  year_ = selected_.year;
  month_ = selected_.month;
}

std::vector<CalendarCell> CalendarState::cells() const {
  // 1 June 2025 is a Sunday, index 6, so its page starts on 26 May and ends 42 days later on 6
  // July. Six leading days and 31 more need 37 cells, so five weeks would not do.
  Day start = Day{year_, month_, 1}.plusDays(-weekdayIndex(Day{year_, month_, 1}));
  std::vector<CalendarCell> out;
  out.reserve(42);
  for (int k = 0; k < 42; ++k) {
    Day d = start.plusDays(k);
    out.push_back({d, d.year == year_ && d.month == month_, !(d < first_) && !(last_ < d)});
  }
  return out;
}

// Compares months, not days, so a month that is only partly within the bounds can still be shown.
bool CalendarState::canGoBack() const { return monthIndex(year_, month_) > monthIndex(first_.year, first_.month); }
bool CalendarState::canGoForward() const { return monthIndex(year_, month_) < monthIndex(last_.year, last_.month); }

bool CalendarState::back() {
  if (!canGoBack()) return false;
  if (--month_ == 0) month_ = 12, --year_;
  return true;
}

bool CalendarState::forward() {
  if (!canGoForward()) return false;
  if (++month_ == 13) month_ = 1, ++year_;
  return true;
}

void CalendarState::showYear(int year) {
  // Keeps the month shown and changes the year. With a last day in March 2025, asking for 2025
  // from a June page stops at March.
  int at = monthIndex(year, month_);
  int lo = monthIndex(first_.year, first_.month), hi = monthIndex(last_.year, last_.month);
  if (at < lo) at = lo;
  if (at > hi) at = hi;
  year_ = at / 12;
  month_ = at % 12 + 1;
}

std::vector<int> CalendarState::years() const {
  std::vector<int> out;
  for (int y = first_.year; y <= last_.year; ++y) out.push_back(y);
  return out;
}

bool CalendarState::select(const Day& d) {
  // The last test refuses a date that normalizing would change, even one between the bounds. A
  // refusal leaves the page and the chosen day alone.
  if (d < first_ || last_ < d || d != Day::normalized(d.year, d.month, d.day)) return false;
  selected_ = d;
  year_ = d.year;
  month_ = d.month;
  return true;
}

}  // namespace tw::ui::widgets
