// The history query: which past draws a page or a condition reads.
#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/models/filter/params/values.h"

namespace tw::ui::query {

namespace json = boost::json;

// Seven weekday flags, Monday first.
struct WeekRange {
  std::vector<bool> week = std::vector<bool>(7, false);

  static const std::vector<std::string>& name();  // "周一" … "周日"
  static WeekRange def() { return {}; }
  static WeekRange fromMap(const json::object& m);  // {"w": [seven flags]}
  json::object toMap() const;
  std::string toJson() const;
  bool checked() const;
  // Entry i is i+1 when day i is chosen, else empty: "1,,3,,,,7".
  std::string toString() const;
};

// A local date and time of day, never with a zone.
struct LocalDateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, micro = 0;

  static LocalDateTime now();
  // The local time days earlier (negative: later).
  LocalDateTime minusDays(int days) const;
  // ISO 8601 local time: "2024-01-31T00:00:00.000", microseconds only when
  // not zero. parse raises FormatError for any other text.
  std::string iso() const;
  static LocalDateTime parse(std::string_view text);
  std::string date() const;  // "2024-01-31"
  bool operator==(const LocalDateTime&) const = default;
};

// A start "n" and an end "x".
struct DateTimeRange {
  LocalDateTime x;
  LocalDateTime n;

  static DateTimeRange fromMap(const json::object& m);  // both texts required
  json::object toMap() const;                           // {"n", "x"}
  std::string toJson() const;
};

struct QueryItem {
  std::int64_t by = 0;  // kind 0 to 10
  std::int64_t limit = 30;
  std::int64_t offset = 0;
  filter::RangeInt issue{2020001, 2020100};
  DateTimeRange date;
  WeekRange week;
  std::int64_t year = 1970;
  std::int64_t same_month = 1;
  std::int64_t same_day = 1;
  std::vector<std::int64_t> month;
  std::vector<std::int64_t> day;
  std::int64_t issue_same = 1;
  std::vector<std::int64_t> issue_wei{0};

  // Kind 0, the latest 30 draws; the date range the last 60 days.
  static QueryItem origin();
  // Missing keys take the reader's defaults (the latest 100 draws, a 30-day
  // date range); a present key of another type fails (TypeError, FormatError).
  static QueryItem fromMap(const json::object& m);
  // All thirteen keys: "limit", "issue", "year", "by", "week", "offset",
  // "issue_same", "issue_wei", "date", "month", "day", "same_month", "same_day".
  json::object toMap() const;
  std::string toJson() const;
  // The one-line summary: "最近 3 期" for kind 0.
  std::string toString() const;
  // The URL query text of the chart and tool routes: "by=0&limit=30&offset=0";
  // empty for a kind outside 0 to 10.
  std::string queryString() const;
  // The URL text of the comparison and analysis routes: every matching draw
  // (limit 100000000) unless the kind is the latest N draws.
  std::string generateHistoryComparisonQuery();
};

}  // namespace tw::ui::query
