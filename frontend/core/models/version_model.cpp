/*
 * Turns the server's version answers into two decisions: whether this release is blocked and
 * whether an update is offered. A body passes through the JSON helpers, which insist on presence
 * and type, and its texts then go through the strict parsers of SemVer and DateStamp, so a
 * malformed answer raises instead of yielding defaults. VersionModel holds the last good answer.
 * accept has to store one before info and getChangelog can work, while installUrl simply gives
 * nothing until then.
 */
#include "frontend/core/models/version_model.h"

#include <boost/json/serialize.hpp>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "frontend/core/services/session.h"
#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/device_data.h"
#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"

#ifndef TW_UI_SITE_URL
#define TW_UI_SITE_URL ""
#endif
#ifndef TW_UI_DOWNLOAD_URL
#define TW_UI_DOWNLOAD_URL ""
#endif

namespace tw::ui::models {

namespace json = boost::json;

namespace {

[[noreturn]] void bad(std::string_view what, std::string_view text) {
  throw std::invalid_argument(std::string(what) + ": \"" + std::string(text) + "\"");
}

// Empty text counts as no number, so the callers refuse missing parts such as the middle of
// "1..3".
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Nine digits at most keep the value within 999999999, which fits even a 32-bit long. That is why
// the result of from_chars needs no check.
long number(std::string_view s, std::string_view whole) {
  if (!allDigits(s) || s.size() > 9) bad("not a version", whole);
  long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool identifierChars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Gives at least one piece and keeps empty ones: "a..b" yields "a", "" and "b", and an empty text
// yields one empty piece, which lets the callers detect stray separators. The pieces are views
// into s, so its text must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Pre-release identifiers: numeric ones numerically and below alphanumeric
// ones; a shorter list that is a prefix of the other comes first.
std::strong_ordering comparePre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool na = allDigits(a[i]), nb = allDigits(b[i]);
    if (na && nb) {
      // Without leading zeros the longer run of digits is the larger number, and equal lengths
      // compare as text. So "2" ranks below "11", and no conversion can overflow however long the
      // identifier is.
      if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
      if (auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]); c != 0) {
      return c <=> 0;
    }
  }
  // All shared identifiers are equal here, so the count decides: "alpha" comes before "alpha.1".
  return a.size() <=> b.size();
}

// Reads exactly n digits at a position. The length test comes first, since substr would raise
// std::out_of_range for a start beyond the end instead of the invalid_argument promised to
// callers. whole serves the error message only.
int fixedDigits(std::string_view text, std::size_t at, std::size_t n, std::string_view whole) {
  if (at + n > text.size() || !allDigits(text.substr(at, n))) bad("not a date", whole);
  int v = 0;
  std::from_chars(text.data() + at, text.data() + at + n, v);
  return v;
}

// The reference points into m and is valid only as long as the map lives unchanged.
const json::value& required(const json::object& m, std::string_view key) {
  auto* v = m.if_contains(key);
  if (!v) throw utils::TypeError("missing \"" + std::string(key) + "\"");
  return *v;
}

std::string text(const json::object& m, std::string_view key) {
  const auto& v = required(m, key);
  if (!v.is_string()) throw utils::TypeError("\"" + std::string(key) + "\" is not a text");
  return std::string(v.get_string());
}

bool truth(const json::object& m, std::string_view key) {
  const auto& v = required(m, key);
  if (!v.is_bool()) throw utils::TypeError("\"" + std::string(key) + "\" is not a truth value");
  return v.get_bool();
}

json::value object(std::string_view body) {
  json::value v = utils::parseJson(body);
  if (!v.is_object()) throw utils::TypeError("the answer is not a JSON object");
  return v;
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // Build data is cut off before the dash is looked for, because it may contain dashes itself:
  // "1.2.3+a-b" has build "a-b" and no pre-release part.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    for (auto id : split(v.build, '.'))
      if (!identifierChars(id)) bad("not a version", text);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates. Later ones belong to the identifiers, so "1.2.3-rc-1" has the
  // single identifier "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (!identifierChars(id)) bad("not a version", text);
      v.pre.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto parts = split(rest, '.');
  // Also catches "-1.2.3", where nothing is left in front of the dash and split returns one empty
  // piece.
  if (parts.size() != 3) bad("not a version", text);
  v.major = number(parts[0], text);
  v.minor = number(parts[1], text);
  v.patch = number(parts[2], text);
  return v;
}

std::string SemVer::toString() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) s += (i ? "." : "-") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // A release ranks above every pre-release of it.
  if (pre.empty() != o.pre.empty()) return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both are releases or both are pre-releases here. Two empty lists compare equal, so releases
  // with the same three numbers tie whatever their build data.
  return comparePre(pre, o.pre);
}

