// The sale-issue chooser on a fixed wall clock: which issue is current and
// selected, what is remembered in "user.<game>_issue" and box "001", and the
// failures that must leave the selection and the store alone.
#include <gtest/gtest.h>

#include <ctime>

#include "frontend/core/models/issue/issue_dropdown_model.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/jsonrpc2/rpc_result.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::issue {
namespace {

namespace json = boost::json;
using testing::FakeBoxStore;
using testing::FakeCaller;
using utils::ID;

// 2026-08-20 at hh:mm Beijing time, as seconds since 1970.
std::int64_t at(int day, int hh, int mm) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 7;
  t.tm_mday = day;
  t.tm_hour = hh;
  t.tm_min = mm;
  // timegm reads the fields as UTC, so eight hours come off: 14:00 in Beijing is 06:00Z. The
  // result does not depend on the time zone of the machine running the tests.
  return static_cast<std::int64_t>(timegm(&t)) - 8 * 3600;
}

json::value row(std::int64_t i, const char* d) { return json::object{{"i", i}, {"d", d}}; }

// Goes through the sale-list reader, so the fields are local to the machine while the epoch
// follows from the written offset.
Issue issueAt(std::int64_t i, const char* d) { return Issue::fromMap(row(i, d)); }

std::vector<std::int64_t> numbers(const std::vector<Issue>& l) {
  std::vector<std::int64_t> out;
  for (const auto& i : l) out.push_back(i.i);
  return out;
}

