// One issue number with its draw time, as the sale list, the remembered
// choice and the single-match result statistics carry it: {"i", "d"}. The
// two readers differ on purpose: the sale list is shown in local time, the
// statistics keep the instant as the service wrote it (UTC for a zoned text).
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::ui::issue {

namespace json = boost::json;

// A date and time of day, either local or UTC, with the instant it names.
struct IssueTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, milli = 0;
  bool utc = false;
  std::int64_t epoch = 0;  // seconds since 1970-01-01T00:00:00Z

  static IssueTime fromEpochLocal(std::int64_t epoch);
  static IssueTime fromEpochUtc(std::int64_t epoch);
  // "2024-03-15T21:15:00.000", with "Z" after it when utc.
  std::string iso() const;
  // "03-15 21:15".
  std::string monthDayTime() const;
  bool operator==(const IssueTime&) const = default;
};

// An ISO 8601 / RFC 3339 text: the fields as written and the zone offset in
// seconds when the text carries one ("Z" or ±hh:mm). None for other texts.
struct ParsedTime {
  int year, month, day, hour, minute, second, milli;
  std::optional<int> offset;
};
std::optional<ParsedTime> parseIsoTime(std::string_view text);

struct Issue {
  std::int64_t i = 0;
  IssueTime d;

  // The sale-list reader: the instant in local time. Raises TypeError for a
  // map without an integer "i" or a date-time text "d".
  static Issue fromMap(const json::value& m);
  // The result-statistics reader: a zoned text gives a UTC value, a text
  // without zone stays local.
  static Issue fromMapAsParsed(const json::value& m);
  // Issue number 0 at the current local time: nothing chosen yet.
  static Issue zero();

  json::object toMap() const;  // {"i", "d"} in that order
  std::string toJson() const;
  bool operator==(const Issue&) const = default;
};

}  // namespace tw::ui::issue
