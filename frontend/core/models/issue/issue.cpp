/*
 * Converts issue maps into a number with a time and back, checking the date text on the way. Both
 * readers take the written fields from needTime and parseIsoTime and the instant from epochOf, and
 * differ in which calendar fields they then build. The instant counts whole seconds, so
 * milliseconds travel beside it and are put back last. Texts without a zone are read in the
 * process time zone, so one text can name different instants on different machines.
 */
#include "frontend/core/models/issue/issue.h"

#include <cstdio>
#include <ctime>

#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::issue {

namespace {

// Writes out only once all n characters prove to be digits. The length check comes first, so a
// caller may ask past the end of the text and simply gets false.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t k = at; k < at + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  out = v;
  return true;
}

IssueTime fromTm(const std::tm& t, bool utc, std::int64_t epoch, int milli) {
  IssueTime r;
  r.year = t.tm_year + 1900;
  r.month = t.tm_mon + 1;
  r.day = t.tm_mday;
  r.hour = t.tm_hour;
  r.minute = t.tm_min;
  r.second = t.tm_sec;
  r.milli = milli;
  r.utc = utc;
  r.epoch = epoch;
  return r;
}

std::tm toTm(const ParsedTime& p) {
  std::tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  // -1 lets mktime work out whether daylight saving applied at that local time.
  t.tm_isdst = -1;
  return t;
}

ParsedTime needTime(const json::value& m, std::int64_t& number) {
  if (!m.is_object()) throw utils::TypeError("Issue: not a map: " + utils::toJson(m));
  const auto& o = m.get_object();
  const json::value* i = o.if_contains("i");
  const json::value* d = o.if_contains("d");
  if (i == nullptr || !i->is_int64()) throw utils::TypeError("Issue: \"i\" is not an integer");
  if (d == nullptr || !d->is_string()) throw utils::TypeError("Issue: \"d\" is not a text");
  auto p = parseIsoTime(d->get_string());
  if (!p) throw utils::TypeError("Issue: \"d\" is not a date-time: " + std::string(d->get_string()));
  number = i->get_int64();
  return *p;
}

// The instant of a parsed text; a text without zone is local time.
std::int64_t epochOf(const ParsedTime& p) {
  std::tm t = toTm(p);
  // timegm reads the fields as UTC, so the written offset is taken off: 20:00 at +08:00 is 20:00Z
  // minus 28800 seconds, or 12:00Z.
  if (p.offset) return static_cast<std::int64_t>(timegm(&t)) - *p.offset;
  return static_cast<std::int64_t>(std::mktime(&t));
}

}  // namespace

IssueTime IssueTime::fromEpochLocal(std::int64_t epoch) {
  std::time_t s = static_cast<std::time_t>(epoch);
  std::tm t{};
  localtime_r(&s, &t);
  return fromTm(t, false, epoch, 0);
}

IssueTime IssueTime::fromEpochUtc(std::int64_t epoch) {
  std::time_t s = static_cast<std::time_t>(epoch);
  std::tm t{};
  gmtime_r(&s, &t);
  return fromTm(t, true, epoch, 0);
}

// A local time gets no suffix, so parseIsoTime reads it back as local; the instant survives only
// if it is read in the same time zone.
std::string IssueTime::iso() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", year, month, day, hour, minute, second, milli,
                utc ? "Z" : "");
  return buf;
}

std::string IssueTime::monthDayTime() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", month, day, hour, minute);
  return buf;
}

// A date alone is accepted and means midnight without a zone. Once a time follows, hour and minute
// are both required, while seconds, fraction and zone may be left out.
std::optional<ParsedTime> parseIsoTime(std::string_view s) {
  ParsedTime p{1970, 1, 1, 0, 0, 0, 0, std::nullopt};
  if (s.size() < 10 || !digits(s, 0, 4, p.year) || s[4] != '-' || !digits(s, 5, 2, p.month) || s[7] != '-' ||
      !digits(s, 8, 2, p.day)) {
    return std::nullopt;
  }
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31) return std::nullopt;
  std::size_t at = 10;
  if (at < s.size()) {
    if ((s[at] != 'T' && s[at] != 't' && s[at] != ' ') || !digits(s, at + 1, 2, p.hour) || at + 3 >= s.size() ||
        s[at + 3] != ':' || !digits(s, at + 4, 2, p.minute)) {
      return std::nullopt;
    }
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!digits(s, at + 1, 2, p.second)) return std::nullopt;
      at += 3;
      if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
        std::size_t k = at + 1;
        // Digits weigh 100, 10, 1 and then 0: ".5" gives 500, and ".1234567" gives 123 with the
        // later digits read but adding nothing.
        int scale = 100;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
          p.milli += (s[k] - '0') * scale;
          scale /= 10;
          ++k;
        }
        if (k == at + 1) return std::nullopt;
        at = k;
      }
    }
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    if (at < s.size()) {
      if (s[at] == 'Z' || s[at] == 'z') {
        p.offset = 0;
        ++at;
      } else if (s[at] == '+' || s[at] == '-') {
        int h = 0, m = 0;
        std::size_t k = at + 1;
        if (!digits(s, k, 2, h)) return std::nullopt;
        k += 2;
        // The colon and the minutes are optional: "+08:00", "+0800" and "+08" all give 28800.
        if (k < s.size() && s[k] == ':') ++k;
        if (k < s.size()) {
          if (!digits(s, k, 2, m)) return std::nullopt;
          k += 2;
        }
        if (h > 23 || m > 59) return std::nullopt;
        p.offset = (s[at] == '-' ? -1 : 1) * (h * 3600 + m * 60);
        at = k;
      }
    }
  }
  // Text left over after the last recognised part makes the whole value invalid.
  if (at != s.size()) return std::nullopt;
  return p;
}

Issue Issue::fromMap(const json::value& m) {
  Issue r;
  ParsedTime p = needTime(m, r.i);
  r.d = IssueTime::fromEpochLocal(epochOf(p));
  r.d.milli = p.milli;
  return r;
}

// A zoned text is rebuilt in UTC, so 21:15 at +08:00 becomes 13:15, while a text without zone
// keeps its written fields.
Issue Issue::fromMapAsParsed(const json::value& m) {
  Issue r;
  ParsedTime p = needTime(m, r.i);
  std::int64_t epoch = epochOf(p);
  if (p.offset) {
    r.d = IssueTime::fromEpochUtc(epoch);
  } else {
    r.d = fromTm(toTm(p), false, epoch, 0);
    r.d.second = p.second;
  }
  r.d.milli = p.milli;
  return r;
}

Issue Issue::zero() {
  Issue r;
  r.d = IssueTime::fromEpochLocal(static_cast<std::int64_t>(std::time(nullptr)));
  return r;
}

json::object Issue::toMap() const {
  json::object o;
  o["i"] = i;
  o["d"] = d.iso();
  return o;
}

std::string Issue::toJson() const { return utils::toJson(json::value(toMap())); }

}  // namespace tw::ui::issue