// Each case runs startSelection at 14:00 on the 20th, which puts the limit at 11:00. In the old
// list the 10:59 draw misses it by one minute, so there is no sale issue and the newest entry is
// selected. The lists are given ascending, as the function requires, and the shown numbers are
// expected in reverse, with an off-sale remembered issue last.
TEST(SaleStart, ThreeHourRuleAndRememberedIssue) {
  std::vector<Issue> day = {issueAt(2026101, "2026-08-20T12:30:00+08:00"), issueAt(2026102, "2026-08-20T16:00:00+08:00"),
                            issueAt(2026103, "2026-08-20T20:00:00+08:00")};
  std::vector<Issue> old = {issueAt(2026090, "2026-08-18T21:15:00+08:00"), issueAt(2026091, "2026-08-20T10:59:00+08:00")};
  struct Case {
    const char* why;
    std::vector<Issue> list;
    std::optional<Issue> remembered;
    std::optional<std::int64_t> sale, selection;
    std::vector<std::int64_t> shown;
  } cases[] = {
      {"12:30 is within three hours of 14:00", day, std::nullopt, 2026101, 2026101, {2026103, 2026102, 2026101}},
      {"all older than 11:00: nothing current, newest", old, std::nullopt, std::nullopt, 2026091, {2026091, 2026090}},
      {"remembered and listed", day, issueAt(2026103, "2026-08-20T20:00:00+08:00"), 2026101, 2026103,
       {2026103, 2026102, 2026101}},
      {"remembered off sale: appended", day, issueAt(2025150, "2025-12-30T21:15:00+08:00"), 2026101, 2025150,
       {2026103, 2026102, 2026101, 2025150}},
      {"empty list", {}, issueAt(2025150, "2025-12-30T21:15:00+08:00"), std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SaleStart s = startSelection(c.list, c.remembered, at(20, 14, 0));
    // Compares the numbers as optionals, so a missing issue must match a missing expectation
    // instead of being dereferenced.
    EXPECT_EQ(s.sale ? std::optional(s.sale->i) : std::nullopt, c.sale) << c.why;
    EXPECT_EQ(s.selection ? std::optional(s.selection->i) : std::nullopt, c.selection) << c.why;
    EXPECT_EQ(numbers(s.issues), c.shown) << c.why;
  }
}

// Answers the model's calls from memory and records what it reports back. The caller's handler and
// the callbacks set in open capture this, and the models keep a reference to caller, so a Service
// must stay in place and outlive the models it opens; the tests declare it before them.
struct Service {
  FakeBoxStore box;
  json::value sale = json::array{row(2026101, "2026-08-20T12:30:00+08:00"), row(2026102, "2026-08-20T16:00:00+08:00"),
                                 row(2026103, "2026-08-20T20:00:00+08:00")};
  bool saleFails = false;
  FakeCaller caller{[this](const std::string& method, const json::value& params) -> json::value {
    if (method == "box.get" || method == "box.put") return box.answer(method, params);
    if (method == "lot.query_issue") {
      if (saleFails) throw jsonrpc2::RpcError(-32000, "no history");
      return sale;
    }
    if (method == "lot.query") {
      // Two numbers are known: 2026102, which is also on the default sale list, and 2026001, which
      // is not. They cover both ways addIssue can succeed, and other numbers raise an error to
      // cover its failure.
      auto n = params.at("issue").as_int64();
      if (n == 2026102) return json::object{{"i", n}, {"d", "2026-08-20T16:00:00+08:00"}, {"c", "x"}};
      if (n == 2026001) return json::object{{"i", n}, {"d", "2026-01-01T21:15:00+08:00"}, {"c", "x"}};
      throw jsonrpc2::RpcError(-32000, "not found");
    }
    throw jsonrpc2::RpcError(-32601, "Method not found");
  }};
  std::vector<std::pair<ID, std::string>> settings;
  std::vector<std::optional<std::int64_t>> reports;

  std::unique_ptr<IssueDropdownModel> open(ID game = ID::IdSsq) {
    auto m = std::make_unique<IssueDropdownModel>(
        game, [this](ID g, const std::string& t) { settings.emplace_back(g, t); }, caller,
        [] { return at(20, 14, 0); });
    // Set before start runs, so that the selection made while opening is recorded too.
    m->onChanged = [this](const std::optional<Issue>& i) { reports.push_back(i ? std::optional(i->i) : std::nullopt); };
    testing::await(m->start());
    return m;
  }
  bool stored(const char* key) const { return box.values.count(key) > 0; }
};

// Opening the page selects the 12:30 draw and reports it once, but leaves the store and the
// settings empty. Only the later choice of a different issue reaches both.
TEST(IssueDropdownModel, FirstSelectionWritesNothingAChoiceWritesBoth) {
  Service s;
  auto m = s.open();
  EXPECT_EQ(m->key(), "2_issue");
  EXPECT_EQ(m->selected()->i, 2026101);
  EXPECT_EQ(m->startDate(), m->selected()->d.monthDayTime());
  EXPECT_EQ(s.reports, (std::vector<std::optional<std::int64_t>>{2026101}));
  EXPECT_FALSE(s.stored("user.2_issue"));
  EXPECT_TRUE(s.settings.empty());

  m->choose(m->issues()[0]);  // 2026103, newest first
  // The write is detached, so choose returns without waiting for it; the loop runs until the value
  // shows up in the box.
  testing::runUntil([&] { return s.stored("user.2_issue"); });
  EXPECT_EQ(s.box.values["user.2_issue"].at("i").as_int64(), 2026103);
  EXPECT_EQ(s.settings, (std::vector<std::pair<ID, std::string>>{{ID::IdSsq, "2026103"}}));

  EXPECT_TRUE(m->switchToCurrent());
  EXPECT_EQ(m->selected()->i, 2026101);
  EXPECT_EQ(s.settings.back().second, "2026101");

  // A second opening starts on the remembered issue, still without writing.
  auto again = s.open();
  EXPECT_EQ(again->selected()->i, 2026101);
}

TEST(IssueDropdownModel, AddedIssuesAndFailures) {
  Service s;
  auto m = s.open();
  std::size_t settingsBefore = s.settings.size();
  // The service knows this number and the list already holds it, so the listed entry is selected
  // and the size stays 3.
  EXPECT_TRUE(testing::await(m->addIssue(2026102)));
  EXPECT_EQ(m->selected()->i, 2026102);
  EXPECT_EQ(m->issues().size(), 3u) << "a listed issue is not added twice";

  EXPECT_TRUE(testing::await(m->addIssue(2026001)));
  EXPECT_EQ(m->issues().back().i, 2026001);
  // The details' time as received: the zoned text stays UTC.
  EXPECT_TRUE(m->selected()->d.utc);
  // 21:15 at +08:00 is 13:15 in UTC, and monthDayTime prints the fields without converting them.
  EXPECT_EQ(m->startDate(), "01-01 13:15");
  EXPECT_EQ(s.settings.size(), settingsBefore) << "adding never changes the game's current issue";

  // An unknown number makes the query fail, so addIssue returns false before touching the list or
  // the selection, and the dialog still starts at the last added issue.
  EXPECT_FALSE(testing::await(m->addIssue(1999001)));
  EXPECT_EQ(m->selected()->i, 2026001);
  EXPECT_EQ(m->dialogStart(), 2026001);
}

// Covers three openings: an unusable stored value with a working list, a saved issue with a
// failing list, and neither. The first falls back to the sale issue as if nothing had been stored.
TEST(IssueDropdownModel, BadStoreAndServiceErrors) {
  Service s;
  s.box.values["user.2_issue"] = json::array{1, 2};  // not a map: ignored
  auto m = s.open();
  EXPECT_EQ(m->selected()->i, 2026101);

  Service f;
  f.saleFails = true;
  f.box.values["user.2_issue"] = row(2025150, "2025-12-30T21:15:00+08:00");
  testing::LogCapture log;
  // The saved issue is read before the sale query, so it remains selected when that query fails.
  // The failure path refreshes the view without calling onChanged, hence no reports, and without a
  // sale issue switchToCurrent has nothing to select.
  auto e = f.open();
  EXPECT_TRUE(e->issues().empty());
  EXPECT_EQ(e->selected()->i, 2025150) << "the saved issue alone, without a report";
  EXPECT_TRUE(f.reports.empty());
  EXPECT_FALSE(e->switchToCurrent());
  EXPECT_TRUE(log.contains("lot.query_issue failed"));

  Service n;
  n.saleFails = true;
  // With nothing saved and no list there is no selection, so both getters use their fallbacks.
  auto none = n.open(ID::IdDc);
  EXPECT_EQ(none->startDate(), "-");
  EXPECT_EQ(none->dialogStart(), 260801) << "YYMM01 of the clock's day";
}

// Checks both directions of the month query: the parameters as sent, and the rows reduced to their
// issue numbers in the order received.
TEST(IssueDropdownModel, MonthIssuesQuery) {
  json::value sent;
  FakeCaller c([&](const std::string&, const json::value& p) -> json::value {
    sent = p;
    return json::array{row(26080, "2026-08-01T00:00:00+08:00"), row(26081, "2026-08-02T00:00:00+08:00")};
  });
  auto r = testing::await(queryMonthIssues(ID::IdDc, 2026, 8, c));
  EXPECT_EQ(*r, (std::vector<std::int64_t>{26080, 26081}));
  EXPECT_EQ(sent.at("id").as_int64(), 19);
  EXPECT_EQ(sent.at("q").at("by").as_int64(), 10);
  EXPECT_EQ(sent.at("q").at("year").as_int64(), 2026);
  EXPECT_EQ(utils::toJson(sent.at("q").at("month")), "[8]");
  // queryMonthIssues sets no limit itself; the 30 comes with the query item.
  EXPECT_EQ(sent.at("q").at("limit").as_int64(), 30);

  FakeCaller bad([](const std::string&, const json::value&) -> json::value { throw jsonrpc2::RpcError(-1, "x"); });
  // A service error must give no value at all, not an empty list, which would read as a month
  // without draws.
  EXPECT_FALSE(testing::await(queryMonthIssues(ID::IdDc, 2026, 8, bad)).has_value());
}

}  // namespace
}  // namespace tw::ui::issue
