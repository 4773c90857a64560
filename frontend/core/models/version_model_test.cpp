/*
 * Checks the version and date parsers with tables of good and bad texts, and the limit and update
 * decisions both directly and through a local HTTP server. The server's handlers capture a string
 * of the test by reference, so assigning to it changes the next answer without registering a new
 * route. The expected results rest on app version 1.2.0 and build date 2026-12-13 and have to move
 * with them.
 */
#include "frontend/core/models/version_model.h"

#include <gtest/gtest.h>

#include "frontend/core/services/session.h"
#include "frontend/core/testing/testing.h"

namespace tw::ui::models {
namespace {

using testing::await;
using testing::FakeHttpServer;

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  // The chain of the Semantic Versioning document, then numeric fields.
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",        "1.2.0",         "1.9.0",            "1.10.0",
                             "2.0.0-0",      "2.0.0"};
  // Compares each entry with all later ones, not only with its neighbour, so an ordering that is
  // not transitive would show up too.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
      EXPECT_LT(SemVer::parse(ascending[i]), SemVer::parse(ascending[j])) << ascending[i] << " < " << ascending[j];
    }
  }
  EXPECT_EQ(SemVer::parse("1.2.0+77"), SemVer::parse("1.2.0+build.1"));  // build data has no rank
  EXPECT_EQ(SemVer::parse("1.2.0-rc.1+x").toString(), "1.2.0-rc.1+x");
}

TEST(SemVer, MalformedVersionsAreRefused) {
  // Most entries break one rule each: "1.2.3-" and "1.2.3+" leave an empty identifier, "1..3" an
  // empty number, and the accented letter lies outside the ASCII set allowed in identifiers.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "1.2.x", "1..3", "1.2.3-", "1.2.3-a..b", "1.2.3+",
                          "1.2.3-é", " 1.2.3", "-1.2.3"}) {
    EXPECT_THROW(SemVer::parse(bad), std::invalid_argument) << bad;
  }
}

TEST(DateStamp, DatesAndDateTimesParseAndBadOnesFail) {
  // Fields left out of want stay 0, so a date without a time is expected to equal midnight of that
  // day.
  struct Case {
    const char* text;
    DateStamp want;
  } good[] = {
      {"2027-01-01", {2027, 1, 1}},
      {"2026-12-13 08:30", {2026, 12, 13, 8, 30}},
      {"2026-12-13T08:30:15.25Z", {2026, 12, 13, 8, 30, 15, 250}},
      {"2024-02-29T23:59:59+08:00", {2024, 2, 29, 23, 59, 59}},
  };
  // The case with "+08:00" expects 23:59:59 unchanged, which pins down that the offset is not
  // applied.
  for (const auto& c : good) EXPECT_EQ(DateStamp::parse(c.text), c.want) << c.text;
  // 2027 is no leap year, so its February 29 must fail, whereas that of 2024 is among the good
  // cases. "2027-01-01T10" fails because an hour needs its minutes.
  for (const char* bad : {"", "2027-1-1", "2027/01/01", "2027-13-01", "2027-02-29", "2027-04-31", "2027-01-00",
                          "2027-01-01T25:00", "2027-01-01T10", "2027-01-01x", "tomorrow"}) {
    EXPECT_THROW(DateStamp::parse(bad), std::invalid_argument) << bad;
  }
  EXPECT_LT(DateStamp::parse("2026-12-13"), DateStamp::parse("2026-12-13T00:00:01"));
}

TEST(VersionLimit, TheLimitBlocksOnlyWhenActiveAndAboveTheApp) {
  FakeHttpServer srv;
  std::string body;
  srv.handle("/v1/cfg/version", [&](const FakeHttpServer::Request&) {
    // An empty body is sent with status 400, which stands for "nothing published". The last case
    // expects this to block nothing instead of raising.
    return FakeHttpServer::Reply{body.empty() ? 400 : 200, body};
  });
  services::Session s([&] { return srv.url(); });
  // Measured against app version 1.2.0: a limit of 1.2.0 does not block it, 1.2.0-rc.1 ranks below
  // it, and 1.2.1-rc.1 ranks above it and blocks although it is a pre-release.
  struct Case {
    std::string body;
    bool blocked;
  } cases[] = {
      {R"({"v":"1.3.0","t":"2027-01-01","a":true})", true},
      {R"({"v":"1.3.0","t":"2027-01-01","a":false})", false},
      {R"({"v":"1.2.0","t":"2027-01-01","a":true})", false},
      {R"({"v":"1.2.0-rc.1","t":"2027-01-01","a":true})", false},
      {R"({"v":"1.2.1-rc.1","t":"2027-01-01T00:00:00Z","a":true})", true},
      {"", false},  // nothing published
  };
  for (const auto& c : cases) {
    body = c.body;
    EXPECT_EQ(await(versionBlocked(s)), c.blocked) << c.body;
  }
  // Covers each stage that can refuse: JSON that does not parse or is no object, a bad version, a
  // bad date, and "a" missing or of the wrong type.
  for (const char* bad : {"[1]", "\"1.3.0\"", "{", R"({"v":"1.3","t":"2027-01-01","a":true})",
                          R"({"v":"1.3.0","t":"someday","a":true})", R"({"v":"1.3.0","t":"2027-01-01"})",
                          R"({"v":"1.3.0","t":"2027-01-01","a":"yes"})"}) {
    body = bad;
    EXPECT_ANY_THROW(await(versionBlocked(s))) << bad;
  }
}

