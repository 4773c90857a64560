/*
 * Reads draw records from JSON, writes some of them back, and formats their dates and amounts for
 * display. The fromMap functions take required keys through need and optional ones through readOr
 * with the member's default, and nested records are built by the fromMap of their own type. Draw
 * times pass through parseDrawTime, which shifts zoned texts to UTC with a pair of day-number
 * conversions. The same day number yields the weekday used in the date texts, so those texts show
 * the date as held in the record.
 */
#include "frontend/core/models/draws/records.h"

#include <cmath>
#include <cstdio>

#include "frontend/core/models/filter/params/read.h"
#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/func.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::draws {

using filter::asInt;
using filter::asMap;
using filter::asReal;
using filter::asText;
using filter::need;
using filter::readOr;

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t civilDays(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula free of leap cases.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down to their
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months are numbered from March as 0; five months from there span 153 days. For 2024-03-15 this
  // gives 14, and the function returns 19797.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of civilDays. The date fields are replaced, and the rest of the result is copied
// from clock.
LocalDateTime ofCivil(std::int64_t z, const LocalDateTime& clock) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The three terms take out the leap days of the 4-year, 100-year and 400-year cycles. The last
  // day of an era, 146096, thus still falls in year 399 and not in year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  LocalDateTime r = clock;
  r.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  r.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the previous year, so the year is put back here.
  r.year = static_cast<int>(yoe + era * 400 + (r.month <= 2));
  return r;
}

LocalDateTime asDrawTime(const json::value& v, std::string_view key) { return parseDrawTime(asText(v, key)); }

}  // namespace

