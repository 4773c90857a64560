/*
 * Applies the edits of the history query form to one QueryItem, which is either the caller's or
 * the editor's own. Each edit writes straight into that query through q_ and then calls report(),
 * which passes it on in live mode and does nothing in query-button mode. There, run() checks the
 * selection, then stores, reports and closes. The tab index and the query's by field share the
 * numbers 0 to 9, so the order of the method table matters to the checks in run() and to the fetch
 * that treats kind 2 as a single page.
 */
#include "frontend/core/models/draws/query_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tw::ui::draws {

// The position of an entry is its query kind: 3 is the weekday tab, and 6, 7 and 8 are the
// last-digit, month and day tabs that run() checks. Moving an entry would put its texts on another
// kind. The table is built on the first call and shared by reference after that.
const std::array<QueryMethod, 10>& queryMethods() {
  static const std::array<QueryMethod, 10> m{{
      {"最近N期", "查看最新若干期的数据。", "输入\"100\"，查看最新的100期记录。", "fiber_new"},
      {"期号查询", "通过起始和结束期号精确查询。", "输入\"2024100\"到\"2024120\"，查询该范围期号。",
       "format_list_numbered"},
      {"日期查询", "选择开始和结束日期进行范围查询。", "选择2024-01-01至2024-01-31，查询1月所有数据。",
       "calendar_today"},
      {"星期查询", "筛选在特定星期开奖的数据。", "选择\"星期二\"，列出所有周二的开奖记录。", "calendar_view_week"},
      {"全年查询", "查询所选年份全年的所有开奖数据。", "选择\"2025年\"，查询2025年全年的记录。",
       "calendar_view_month"},
      {"同期查询", "查询历史期数相同的所有数据（忽略年份）。", "选择\"099期\"，查询2023099, 2022099等期。", "history"},
      {"尾数查询", "根据期号最后一位数字（0-9）进行查询。", "输入\"9\"，查询0009, 0019, 1019等期。", "tag"},
      {"历史同月", "查询历史月份相同的所有数据（忽略年份和日）。", "选择\"8月\"，查询历史上所有8月份的开奖记录。",
       "event_note"},
      {"历史同日", "查询历史日期相同的所有数据（忽略年份和月）。", "选择\"27日\"，查询每月27号的开奖记录。",
       "event_available"},
      {"历史今日", "查询历史月+日完全相同的所有数据（忽略年份）。", "选择\"8月27日\"，查询每年8月27日的开奖记录。",
       "today"},
  }};
  return m;
}

std::optional<double> parseNumber(std::string_view text) {
  std::string s(text);
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole trimmed text has to be consumed, so "12a" gives none while "1e3" gives 1000.
  // Infinity and NaN are refused here, which lets callers clamp and cast the result.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

// Clamping before the cast keeps huge numbers within the integer's range; the cast then drops the
// fraction, so 100.7 becomes 100 and 5 with a lower bound of 9 becomes 9.
std::int64_t clampCut(double v, double lo, double hi) { return static_cast<std::int64_t>(std::clamp(v, lo, hi)); }

int tabOf(std::int64_t by) { return by >= 0 && by <= 9 ? static_cast<int>(by) : 0; }

}  // namespace

// Members are initialised in the order they are declared: own_ must exist before q_ can point at
// it, and q_ must be set before tab_ reads its kind.
QueryEditor::QueryEditor(query::QueryItem* given, bool queryButton, bool popOnQuery, Changed onChanged, Store store,
                         Warn warn, Pop pop)
    : own_(query::QueryItem::origin()),
      q_(given != nullptr ? given : &own_),
      given_(given != nullptr),
      queryButton_(queryButton),
      popOnQuery_(popOnQuery),
      tab_(tabOf(q_->by)),
      onChanged_(std::move(onChanged)),
      store_(std::move(store)),
      warn_(std::move(warn)),
      pop_(std::move(pop)) {}

void QueryEditor::loaded(const boost::json::value& stored) {
  if (given_) return;
  try {
    static const boost::json::object empty;
    // The assignment happens after parsing has succeeded, so an exception leaves both own_ and
    // tab_ as they were. q_ keeps pointing at own_ and sees the new content without being reset.
    own_ = query::QueryItem::fromMap(stored.is_object() ? stored.get_object() : empty);
  } catch (const std::exception&) {
    // A stored query that does not read: keep the fresh one.
    return;
  }
  tab_ = tabOf(own_.by);
}

