// The rules of the issue editors, free of the toolkit: the three issue forms
// (yyyyNNN, the single-match YYMMNN and the match-bet day yyyyMMdd), the
// wheel parts of a number-game issue, the check of a typed issue, the
// single-match year, month and issue lists and the match-bet day checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/utils/lot_id.h"

namespace tw::ui::widgets {

enum class IssueForm { yearSequence, singleMatch, matchDay };
IssueForm issueForm(utils::ID game);

// A calendar day.
struct Day {
  int year = 1970, month = 1, day = 1;
  // Out-of-range months and days roll over as calendar arithmetic does
  // (31 February 2024 is 2 March 2024).
  static Day normalized(int year, int month, int day);
  static Day today();
  Day plusDays(int days) const;
  bool operator==(const Day&) const = default;
  auto operator<=>(const Day&) const = default;
};

// The issue the add dialog starts from when nothing is selected: YYMM01 for
// the single match, yyyyMMdd for the match bet, yyyy001 otherwise.
std::int64_t defaultIssue(utils::ID game, const Day& today);

// Wheel parts of a yyyyNNN issue: 2025138 gives 2025 and 1, 3, 8.
struct IssueParts {
  std::int64_t year = 0;
  std::array<int, 3> digits{0, 0, 0};
};
IssueParts parseNormalIssue(std::int64_t issue);
// The year and digits run together as decimal text and read back; the
// fallback when that text is no integer.
std::int64_t calculateNormalIssue(std::int64_t year, const std::array<int, 3>& digits, std::int64_t fallback);
// Years 1900 to 2200 and sequence 1 to 366.
bool isValidIssueNumber(std::int64_t n);
// A typed issue: trimmed, an integer and valid; none otherwise.
std::optional<std::int64_t> readTypedIssue(std::string_view text);
// The year wheel: 2010 to next year.
inline constexpr int kFirstWheelYear = 2010;

// Single-match YYMMNN: the year in the current century and the month/issue
// pair (251203 gives 2025 and 12, 3).
struct DcParts {
  std::int64_t year = 0;
  std::array<int, 2> pairs{0, 0};
};
DcParts parseDcIssue(std::int64_t issue, int currentYear);
// Next year down to 2009.
std::vector<int> dcYears(int currentYear);
// 12 down to 1.
std::vector<int> dcMonths();
std::string dcYearLabel(int year);            // "2026年"
std::string dcMonthLabel(int month);          // "03月"
std::string dcIssueLabel(std::int64_t issue);  // "03期", "251203期"

// The single-match picker's issue list answer: the new selection and whether
// it is reported. An empty month keeps the selection and reports nothing.
struct DcListChange {
  std::int64_t selected;
  bool report;
};
DcListChange applyDcIssueList(std::int64_t selected, const std::vector<std::int64_t>& issues);

// Match-bet days.
// An eight-digit value is that day (rolled over); anything else is today.
Day parseMatchDay(std::int64_t value, const Day& today);
std::string matchDayText(const Day& d);    // "20240305"
std::int64_t matchDayValue(const Day& d);  // 20240305
std::string matchDayLine(const Day& d);    // "当前选择: 2024年3月5日"
// A typed day that is taken: eight digits, a real calendar day, 2020 or later.
// None means the field is reset to the previous day.
std::optional<Day> readTypedMatchDay(std::string_view text);
// The calendar offers 1 January 2020 to today + 365 days.
Day firstMatchDay();
Day lastMatchDay(const Day& today);
// What the day field keeps of a typed text: digits only, at most eight.
std::string filterMatchDayText(std::string_view text);

}  // namespace tw::ui::widgets