LocalDateTime parseDrawTime(std::string_view text) {
  std::string_view body = text;
  int offsetMinutes = 0;
  bool zoned = false;
  if (!body.empty() && (body.back() == 'Z' || body.back() == 'z')) {
    body.remove_suffix(1);
    zoned = true;
  } else if (body.size() > 16 && (body[body.size() - 6] == '+' || body[body.size() - 6] == '-') &&
             body[body.size() - 3] == ':') {
    // The suffix has the fixed form of a sign, two digits, a colon and two digits. It is looked
    // for in texts longer than 16 characters, the length of "2024-03-15T20:30".
    const std::string_view z = body.substr(body.size() - 6);
    const auto digit = [&](std::size_t k) {
      if (z[k] < '0' || z[k] > '9') throw utils::FormatError("FormatError: invalid date-time: " + std::string(text));
      return z[k] - '0';
    };
    offsetMinutes = (digit(1) * 10 + digit(2)) * 60 + digit(4) * 10 + digit(5);
    if (z[0] == '-') offsetMinutes = -offsetMinutes;
    body.remove_suffix(6);
    zoned = true;
  }
  LocalDateTime t = LocalDateTime::parse(body);
  // Without a zone, or with an offset of zero, the fields already hold the wanted time and no
  // arithmetic is needed.
  if (!zoned || (offsetMinutes == 0)) return t;
  // A local time ahead of UTC has its offset subtracted: 2024-03-15T02:30+08:00 is 150 minutes
  // into day 19797, less 480, which ends as 18:30 on 2024-03-14.
  std::int64_t minutes = civilDays(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute - offsetMinutes;
  // Rounds down for times before 1970 too, so that the minutes left over stay between 0 and 1439.
  // A total of -1 gives day -1 and minute 1439.
  const std::int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
  minutes -= days * 1440;
  LocalDateTime r = ofCivil(days, t);
  r.hour = static_cast<int>(minutes / 60);
  r.minute = static_cast<int>(minutes % 60);
  return r;
}

std::string weekdayName(int isoWeekday) {
  if (isoWeekday < 1 || isoWeekday > 7) return "-";
  return query::WeekRange::name()[static_cast<std::size_t>(isoWeekday - 1)];
}

int isoWeekday(int year, int month, int day) {
  const std::int64_t z = civilDays(year, month, day);  // 1970-01-01 was a Thursday
  // The remainder is negative for dates before 1970, so 7 is added before the final modulo; the 3
  // is Thursday counted from Monday as 0. Day 19797 leaves 1, which gives 4 here and 5, Friday, as
  // the result.
  const std::int64_t w = ((z % 7) + 7 + 3) % 7;         // 0 Monday
  return static_cast<int>(w) + 1;
}

namespace {

std::string monthDay(const LocalDateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d", d.month, d.day);
  return buf;
}

}  // namespace

std::string drawDateText(const LocalDateTime& d) {
  return monthDay(d) + "(" + weekdayName(isoWeekday(d.year, d.month, d.day)) + ")";
}

std::string issueTileDate(const LocalDateTime& d) {
  return monthDay(d) + " " + weekdayName(isoWeekday(d.year, d.month, d.day));
}

// The issue number is the one key a row cannot do without, so a row lacking its date or code still
// appears in the list.
HisCode HisCode::fromMap(const json::object& m) {
  HisCode h;
  h.i = need(m, "i", asInt);
  h.d = readOr(m, "d", asDrawTime, h.d);
  h.c = readOr(m, "c", asText, std::string());
  return h;
}

json::object HisCode::toMap() const { return {{"i", i}, {"d", d.iso()}, {"c", c}}; }

std::string HisCode::toJson() const { return utils::toJson(toMap()); }

std::vector<HisCode> hisCodes(const json::value& v) {
  if (v.is_null()) return {};
  return filter::asRecords<HisCode>(v, "rows");
}

LastCode LastCode::fromMap(const json::object& m) {
  LastCode l;
  // The outer "i" is the game's index, whereas the "i" inside "v" is the issue number.
  l.i = utils::idOfIndex(static_cast<int>(need(m, "i", asInt)));
  l.v = HisCode::fromMap(need(m, "v", asMap));
  return l;
}

LotInfo LastCode::toInfo() const { return {i, v.i, drawDateText(v.d), v.c}; }

std::vector<LastCode> lastCodes(const json::value& v) {
  if (v.is_null()) return {};
  return filter::asRecords<LastCode>(v, "rows");
}

// No key is required here; a missing one leaves the member at 0 or the empty text.
LevelElement LevelElement::fromMap(const json::object& m) {
  LevelElement e;
  e.c = readOr(m, "c", asInt, e.c);
  e.b = readOr(m, "b", asReal, e.b);
  e.n = readOr(m, "n", asText, e.n);
  return e;
}

json::object LevelElement::toMap() const { return {{"c", c}, {"b", b}, {"n", n}}; }

CodeDetails CodeDetails::fromMap(const json::object& m) {
  CodeDetails d;
  d.c = need(m, "c", asText);
  d.i = need(m, "i", asInt);
  d.d = need(m, "d", asDrawTime);
  // Once "l" is found it must read as a list of levels, and "k" is not consulted even if it is
  // present.
  if (filter::found(m, "l") != nullptr) {
    d.l = need(m, "l", filter::asRecords<LevelElement>);
  } else {
    d.l = readOr(m, "k", filter::asRecords<LevelElement>, d.l);
  }
  d.s = readOr(m, "s", asInt, d.s);
  d.b = readOr(m, "b", asInt, d.b);
  return d;
}

LotInfo CodeDetails::toInfo(utils::ID game) const { return {game, i, drawDateText(d), c}; }

Issue Issue::fromMap(const json::object& m) {
  Issue s;
  s.i = need(m, "i", asInt);
  s.d = need(m, "d", asDrawTime);
  return s;
}

json::object Issue::toMap() const { return {{"i", i}, {"d", d.iso()}}; }
std::string Issue::toJson() const { return utils::toJson(toMap()); }

DcResult DcResult::fromMap(const json::object& m) {
  // The values fill the struct by position, so their order must follow the declaration: opened,
  // win, draw, loss. They are read left to right, and a missing key raises.
  return {need(m, "opened", asInt), need(m, "win", asInt), need(m, "draw", asInt), need(m, "loss", asInt)};
}

json::object DcResult::toMap() const { return {{"opened", opened}, {"win", win}, {"draw", draw}, {"loss", loss}}; }
std::string DcResult::toJson() const { return utils::toJson(toMap()); }

DcResultStats DcResultStats::fromMap(const json::object& m) {
  return {Issue::fromMap(need(m, "issue", asMap)), DcResult::fromMap(need(m, "result", asMap))};
}

json::object DcResultStats::toMap() const { return {{"issue", issue.toMap()}, {"result", result.toMap()}}; }
std::string DcResultStats::toJson() const { return utils::toJson(toMap()); }

std::string unitText(double v) { return utils::formatNumberChinese(v, true); }

std::string exactCount(std::int64_t v) { return utils::formatCurrency().format(v); }

std::string exactPrize(double v) {
  // Rounding to whole cents comes before the split, so 1.999 becomes 200 cents and shows as
  // "2.00", with the carry already made.
  const double cents = std::round(v * 100);
  const auto whole = static_cast<std::int64_t>(std::trunc(cents / 100));
  // The remainder of a negative amount is negative, so its absolute value is taken for the two
  // decimals.
  const auto frac = static_cast<int>(std::llabs(static_cast<std::int64_t>(cents) % 100));
  char buf[8];
  std::snprintf(buf, sizeof buf, ".%02d", frac);
  // The whole part carries the sign except when it is zero: -0.5 is -50 cents with a whole part of
  // 0, and needs this sign to show as "-0.50".
  std::string sign = cents < 0 && whole == 0 ? "-" : "";
  return sign + exactCount(whole) + buf;
}

}  // namespace tw::ui::draws