// Reads from left to right with at as the cursor. Each optional part moves it past what was read,
// and the text is valid only if it ends exactly at the end.
DateStamp DateStamp::parse(std::string_view t) {
  DateStamp d;
  // The length is tested first so that positions 4 and 7 exist.
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') bad("not a date", t);
  d.year = fixedDigits(t, 0, 4, t);
  d.month = fixedDigits(t, 5, 2, t);
  d.day = fixedDigits(t, 8, 2, t);
  // The month is checked before daysInMonth is asked about it.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > utils::daysInMonth(d.year, d.month)) bad("not a date", t);
  std::size_t at = 10;
  if (at < t.size() && (t[at] == 'T' || t[at] == ' ')) {
    d.hour = fixedDigits(t, at + 1, 2, t);
    if (at + 3 >= t.size() || t[at + 3] != ':') bad("not a date", t);
    d.minute = fixedDigits(t, at + 4, 2, t);
    // From the separator at 10 over "T08:30" to position 16, where seconds, a zone or the end may
    // follow.
    at += 6;
    if (at < t.size() && t[at] == ':') {
      d.second = fixedDigits(t, at + 1, 2, t);
      at += 3;
      if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
        std::size_t end = at + 1;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
        if (end == at + 1) bad("not a date", t);
        // Takes at most three digits and pads on the right: ".25" becomes "250", thus 250 ms,
        // while ".123456" is cut to 123 without rounding.
        std::string frac(t.substr(at + 1, std::min<std::size_t>(3, end - at - 1)));
        frac.resize(3, '0');
        d.millis = std::stoi(frac);
        at = end;
      }
    }
    if (d.hour > 23 || d.minute > 59 || d.second > 59) bad("not a date", t);
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
      ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
      // The offset digits are only checked for form and then dropped. Its minutes may be missing
      // or come without a colon, as in "+08" and "+0800".
      fixedDigits(t, at + 1, 2, t);
      at += 3;
      if (at < t.size() && t[at] == ':') ++at;
      if (at < t.size()) {
        fixedDigits(t, at, 2, t);
        at += 2;
      }
    }
  }
  // Refuses leftovers such as "2027-01-01x", and a zone without a time, as in "2027-01-01Z".
  if (at != t.size()) bad("not a date", t);
  return d;
}

std::string DateStamp::dateText() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

VersionLimit VersionLimit::fromMap(const json::object& m) {
  VersionLimit l;
  l.v = SemVer::parse(text(m, "v"));
  l.t = DateStamp::parse(text(m, "t"));
  l.a = truth(m, "a");
  return l;
}

// The parsed value is a temporary that lives until fromMap returns, which suffices because the
// result copies what it needs.
VersionLimit VersionLimit::fromJson(std::string_view body) { return fromMap(object(body).get_object()); }

json::object VersionLimit::toMap() const { return {{"v", v.toString()}, {"t", t.dateText()}, {"a", a}}; }

std::string VersionLimit::toJson() const { return utils::toJson(toMap()); }

VersionInfo VersionInfo::fromMap(const json::object& m) {
  VersionInfo i;
  i.v = SemVer::parse(text(m, "v"));
  i.c = text(m, "c");
  i.u = text(m, "u");
  i.f = truth(m, "f");
  i.t = DateStamp::parse(text(m, "t"));
  return i;
}

VersionInfo VersionInfo::fromJson(std::string_view body) { return fromMap(object(body).get_object()); }

const std::string& siteUrl() {
  static const std::string s = TW_UI_SITE_URL;
  return s;
}

const std::string& downloadUrl() {
  static const std::string s = TW_UI_DOWNLOAD_URL;
  return s;
}

bool isWebAddress(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#' || rest[0] == ':') return false;
  // unsigned char keeps bytes from 0x80 up from turning negative and being refused as control
  // characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

const SemVer& appVersion() {
  static const SemVer v = SemVer::parse(kAppVersion);
  return v;
}

const DateStamp& buildDate() {
  static const DateStamp d = DateStamp::parse(utils::DeviceData::buildDate);
  return d;
}

const VersionInfo& VersionModel::info() const {
  if (!info_) throw std::logic_error("no version information yet");
  return *info_;
}

// An empty body leaves the information already held untouched.
bool VersionModel::accept(std::string_view body) {
  if (body.empty()) return false;
  VersionInfo i = VersionInfo::fromJson(body);
  // Only an address that begins with "http" is the server's own; everything
  // else is relative to the maker's site.
  if (!i.c.starts_with("http")) i.c = site_ + i.c;
  // Stored only after the whole answer has been parsed, so a bad answer raises and the earlier
  // information stays.
  info_ = std::move(i);
  return info_->update(appVersion(), buildDate());
}

async::Task<bool> VersionModel::check(services::Session& session) {
  std::string body = co_await session.versionBeta();
  co_return accept(body);
}

async::Task<std::string> VersionModel::getChangelog(services::Session& session) const {
  // A copy, so the address stays valid across the request even if a later accept replaces the held
  // information.
  std::string url = info().c;
  // Tested before the request, so no other kind of address reaches the session.
  if (!isWebAddress(url)) throw std::invalid_argument("the change log has no web address");
  services::HttpResponse r = co_await session.get(url, services::Headers{});
  if (r.status != 200) throw utils::TransportError("the change log answered " + std::to_string(r.status));
  // A body of exactly 524288 bytes still passes.
  if (r.body.size() > kChangelogCap) throw utils::TransportError("the change log is too long");
  co_return r.body;
}

std::optional<std::string> VersionModel::installUrl() const {
  if (!info_ || !isWebAddress(info_->u)) return std::nullopt;
  return info_->u;
}

async::Task<bool> versionBlocked(services::Session& session, const SemVer& app) {
  auto limit = co_await session.version();
  // No limit means not blocked; the test also guards the access to it.
  co_return limit && limit->blocks(app);
}

}  // namespace tw::ui::models