void QueryEditor::report() {
  if (live() && onChanged_) onChanged_(*q_);
}

void QueryEditor::selectTab(int kind) {
  tab_ = std::clamp(kind, 0, 9);
  q_->by = tab_;
  report();
}

void QueryEditor::countTyped(std::string_view text) {
  const auto v = parseNumber(text);
  // Text that equals the current limit is not reported again, and unreadable text leaves the limit
  // alone while the user is still typing.
  if (!v || *v == static_cast<double>(q_->limit)) return;
  q_->limit = clampCut(*v, 9, 9999);
  report();
}

// The callback fires once in either mode: report() makes the call when live, and run() makes it
// when there is a query button.
void QueryEditor::countChip(int n) {
  q_->limit = n;
  report();
  if (queryButton_) run();
}

void QueryEditor::sameIssueTyped(std::string_view text) {
  const auto v = parseNumber(text);
  if (!v || *v == static_cast<double>(q_->issue_same)) return;
  q_->issue_same = clampCut(*v, 1, 365);
  report();
}

void QueryEditor::sameIssueSlid(double v) {
  q_->issue_same = clampCut(v, 1, 365);
  report();
}

void QueryEditor::issuePicked(bool first, std::optional<std::int64_t> issue) {
  if (issue) (first ? q_->issue.n : q_->issue.x) = *issue;
  report();
}

void QueryEditor::datePicked(bool start, const query::LocalDateTime& day) {
  // Building the value from year, month and day alone drops the time the picker may have passed
  // along.
  query::LocalDateTime midnight{day.year, day.month, day.day};
  (start ? q_->date.n : q_->date.x) = midnight;
  report();
}

void QueryEditor::weekToggled(int day) {
  if (day < 0 || day > 6) return;
  // The flags are brought to exactly seven before indexing, since the query may hold fewer; added
  // ones start unchecked.
  q_->week.week.resize(7, false);
  q_->week.week[static_cast<std::size_t>(day)] = !q_->week.week[static_cast<std::size_t>(day)];
  report();
}

// A new value goes to the end, so the list keeps the order of picking rather than numeric order.
void QueryEditor::toggle(std::vector<std::int64_t>& list, std::int64_t v) {
  auto it = std::find(list.begin(), list.end(), v);
  if (it == list.end()) {
    list.push_back(v);
  } else {
    list.erase(it);
  }
}

void QueryEditor::digitToggled(std::int64_t d) {
  toggle(q_->issue_wei, d);
  report();
}

void QueryEditor::monthToggled(std::int64_t m) {
  toggle(q_->month, m);
  report();
}

void QueryEditor::dayToggled(std::int64_t d) {
  toggle(q_->day, d);
  report();
}

void QueryEditor::yearTurned(std::int64_t year) {
  q_->year = year;
  report();
}

// Both fields are written before the single report, so a listener does not see the new month
// paired with the old day.
void QueryEditor::sameDayTurned(std::int64_t month, std::int64_t day) {
  q_->same_month = month;
  q_->same_day = day;
  report();
}

std::optional<std::string> QueryEditor::run() {
  // A query whose kind lay outside 0 to 9 is shown on tab 0; this line makes the query agree with
  // the tab before the checks.
  q_->by = tab_;
  std::optional<std::string> warning;
  if (q_->by == 3 && !q_->week.checked()) warning = "星期 至少选择一项！";
  if (q_->by == 6 && q_->issue_wei.empty()) warning = "同尾 至少选择一项！";
  if (q_->by == 7 && q_->month.empty()) warning = "同月 至少选择一项！";
  if (q_->by == 8 && q_->day.empty()) warning = "同天 至少选择一项！";
  if (warning) {
    // The condition editors edit in place and never warn.
    if (queryButton_ && warn_) warn_("提示信息", *warning);
    if (queryButton_) return warning;
  }
  // A query handed in belongs to the caller and is not stored. Storing and reporting come before
  // the pop, which may close the page.
  if (!given_ && store_) store_(q_->toMap());
  if (onChanged_) onChanged_(*q_);
  if (popOnQuery_ && pop_) pop_();
  return std::nullopt;
}

}  // namespace tw::ui::draws
