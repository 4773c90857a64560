// The calendar dialog's state and texts, free of the toolkit: the month page
// of six Monday-first weeks with the days outside the first and last day
// refused, the month and year moves that stay within them, and the zh_CN
// texts of the title, the month heading, the weekday row and the chosen day.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/widgets/issue_forms.h"

namespace tw::ui::widgets {

// zh_CN weeks begin on Monday.
inline constexpr std::array<std::string_view, 7> kCalendarWeekdays{"一", "二", "三", "四", "五", "六", "日"};
inline constexpr std::string_view kCalendarTitle = "选择日期";

// 0 for Monday ... 6 for Sunday.
int weekdayIndex(const Day& d);
std::string calendarMonthTitle(int year, int month);  // "2025年6月"
std::string calendarDayTitle(const Day& d);           // "2025年6月20日 周五"

struct CalendarCell {
  Day day;
  bool inMonth = false;     // a day of the month shown (the others fill its weeks)
  bool selectable = false;  // within the first and last day
};

class CalendarState {
 public:
  // initial is brought within first .. last.
  CalendarState(Day first, Day initial, Day last);

  const Day& selected() const { return selected_; }
  int year() const { return year_; }
  int month() const { return month_; }
  // Six weeks from the Monday on or before the month's first day.
  std::vector<CalendarCell> cells() const;
  bool canGoBack() const;
  bool canGoForward() const;
  // One month back or forward; false (nothing moves) beyond the bounds.
  bool back();
  bool forward();
  // Shows the month of another year, brought within the bounds.
  void showYear(int year);
  // The years of the year list, first to last.
  std::vector<int> years() const;
  // Takes a selectable day (and shows its month); false for any other.
  bool select(const Day& d);

 private:
  Day first_, last_, selected_;
  int year_, month_;
};

}  // namespace tw::ui::widgets
