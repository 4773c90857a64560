// Release checks: the lowest supported release (GET /v1/cfg/version) and the
// latest release (GET /v1/cfg/version.beta), compared with this front end's
// version and build date by semantic-version precedence.
#pragma once

#include <boost/json/object.hpp>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/core/models/base_model.h"

namespace tw::ui::services {
class Session;
}

namespace tw::ui::models {

// This front end's release.
inline constexpr std::string_view kAppVersion = "1.2.0";

struct SemVer {
  long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers
  std::string build;             // kept for the text form, no part of precedence

  // "1.2.3", "1.2.3-beta.2", "1.2.3+77"; raises std::invalid_argument otherwise.
  static SemVer parse(std::string_view text);
  std::string toString() const;
  std::strong_ordering operator<=>(const SemVer& o) const;
  bool operator==(const SemVer& o) const { return (*this <=> o) == 0; }
};

// A calendar date with an optional time of day, compared field by field; a
// zone suffix ("Z", "+08:00") is accepted and not applied.
struct DateStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;

  // "2027-01-01", "2027-01-01 08:30", "2027-01-01T08:30:15.250Z"; raises
  // std::invalid_argument on anything else or on a day the month lacks.
  static DateStamp parse(std::string_view text);
  std::string dateText() const;  // "yyyy-MM-dd"
  auto operator<=>(const DateStamp&) const = default;
};

struct VersionLimit {
  SemVer v;      // "v": the lowest supported release
  DateStamp t;   // "t": read, not used by the check
  bool a = false;  // "a": the limit is active

  // Missing keys, wrong types, a bad version or date raise.
  static VersionLimit fromJson(std::string_view text);
  static VersionLimit fromMap(const boost::json::object& m);
  boost::json::object toMap() const;
  std::string toJson() const;

  // Whether this limit blocks the release `app`.
  bool blocks(const SemVer& app) const { return a && app < v; }
};

struct VersionInfo {
  SemVer v;
  std::string c;  // change-log address
  std::string u;  // download or installation page
  bool f = false;
  DateStamp t;

  static VersionInfo fromMap(const boost::json::object& m);
  static VersionInfo fromJson(std::string_view text);

  // A newer release date alone is enough, even when "v" is not higher.
  bool update(const SemVer& app, const DateStamp& buildDate) const { return buildDate < t || app < v; }
};

// The build settings of the maker's addresses; empty when the build gives none.
const std::string& siteUrl();
const std::string& downloadUrl();

// True for absolute http and https addresses with a host: the only remote
// addresses the front end opens or fetches.
bool isWebAddress(std::string_view url);

// The largest change log read; a longer answer counts as unreadable.
inline constexpr std::size_t kChangelogCap = 512 * 1024;

// The front end's version and build date, parsed.
const SemVer& appVersion();
const DateStamp& buildDate();

class VersionModel : public BaseModel {
 public:
  explicit VersionModel(std::string site = siteUrl()) : site_(std::move(site)) {}

  // GET /v1/cfg/version.beta: false for an empty body; otherwise the answer
  // becomes the held information (a relative "c" gets the site in front)
  // and the result says whether to offer the update. Bad answers raise.
  async::Task<bool> check(services::Session& session);
  // Raises std::logic_error before check has stored information.
  const VersionInfo& info() const;
  const std::string& changelog() const { return info().c; }
  bool force() const { return info().f; }
  // The change log as text; raises when "c" is no web address, the request
  // fails, or the answer is not 200 or longer than the cap.
  async::Task<std::string> getChangelog(services::Session& session) const;
  // The "u" address when it is a web address, for the URL launcher.
  std::optional<std::string> installUrl() const;

  // The part of check after the request, for a body already received.
  bool accept(std::string_view body);

 private:
  std::string site_;
  std::optional<VersionInfo> info_;
};

// The version-limit check: the limit of GET /v1/cfg/version (none for an
// empty body) blocks `app`. Bad answers raise.
async::Task<bool> versionBlocked(services::Session& session, const SemVer& app = appVersion());

}  // namespace tw::ui::models