TEST(VersionLimit, MapFormWritesTheDateAsYearMonthDay) {
  auto l = VersionLimit::fromJson(R"({"v":"1.3.0-beta.2","t":"2027-01-05T08:00:00Z","a":true})");
  EXPECT_EQ(l.toJson(), R"({"v":"1.3.0-beta.2","t":"2027-01-05","a":true})");
  // Compares the maps and not the limits, because the map form drops the time of day: 08:00 is
  // gone after the first toMap.
  EXPECT_EQ(VersionLimit::fromMap(l.toMap()).toMap(), l.toMap());
}

TEST(VersionModel, UpdateByDateOrVersionAndTheChangeLogAddress) {
  // Build date 2026-12-13, version 1.2.0.
  struct Case {
    std::string body;
    bool update;
    std::string changelog;
  } cases[] = {
      {R"({"v":"1.2.0","c":"cl/1.3.md","u":"https://dl.example/","f":false,"t":"2026-12-20"})", true,
       "https://site.example/cl/1.3.md"},
      {R"({"v":"1.1.0","c":"https://cdn.example/cl.md","u":"","f":false,"t":"2026-12-01"})", false,
       "https://cdn.example/cl.md"},
      {R"({"v":"1.3.0","c":"http://cdn.example/cl.md","u":"","f":true,"t":"2026-12-01"})", true,
       "http://cdn.example/cl.md"},
      {R"({"v":"1.2.0","c":"","u":"","f":false,"t":"2026-12-13"})", false, "https://site.example/"},
  };
  for (const auto& c : cases) {
    VersionModel m("https://site.example/");
    EXPECT_EQ(m.accept(c.body), c.update) << c.body;
    EXPECT_EQ(m.changelog(), c.changelog);
  }
  // A fresh model, because the ones in the loop already hold an answer and info would not raise.
  VersionModel m("https://site.example/");
  EXPECT_THROW(m.info(), std::logic_error);  // nothing held before a check
  EXPECT_FALSE(m.accept(""));
  EXPECT_ANY_THROW(m.accept("[]"));
  EXPECT_ANY_THROW(m.accept(R"({"v":"1.3.0","c":"","u":"","f":false,"t":"2026-02-30"})"));
  // Here "c" is a number, which must raise and not be converted to text.
  EXPECT_ANY_THROW(m.accept(R"({"v":"1.3.0","c":1,"u":"","f":false,"t":"2026-12-30"})"));
}

TEST(VersionModel, CheckReadsTheBetaRouteAndTheChangeLogIsFetchedOnlyFromWebAddresses) {
  FakeHttpServer srv;
  std::string beta;
  srv.handle("/v1/cfg/version.beta", [&](const FakeHttpServer::Request&) {
    return FakeHttpServer::Reply{beta.empty() ? 400 : 200, beta};
  });
  srv.handle("/cl/1.3.md", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{200, "# 1.3\n- 新"}; });
  srv.handle("/big.md", [](const FakeHttpServer::Request&) {
    // One byte above the cap, the smallest length that must be refused.
    return FakeHttpServer::Reply{200, std::string(kChangelogCap + 1, 'x')};
  });
  services::Session s([&] { return srv.url(); });

  VersionModel none(srv.url() + "/");
  // beta is still empty, so the server answers 400 and check must report no update without
  // raising.
  EXPECT_FALSE(await(none.check(s)));

  // The date is older than the build, so the offer rests on the version alone. The relative "c"
  // has to be joined to the server's own address for the fetch below to succeed.
  beta = R"j({"v":"1.3.0","c":"cl/1.3.md","u":"javascript:alert(1)","f":true,"t":"2026-12-01"})j";
  VersionModel m(srv.url() + "/");
  EXPECT_TRUE(await(m.check(s)));
  EXPECT_TRUE(m.force());
  EXPECT_EQ(await(m.getChangelog(s)), "# 1.3\n- 新");
  EXPECT_EQ(m.installUrl(), std::nullopt);  // not a web address: the button does nothing

  // fetched tells the two kinds of refusal apart: the answer was unusable, or the address was
  // turned down before any request.
  struct Case {
    std::string c;
    bool fetched;
  } refused[] = {
      {srv.url() + "/missing.md", true},  // 404
      {srv.url() + "/big.md", true},      // beyond the cap
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/cl.md", false},
  };
  for (const auto& c : refused) {
    VersionModel r;
    r.accept(R"({"v":"1.3.0","c":")" + c.c + R"(","u":"https://dl.example/x","f":false,"t":"2026-12-01"})");
    // Counted before the call, so a growing list proves that a request reached the server.
    auto before = srv.requests.size();
    EXPECT_ANY_THROW(await(r.getChangelog(s))) << c.c;
    EXPECT_EQ(srv.requests.size() > before, c.fetched) << c.c;
    // The install address does not depend on the change log and stays available after a failed
    // fetch.
    EXPECT_EQ(r.installUrl(), "https://dl.example/x");
  }
}

TEST(VersionModel, OnlyAbsoluteHttpAddressesAreWebAddresses) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {
      {"https://example.com/a?b=1", true}, {"http://127.0.0.1:8/x", true}, {"HTTPS://example.com", false},
      {"https://", false},                 {"https:///etc", false},        {"file:///etc/passwd", false},
      {"mailto:a@b.c", false},             {"cl/1.3.md", false},           {"javascript:alert(1)", false},
      {"https://a b", false},              {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
}

}  // namespace
}  // namespace tw::ui::models
