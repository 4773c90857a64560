#include "frontend/core/models/query/query_item.h"

#include <cstdio>
#include <ctime>

#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::query {

using namespace filter;

const std::vector<std::string>& WeekRange::name() {
  static const std::vector<std::string> n{"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
  return n;
}

WeekRange WeekRange::fromMap(const json::object& m) {
  WeekRange w;
  w.week = readOr(m, "w", asBools, std::vector<bool>(7, false));
  return w;
}

json::object WeekRange::toMap() const { return {{"w", bools(week)}}; }

std::string WeekRange::toJson() const { return utils::toJson(toMap()); }

bool WeekRange::checked() const {
  for (bool b : week) {
    if (b) return true;
  }
  return false;
}

std::string WeekRange::toString() const {
  std::string s;
  for (std::size_t i = 0; i < 7; ++i) {
    if (i > 0) s += ',';
    if (i < week.size() && week[i]) s += std::to_string(i + 1);
  }
  return s;
}

namespace {

LocalDateTime ofTime(std::time_t t, int micro) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micro};
}

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

LocalDateTime LocalDateTime::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ofTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000));
}

LocalDateTime LocalDateTime::minusDays(int days) const {
  LocalDateTime d = *this;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day - days;
  tm.tm_hour = 12;  // noon: a daylight-saving change never moves the date
  tm.tm_isdst = -1;
  std::mktime(&tm);
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  return d;
}

std::string LocalDateTime::iso() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                micro / 1000);
  std::string s(buf);
  if (micro % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03d", micro % 1000);
    s += buf;
  }
  return s;
}

LocalDateTime LocalDateTime::parse(std::string_view s) {
  LocalDateTime d;
  auto bad = [&]() -> LocalDateTime { throw utils::FormatError("FormatError: invalid date-time: " + std::string(s)); };
  if (!digits(s, 0, 4, d.year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, d.month) || s[7] != '-' ||
      !digits(s, 8, 2, d.day)) {
    return bad();
  }
  std::size_t at = 10;
  if (at < s.size()) {
    if ((s[at] != 'T' && s[at] != ' ') || !digits(s, at + 1, 2, d.hour) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !digits(s, at + 4, 2, d.minute)) {
      return bad();
    }
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!digits(s, at + 1, 2, d.second)) return bad();
      at += 3;
      if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
        std::size_t k = at + 1;
        int scale = 100000;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
          if (scale > 0) d.micro += (s[k] - '0') * scale;
          scale /= 10;
          ++k;
        }
        if (k == at + 1) return bad();
        at = k;
      }
    }
  }
  if (at != s.size() || d.month < 1 || d.month > 12 || d.day < 1 || d.day > utils::daysInMonth(d.year, d.month) ||
      d.hour > 23 || d.minute > 59 || d.second > 59) {
    return bad();
  }
  return d;
}

std::string LocalDateTime::date() const { return iso().substr(0, 10); }

DateTimeRange DateTimeRange::fromMap(const json::object& m) {
  DateTimeRange r;
  r.n = LocalDateTime::parse(need(m, "n", asText));
  r.x = LocalDateTime::parse(need(m, "x", asText));
  return r;
}

json::object DateTimeRange::toMap() const { return {{"n", n.iso()}, {"x", x.iso()}}; }

std::string DateTimeRange::toJson() const { return utils::toJson(toMap()); }

namespace {

QueryItem withNow(int dateDays) {
  QueryItem q;
  const auto now = LocalDateTime::now();
  q.date.x = now;
  q.date.n = now.minusDays(dateDays);
  q.year = now.year;
  q.month = {now.month};
  q.day = {now.day};
  q.same_month = now.month;
  q.same_day = now.day;
  return q;
}

}  // namespace

QueryItem QueryItem::origin() { return withNow(60); }

QueryItem QueryItem::fromMap(const json::object& m) {
  QueryItem q = withNow(30);
  q.by = readOr(m, "by", asInt, q.by);
  q.limit = readOr(m, "limit", asInt, std::int64_t{100});
  q.offset = readOr(m, "offset", asInt, q.offset);
  q.issue = readOr(m, "issue", asRecord<RangeInt>, q.issue);
  q.date = readOr(m, "date", asRecord<DateTimeRange>, q.date);
  q.week = readOr(m, "week", asRecord<WeekRange>, q.week);
  q.year = readOr(m, "year", asInt, q.year);
  q.same_month = readOr(m, "same_month", asInt, q.same_month);
  q.same_day = readOr(m, "same_day", asInt, q.same_day);
  q.month = readOr(m, "month", asInts, q.month);
  q.day = readOr(m, "day", asInts, q.day);
  q.issue_same = readOr(m, "issue_same", asInt, q.issue_same);
  q.issue_wei = readOr(m, "issue_wei", asInts, q.issue_wei);
  return q;
}

json::object QueryItem::toMap() const {
  return {{"limit", limit},           {"issue", issue.toMap()}, {"year", year},
          {"by", by},                 {"week", week.toMap()},   {"offset", offset},
          {"issue_same", issue_same}, {"issue_wei", ints(issue_wei)}, {"date", date.toMap()},
          {"month", ints(month)},     {"day", ints(day)},       {"same_month", same_month},
          {"same_day", same_day}};
}

std::string QueryItem::toJson() const { return utils::toJson(toMap()); }

std::string QueryItem::toString() const {
  std::string lim(1, ' ');
  lim += std::to_string(limit);
  lim += " 期";
  switch (by) {
    case 0: return "最近 " + std::to_string(limit) + " 期";
    case 1: return std::to_string(issue.n) + "~" + std::to_string(issue.x);
    case 2: return date.n.date() + "~" + date.x.date();
    case 3: return week.toString() + lim;
    case 4: return std::to_string(year) + " 年";
    case 5: return std::to_string(issue_same);
    case 6: return joined(issue_wei) + lim;
    case 7: return joined(month) + lim;
    case 8: return joined(day) + lim;
    case 9: return std::to_string(same_month) + "-" + std::to_string(same_day) + lim;
    default: return "";
  }
}

std::string QueryItem::queryString() const {
  if (by < 0 || by > 10) return "";
  const std::string lim = "&limit=" + std::to_string(limit);
  const std::string off = "&offset=" + std::to_string(offset);
  std::string s = "by=" + std::to_string(by);
  switch (by) {
    case 0: return s + lim + off;
    case 1: s += "&issue_min=" + std::to_string(issue.n) + "&issue_max=" + std::to_string(issue.x); break;
    case 2: s += "&date_min=" + date.n.date() + "&date_max=" + date.x.date(); break;
    case 3: s += "&week=" + week.toString(); break;
    case 4: s += "&year=" + std::to_string(year); break;
    case 5: s += "&issue_same=" + std::to_string(issue_same); break;
    case 6: return s + "&issue_wei=" + joined(issue_wei) + lim + off;
    case 7: s += "&month=" + joined(month); break;
    case 8: s += "&day=" + joined(day); break;
    case 9: s += "&same_month=" + std::to_string(same_month) + "&same_day=" + std::to_string(same_day); break;
    default: s += "&year=" + std::to_string(year) + "&month=" + joined(month); break;
  }
  return s + off + lim;
}

std::string QueryItem::generateHistoryComparisonQuery() {
  if (by == 0) return queryString();
  const std::int64_t kept = limit;
  limit = 100000000;
  std::string s = queryString();
  limit = kept;
  return s;
}

}  // namespace tw::ui::query
