/*
 * Checks the draw rules from plain text handling up to the models that talk to the service. The
 * first tests feed fixed JSON and texts to parsers and formatters; the later ones give a model a
 * FakeCaller, drive its tasks with testing::await or runUntil, and then look at both the model's
 * state and the recorded calls. The call counts matter as much as the values, since they show when
 * a model must not send a request. Many tables run against one shared object, so their rows depend
 * on the order in which they stand.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "frontend/core/models/draws/code_form.h"
#include "frontend/core/models/draws/models.h"
#include "frontend/core/models/draws/paging.h"
#include "frontend/core/models/draws/query_editor.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::draws {
namespace {

using query::QueryItem;
using testing::FakeCaller;
using utils::ID;

json::object obj(std::string_view text) { return utils::parseJson(text).as_object(); }

// One item carries values for all the kinds at once and only "by" changes, so a parameter leaking
// from another kind would show up in the text. The comparison is exact, including the order of
// limit and offset, which differs between the kinds: 0 and 6 put limit first.
TEST(HistoryQueryUrl, KindsInTheirOrder) {
  QueryItem q = QueryItem::fromMap(obj(
      R"({"limit":30,"offset":60,"issue":{"n":2024100,"x":2024120},"year":2024,"issue_same":99,"issue_wei":[3,1],
          "date":{"n":"2024-01-01T08:30:00.000","x":"2024-01-31T00:00:00.000"},"month":[8,2],"day":[27],
          "same_month":8,"same_day":27,"week":{"w":[true,false,true,false,false,false,true]}})"));
  // The week flags at positions 0, 2 and 6 print as 1, 3 and 7, and an unset day leaves its place
  // empty: "1,,3,,,,7". The kinds 11 and -1 lie outside the known range and give an empty text.
  const struct {
    int by;
    const char* url;
  } cases[] = {
      {0, "by=0&limit=30&offset=60"},
      {1, "by=1&issue_min=2024100&issue_max=2024120&offset=60&limit=30"},
      {2, "by=2&date_min=2024-01-01&date_max=2024-01-31&offset=60&limit=30"},
      {3, "by=3&week=1,,3,,,,7&offset=60&limit=30"},
      {4, "by=4&year=2024&offset=60&limit=30"},
      {5, "by=5&issue_same=99&offset=60&limit=30"},
      {6, "by=6&issue_wei=3,1&limit=30&offset=60"},
      {7, "by=7&month=8,2&offset=60&limit=30"},
      {8, "by=8&day=27&offset=60&limit=30"},
      {9, "by=9&same_month=8&same_day=27&offset=60&limit=30"},
      {10, "by=10&year=2024&month=8,2&offset=60&limit=30"},
      {11, ""},
      {-1, ""},
  };
  for (const auto& c : cases) {
    q.by = c.by;
    EXPECT_EQ(q.queryString(), c.url) << c.by;
  }
  q.by = 1;
  // The comparison query of an issue range asks for 100000000 rows, yet the item's own limit must
  // still be 30 afterwards. Kind 0 keeps its limit, because there the count is the query itself.
  EXPECT_EQ(q.generateHistoryComparisonQuery(), "by=1&issue_min=2024100&issue_max=2024120&offset=60&limit=100000000");
  EXPECT_EQ(q.limit, 30);
  q.by = 0;
  EXPECT_EQ(q.generateHistoryComparisonQuery(), "by=0&limit=30&offset=60");
  q.by = 3;
  q.week = query::WeekRange::def();
  // With no weekday chosen the six commas between the seven places remain.
  EXPECT_EQ(q.queryString(), "by=3&week=,,,,,,&offset=60&limit=30");
}

// Covers what a row may leave out and what makes it unreadable. A missing date or code is filled
// with a default, while a missing or wrongly typed issue number, or a date that does not parse,
// must throw.
TEST(DrawRows, ReadDatesAndFailures) {
  auto bare = HisCode::fromMap(obj(R"({"i":2024001})"));
  // The row has no "d", so this is the text of the default date; the latest-draw row further down,
  // also without a date, shows the same one.
  EXPECT_EQ(drawDateText(bare.d), "01-01(周五)");
  EXPECT_EQ(bare.c, "");
  // 2024-03-17 was a Sunday, 2024-03-05 a Tuesday.
  auto sun = HisCode::fromMap(obj(R"({"i":2024030,"d":"2024-03-17T21:15:00","c":"01 02+03"})"));
  EXPECT_EQ(drawDateText(sun.d), "03-17(周日)");
  EXPECT_EQ(issueTileDate(sun.d), "03-17 周日");
  EXPECT_EQ(drawDateText(query::LocalDateTime{2024, 3, 5}), "03-05(周二)");
  // A zoned text is held in UTC whatever the process zone: 07:30 Beijing time
  // is the day before in UTC.
  auto zoned = HisCode::fromMap(obj(R"({"i":1,"d":"2024-03-18T07:30:00+08:00"})"));
  EXPECT_EQ(zoned.d.iso(), "2024-03-17T23:30:00.000");
  EXPECT_EQ(drawDateText(zoned.d), "03-17(周日)");
  EXPECT_EQ(utils::toJson(sun.toMap()), R"({"i":2024030,"d":"2024-03-17T21:15:00.000","c":"01 02+03"})");
  EXPECT_EQ(weekdayName(0), "-");

  // In turn: no issue number, an issue number given as text, and a date text that is no date. One
  // bad row fails the list as a whole instead of being skipped.
  for (const char* bad : {R"([{"d":"2024-01-01"}])", R"([{"i":"2024001"}])", R"([{"i":1,"d":"soon"}])"}) {
    EXPECT_ANY_THROW(hisCodes(utils::parseJson(bad))) << bad;
  }
  EXPECT_TRUE(hisCodes(nullptr).empty());

  // The outer "i" is the game, here 2 for IdSsq, and the "i" inside "v" is the issue. Without "v"
  // there is no draw to show, so the reply throws.
  auto last = LastCode::fromMap(obj(R"({"i":2,"v":{"i":2024030,"c":"01 02+03"}})"));
  auto info = last.toInfo();
  EXPECT_EQ(info.id, ID::IdSsq);
  EXPECT_EQ(info.date, "01-01(周五)");
  EXPECT_EQ(info.code, "01 02+03");
  EXPECT_ANY_THROW(lastCodes(utils::parseJson(R"([{"i":2}])")));
}

// The level list may arrive under "l" or "k", and either ends up in the field l. Sales and pool
// amounts that are absent read as -1, which keeps them apart from a real zero.
TEST(DrawDetails, LevelsSalesAndUnits) {
  auto d = CodeDetails::fromMap(obj(R"({"c":"1 2 3","i":5,"d":"2024-01-01T00:00:00","k":[{"c":1234,"b":12.5,"n":"一等奖"}]})"));
  ASSERT_EQ(d.l.size(), 1u);
  EXPECT_EQ(d.l[0].b, 12.5);
  EXPECT_EQ(d.s, -1);
  EXPECT_EQ(d.b, -1);
  // Units shorten to two rounded decimals: 1234 / 1000 = 1.234 gives "1.23 千", and 398765432 /
  // 100000000 = 3.98765 gives "3.99 亿". A number as small as 56 stays bare.
  EXPECT_EQ(unitText(1234), "1.23 千");
  EXPECT_EQ(exactCount(1234), "1,234");
  EXPECT_EQ(unitText(56), "56");
  EXPECT_EQ(exactPrize(12.5), "12.50");
  EXPECT_EQ(exactPrize(5000000), "5,000,000.00");
  EXPECT_EQ(unitText(398765432), "3.99 亿");
  auto l = CodeDetails::fromMap(obj(R"({"c":"x","i":5,"d":"2024-01-01","l":[{"c":1,"b":5,"n":"a"}],"k":[],"s":10,"b":7})"));
  EXPECT_EQ(l.l.size(), 1u);
  EXPECT_EQ(l.s, 10);
  EXPECT_TRUE(CodeDetails::fromMap(obj(R"({"c":"x","i":5,"d":"2024-01-01"})")).l.empty());
  // Unlike a history row, the details must carry a code: leaving out "c" throws.
  EXPECT_ANY_THROW(CodeDetails::fromMap(obj(R"({"i":5,"d":"2024-01-01"})")));

  std::vector<LevelElement> kl8;
  // The names mix plays 1 and 10 and a foreign "y" prefix. Play 10 takes x10z10, x10z5 and x10z0
  // in that order, so index 1 is x10z5; play 1 takes only x1z1 and x1z0.
  for (const char* n : {"x10z10", "x1z1", "x10z5", "x1z0", "y10z1", "x10z0"}) kl8.push_back({1, 2, n});
  auto ten = kenoLevels(kl8, 10);
  ASSERT_EQ(ten.size(), 3u);
  EXPECT_EQ(ten[1].n, "x10z5");
  EXPECT_EQ(kenoLevelName("x10z5", 10), "中5");
  EXPECT_EQ(kenoLevels(kl8, 1).size(), 2u);
  EXPECT_TRUE(kenoLevels(kl8, 4).empty());

  auto dc = DcResultStats::fromMap(obj(R"({"issue":{"i":26001,"d":"2026-01-02T00:00:00"},"result":{"opened":0,"win":0,"draw":0,"loss":0}})"));
  EXPECT_EQ(dc.issue.i, 26001);
  EXPECT_EQ(dc.toJson(), R"({"issue":{"i":26001,"d":"2026-01-02T00:00:00.000"},"result":{"opened":0,"win":0,"draw":0,"loss":0}})");
  // The counts are required together: a result with "opened" alone throws.
  EXPECT_ANY_THROW(DcResultStats::fromMap(obj(R"({"issue":{"i":1,"d":"2026-01-02"},"result":{"opened":0}})")));
}

// Runs the display rules at their edges: the leading and surplus "+", the short code, and the
// widths where a layout changes.
TEST(DrawDisplay, FormsAndZones) {
  auto ssq = Code::fromString("01 02 03 04 05 06+07");
  EXPECT_EQ(ssq.first, (std::vector<std::string>{"01", "02", "03", "04", "05", "06"}));
  EXPECT_EQ(ssq.second, (std::vector<std::string>{"07"}));
  EXPECT_EQ(Code::fromString("123").first, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Code::fromString("+12").first, (std::vector<std::string>{"+", "1", "2"}));
  auto three = Code::fromString("01 02+03+04");
  EXPECT_TRUE(three.first.empty() && three.second.empty());

  // The last column is the expected test text, with null for none. "123+456+789" keeps group 1
  // from its first part though it has no test numbers, and the codes with fewer than three digits
  // fall into group 0.
  const struct {
    const char* text;
    int group;
    const char* test;
  } d3[] = {{"334+567", 0, "567"}, {"333", 2, nullptr}, {"123+456+789", 1, nullptr}, {"343", 0, nullptr},
            {"12", 0, nullptr},    {"", 0, nullptr}};
  for (const auto& c : d3) {
    auto t = splitThreeD(c.text);
    EXPECT_EQ(patternGroup(t.code), c.group) << c.text;
    EXPECT_EQ(t.test.has_value(), c.test != nullptr) << c.text;
    if (c.test) {
      EXPECT_EQ(*t.test, c.test);
    }
  }
  EXPECT_EQ(displayForm(ID::Id3d), DisplayForm::ThreeD);
  EXPECT_EQ(displayForm(ID::IdP3), DisplayForm::P3);
  EXPECT_EQ(displayForm(ID::IdRx9), DisplayForm::ResultBoxes);
  EXPECT_EQ(displayForm(ID::IdKl8), DisplayForm::Balls);
  EXPECT_EQ(resultBoxColorGame(ID::IdZc14), ID::IdZc);

  auto narrow = kenoLayout(700, 1280);
  EXPECT_TRUE(narrow.twoRows);
  EXPECT_EQ(narrow.ball, 36);  // (700 - 55) / 10 = 64.5, at most 36
  EXPECT_EQ(kenoLayout(400, 1280).ball, 34.5);
  auto wide = kenoLayout(900, 1280);
  EXPECT_FALSE(wide.twoRows);
  EXPECT_EQ(wide.ball, 31);
  // The two limits differ in kind: 600 itself already counts as wide, while a chevron needs more
  // than 240. No width shows a chevron when the arrow is switched off.
  EXPECT_TRUE(panelWide(600));
  EXPECT_FALSE(panelWide(599));
  EXPECT_FALSE(panelChevron(240, true));
  EXPECT_TRUE(panelChevron(241, true));
  EXPECT_FALSE(panelChevron(241, false));
}

// Counts and records what an editor passes to its callbacks. The callbacks hold a pointer to the
// probe, so the probe must outlive the editor and stay where it is.
struct EditorProbe {
  int reported = 0;
  std::vector<json::object> stored;
  std::vector<std::string> warnings;
  int pops = 0;
  // A null query leaves the editor with one of its own, read through q(); a given query is edited
  // in place. The one flag sets both of the editor's switches together: true for button mode,
  // false for live mode.
  QueryEditor make(QueryItem* given, bool button) {
    return QueryEditor(
        given, button, button, [this](QueryItem&) { ++reported; }, [this](const json::object& m) { stored.push_back(m); },
        [this](const std::string&, const std::string& t) { warnings.push_back(t); }, [this] { ++pops; });
  }
};

TEST(QueryEditorRules, ClampsWarningsAndModes) {
  EditorProbe p;
  auto e = p.make(nullptr, true);
  const struct {
    const char* typed;
    // The rows build on each other. 5 rises to 9, 20000 drops to 9999, and "12.5" is cut to 12;
    // "abc" and the empty text are no numbers and leave that 12 standing.
    std::int64_t limit;
  } counts[] = {{"5", 9}, {"20000", 9999}, {"12.5", 12}, {"abc", 12}, {"", 12}};
  for (const auto& c : counts) {
    e.countTyped(c.typed);
    EXPECT_EQ(e.q().limit, c.limit) << c.typed;
  }
  e.sameIssueTyped("0");
  // The issue number within a year is held to 1 through 365, so 0 becomes 1 and 400 becomes 365.
  EXPECT_EQ(e.q().issue_same, 1);
  e.sameIssueTyped("400");
  EXPECT_EQ(e.q().issue_same, 365);
  e.q().month.clear();
  e.monthToggled(3);
  e.monthToggled(1);
  // Months stay in the order they were toggled and are not sorted; the query text prints them in
  // that same order.
  EXPECT_EQ(e.q().month, (std::vector<std::int64_t>{3, 1}));
  EXPECT_EQ(p.reported, 0);  // button mode reports only on a run

  e.q().day.clear();
  e.selectTab(8);
  // Tab 8 with no day chosen cannot run. The message is both returned and sent to the warning
  // callback, and the query is neither stored nor reported.
  EXPECT_EQ(e.run(), "同天 至少选择一项！");
  EXPECT_EQ(p.warnings, (std::vector<std::string>{"同天 至少选择一项！"}));
  EXPECT_TRUE(p.stored.empty());
  EXPECT_EQ(p.reported, 0);

  e.selectTab(0);
  // In button mode a count chip runs the query at once: one report, one stored map with the new
  // limit and one pop. The single pop also shows that the refused run above did not close the
  // page.
  e.countChip(60);
  EXPECT_EQ(p.reported, 1);
  ASSERT_EQ(p.stored.size(), 1u);
  EXPECT_EQ(p.stored[0].at("limit").as_int64(), 60);
  EXPECT_EQ(p.pops, 1);

  // The stored query comes back; one that does not read leaves a fresh one.
  e.loaded(json::value(json::object{{"by", 4}, {"year", 2023}}));
  EXPECT_EQ(e.tab(), 4);
  // The stored map has no limit, so the value is the default 100 and not the 60 chosen before.
  EXPECT_EQ(e.q().limit, 100);
  e.loaded(json::value(json::object{{"by", "x"}}));
  // The text in "by" does not read, and the year 2023 loaded just before is still there.
  EXPECT_EQ(e.q().year, 2023);
  EditorProbe fresh;
  auto f = fresh.make(nullptr, true);
  // With nothing stored yet the load gives null, which must leave a usable default query.
  f.loaded(nullptr);
  EXPECT_EQ(f.q().limit, 100);

  // Live mode: every change reported, nothing stored, no warning.
  EditorProbe lp;
  QueryItem given = QueryItem::origin();
  auto live = lp.make(&given, false);
  live.countChip(60);
  // The change is visible in the caller's own item, because live mode edits the given query
  // directly.
  EXPECT_EQ(given.limit, 60);
  EXPECT_EQ(lp.reported, 1);
  given.day.clear();
  live.selectTab(8);
  live.issuePicked(true, std::nullopt);  // a cancelled picker still reports
  // One report from the chip, one from the tab and one from the cancelled picker. The empty day
  // list on tab 8 brings no warning here, since nothing is run.
  EXPECT_EQ(lp.reported, 3);
  EXPECT_TRUE(lp.stored.empty());
  EXPECT_TRUE(lp.warnings.empty());
  EXPECT_EQ(queryMethods()[5].tabName, "同期查询");
}

// A fake service with n draws of game 2, newest first.
FakeCaller::Answer draws(int n, std::vector<int> failingOffsets = {}) {
  // The lambda copies n and the offsets because it is called long after this function has
  // returned. Its EXPECT-free body answers like a paged service: an offset at or past n gives an
  // empty array.
  return [n, failingOffsets](const std::string&, const json::value& params) -> json::value {
    const auto& q = params.at("q").as_object();
    const auto offset = q.at("offset").as_int64();
    const auto limit = q.at("limit").as_int64();
    for (int f : failingOffsets) {
      if (f == offset) throw jsonrpc2::RpcError(-32000, "boom");
    }
    json::array rows;
    for (auto k = offset; k < n && k < offset + limit; ++k) {
      // Numbers fall as k rises: with n = 45 the first row is 2024045 and the row at k = 44 is
      // 2024001. Tests can thus tell from an issue number which offset a row came from.
      rows.push_back(json::object{{"i", 2024000 + n - k}, {"d", "2024-01-01T21:15:00"}, {"c", "01 02+03"}});
    }
    return rows;
  };
}

// Walks 45 draws in pages of 30. The second page brings only 15 rows, but the list stays ongoing;
// it takes the empty answer at offset 60 to complete it.
TEST(HistoryPaging, PagesOffsetsAndEnds) {
  FakeCaller caller(draws(45));
  std::vector<std::string> errors;
  CodeHisModel model(ID::IdSsq, [&](const std::string& e) { errors.push_back(e); }, caller);
  PagedList<HisCode> list([&](int key) { return model.fetch(key); });
  list.restart();
  ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
  EXPECT_EQ(list.items().size(), 30u);
  // Showing row 20 of 30 asks for nothing, while row 27 is close enough to the end to fetch the
  // next page.
  list.shown(20);  // not near the end yet
  EXPECT_EQ(caller.calls.size(), 1u);
  list.shown(27);
  ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
  EXPECT_EQ(list.items().size(), 45u);
  EXPECT_EQ(list.status(), PagingStatus::ongoing);
  list.shown(44);
  ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
  EXPECT_EQ(list.status(), PagingStatus::completed);
  // Once the list is complete, showing its last row again must not send a fourth request.
  list.shown(44);
  ASSERT_EQ(caller.calls.size(), 3u);
  const struct {
    std::size_t call;
    std::int64_t offset;
  } offs[] = {{0, 0}, {1, 30}, {2, 60}};
  // The offset moves by the page size, not by the rows received: the third request asks at 60
  // although only 45 rows are held.
  for (const auto& o : offs) {
    const auto& q = caller.calls[o.call].params.at("q").as_object();
    EXPECT_EQ(q.at("offset").as_int64(), o.offset);
    EXPECT_EQ(q.at("limit").as_int64(), 30);
    EXPECT_EQ(caller.calls[o.call].params.at("id").as_int64(), 2);
  }
  EXPECT_EQ(list.items()[0].i, 2024045);
  EXPECT_EQ(list.items()[44].i, 2024001);
  EXPECT_TRUE(errors.empty());

  // The first item starts open and a later one closed, and closing the first is remembered.
  EXPECT_TRUE(model.getExpanded(0));
  EXPECT_FALSE(model.getExpanded(5));
  model.onExpansionItemChanged(0, false);
  EXPECT_FALSE(model.getExpanded(0));
}

// Separates two ways a page can fail. An error answer from the service ends the list with a
// message, while a page that arrives but does not read leaves the list in an error state that can
// be retried.
TEST(HistoryPaging, ErrorsEndTheListBadRowsFail) {
  {
    // Offset 30 throws, so the first page loads and the second fails. The 30 rows stay, the
    // message is reported once, and showing the last row again sends no third request.
    FakeCaller caller(draws(100, {30}));
    std::vector<std::string> errors;
    CodeHisModel model(ID::IdSsq, [&](const std::string& e) { errors.push_back(e); }, caller);
    PagedList<HisCode> list([&](int key) { return model.fetch(key); });
    list.restart();
    list.shown(29);
    ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
    EXPECT_EQ(list.items().size(), 30u);
    EXPECT_EQ(list.status(), PagingStatus::completed);
    EXPECT_EQ(errors, (std::vector<std::string>{"查询结果为空!"}));
    list.shown(29);
    EXPECT_EQ(caller.calls.size(), 2u);
  }
  {
    // Page 2 first comes back with a row that does not read, then reads.
    bool broken = true;
    const auto good = draws(100);
    FakeCaller caller([&](const std::string& m, const json::value& p) -> json::value {
      if (p.at("q").at("offset").as_int64() == 30 && broken) {
        // Cleared before the bad row is returned, so the retry of the same offset gets the good
        // answer.
        broken = false;
        return utils::parseJson(R"([{"i":"bad"}])");
      }
      return good(m, p);
    });
    CodeHisModel model(ID::IdSsq, {}, caller);
    PagedList<HisCode> list([&](int key) { return model.fetch(key); });
    list.restart();
    list.shown(29);
    ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
    EXPECT_EQ(list.status(), PagingStatus::subsequentPageError);
    EXPECT_EQ(list.items().size(), 30u);
    // The model must leave its busy state on this path too, not only after a page that reads.
    EXPECT_FALSE(model.busy());
    list.retry();
    ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
    EXPECT_EQ(list.items().size(), 60u);
    // The retry asks at offset 30 again: 2024000 + 100 - 30 = 2024070, directly after the first
    // page, with no row lost or repeated.
    EXPECT_EQ(list.items()[30].i, 2024070);
  }
  {
    // A date range is one page: the service would answer it whole again.
    FakeCaller caller(draws(10));
    CodeHisModel model(ID::IdSsq, {}, caller);
    // Set before restart(), which sends the first request. The ten rows end the list without the
    // extra empty page that the issue-count query needs.
    model.query().by = 2;
    PagedList<HisCode> list([&](int key) { return model.fetch(key); });
    list.restart();
    list.shown(9);
    ASSERT_TRUE(testing::runUntil([&] { return !list.loading(); }));
    EXPECT_EQ(list.status(), PagingStatus::completed);
    EXPECT_EQ(caller.calls.size(), 1u);
  }
}

TEST(LatestDraws, TodayBadgeAndFailures) {
  FakeCaller caller([](const std::string& m, const json::value& p) -> json::value {
    EXPECT_EQ(m, "fc.last");
    // The empty id asks for the followed games, and "of" 0 means no draws back.
    EXPECT_EQ(utils::toJson(p), R"({"id":"","of":0})");
    return utils::parseJson(R"([{"i":1,"v":{"i":2024100,"d":"2024-04-16T21:15:00","c":"334"}}])");
  });
  CodeListModel model(caller);
  testing::await(model.refresh());
  ASSERT_TRUE(model.list().has_value());
  EXPECT_EQ(model.list()->at(0).toInfo().date, "04-16(周二)");
  EXPECT_FALSE(model.busy());

  FakeCaller bad([](const std::string&, const json::value&) -> json::value {
    // The row lacks "v" and does not read. The model turns that into its error state with a fixed
    // text for the user, so refresh() itself does not throw.
    return utils::parseJson(R"([{"i":1}])");
  });
  CodeListModel broken(bad);
  testing::await(broken.refresh());
  EXPECT_TRUE(broken.hasError());
  EXPECT_EQ(broken.error(), "数据获取失败,\n请稍后再重试!");

  EXPECT_EQ(toLocal("2024-04-16T21:15:00").hour, 21);
  // 13:15 UTC is 21:15 in Shanghai: the draw day follows the process zone.
  const auto local = toLocal("2024-04-16T13:15:00Z");
  // The expected time is worked out through the C library, so the test holds in whatever zone it
  // runs. tm_year counts from 1900 and tm_mon from 0, which makes 124 and 3 April 2024.
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 3;
  tm.tm_mday = 16;
  tm.tm_hour = 13;
  tm.tm_min = 15;
  const std::time_t at = timegm(&tm);
  std::tm expect{};
  localtime_r(&at, &expect);
  EXPECT_EQ(local.hour, expect.tm_hour);
  EXPECT_EQ(local.day, expect.tm_mday);
}

// The badge compares calendar days, not hours. At 22:00 the 21:15 draw of the same day is already
// past and still gets its badge; the next evening's draw is 23 hours 15 minutes away and gets
// none.
TEST(LatestDraws, BadgeOnTheDrawWeekday) {
  testing::FakeHttpServer http;
  // The handler reads this by reference, so flipping it later makes the same server answer 500.
  bool up = true;
  http.handle("/v1/fc/status", [&](const testing::FakeHttpServer::Request&) {
    if (!up) return testing::FakeHttpServer::Reply{500, ""};
    return testing::FakeHttpServer::Reply{200, R"({"1":"2024-04-16T21:15:00","2":"2024-04-17T21:15:00"})"};
  });
  services::Session session([&] { return http.url(); });
  FakeCaller none([](const std::string&, const json::value&) -> json::value { return json::array(); });
  CodeListModel model(none, session);
  // Replaces the model's clock before init(), so that the badge does not depend on the day the
  // test is run.
  model.now = [] { return query::LocalDateTime{2024, 4, 16, 22}; };  // a Tuesday evening
  testing::await(model.init());
  EXPECT_EQ(model.tip(ID::Id3d), "今");
  EXPECT_FALSE(model.tip(ID::IdSsq).has_value());  // tomorrow, though within 24 hours
  // The status reply has no entry for this game, so there is no draw time to compare and no badge.
  EXPECT_FALSE(model.tip(ID::IdKl8).has_value());
  EXPECT_FALSE(model.busy());
  EXPECT_EQ(none.calls.size(), 1u);

  // A failed draw-time request ends in the error card, not an endless loader.
  up = false;
  CodeListModel failed(none, session);
  testing::await(failed.init());
  EXPECT_TRUE(failed.hasError());
  // Still the one call of the first model: when the draw times fail, init() stops without asking
  // for the latest draws.
  EXPECT_EQ(none.calls.size(), 1u);
}

// Each issue number picks one outcome: 1 is a service error, 2 a reply without a code, 3 a good
// reply. The loader has to end on the two failures as well, or the page would wait forever.
TEST(DrawDetails, ModelEndsItsLoaderOnEveryAnswer) {
  int calls = 0;
  FakeCaller caller([&](const std::string& m, const json::value& p) -> json::value {
    EXPECT_EQ(m, "lot.query");
    ++calls;
    const auto issue = p.at("issue").as_int64();
    if (issue == 1) throw jsonrpc2::RpcError(-32000, "EOF");
    if (issue == 2) return utils::parseJson(R"({"i":2,"d":"2024-01-01"})");  // no "c"
    return utils::parseJson(R"({"c":"01 02+03","i":3,"d":"2024-01-01T21:15:00","s":398765432})");
  });
  CodeDetailsModel model(caller);
  testing::await(model.getCodeDetails(ID::IdSsq, 1));
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.details().has_value());
  testing::await(model.getCodeDetails(ID::IdSsq, 2));
  EXPECT_FALSE(model.busy());
  EXPECT_FALSE(model.details().has_value());
  testing::await(model.getCodeDetails(ID::IdSsq, 3));
  ASSERT_TRUE(model.details().has_value());
  EXPECT_EQ(model.details()->s, 398765432);
  EXPECT_EQ(model.details()->toInfo(ID::IdSsq).date, "01-01(周一)");
  // An error keeps what was shown.
  testing::await(model.getCodeDetails(ID::IdSsq, 1));
  EXPECT_TRUE(model.details().has_value());
  // Four loads, four requests: asking for issue 1 a second time goes to the service again.
  EXPECT_EQ(calls, 4);
}

// Follows one tile through a series of choices. Issue 0 stands for none chosen; row() is what the
// tile shows for a chosen issue, and when it is empty the latest-draw tile takes its place even if
// details are still held.
TEST(DrawTiles, ChosenIssueRowOrTheLatestDrawTile) {
  FakeCaller caller([](const std::string& m, const json::value& p) -> json::value {
    EXPECT_EQ(m, "lot.query");
    switch (p.at("issue").as_int64()) {
      case 2024010:
        return utils::parseJson(R"({"c":"01 02 03 04 05 06+07","i":2024010,"d":"2024-01-28T21:15:00"})");
      case 2024011:
        return utils::parseJson(R"({"c":"","i":2024011,"d":"2024-01-30T21:15:00"})");
      case 2024012:
        return utils::parseJson(R"({"i":2024012,"d":"2024-02-01"})");  // no "c": does not read
      default:
        throw jsonrpc2::RpcError(-32000, "EOF");
    }
  });
  CodeTileModel tile(caller);
  testing::await(tile.load(ID::IdSsq, 0));
  EXPECT_TRUE(caller.calls.empty());
  EXPECT_FALSE(tile.row());

  testing::await(tile.load(ID::IdSsq, 2024010));
  ASSERT_TRUE(tile.row());
  EXPECT_EQ(tile.row()->code, "01 02 03 04 05 06+07");
  EXPECT_EQ(tile.row()->date, "01-28(周日)");
  EXPECT_EQ(tile.row()->id, ID::IdSsq);
  // Set here and checked at the very end, since changing the issue must not fold the tile.
  tile.expanded = true;

  // Back to none chosen: no request, and the latest-draw tile shows.
  testing::await(tile.load(ID::IdSsq, 0));
  EXPECT_EQ(caller.calls.size(), 1u);
  EXPECT_FALSE(tile.row());
  EXPECT_TRUE(tile.details());

  // The order matters, as each row starts from the state the one before left. The details kept for
  // 2024012 are those of 2024011, whose code is empty, and the error for 2024999 then clears them.
  // That differs from the details model above, which keeps its details on an error.
  const struct {
    std::int64_t issue;
    bool details, row;
    const char* why;
  } cases[] = {
      {2024011, true, false, "an empty code text: the latest-draw tile"},
      {2024012, true, false, "a reply that does not read keeps the earlier details"},
      {2024999, false, false, "an issue not drawn yet clears them"},
      {2024010, true, true, "a drawn issue again"},
  };
  for (const auto& c : cases) {
    testing::await(tile.load(ID::IdSsq, c.issue));
    EXPECT_EQ(tile.details().has_value(), c.details) << c.why;
    EXPECT_EQ(tile.row().has_value(), c.row) << c.why;
  }
  EXPECT_TRUE(tile.expanded);
}

// Answers held until the test releases them, in any order.
class HeldCaller final : public services::RpcCaller {
 public:
  async::Task<json::value> sendRequest(std::string, json::value params) override {
    // The first use of an issue creates its entry. A std::map keeps its elements in place as
    // others are added, so the earlier Completer stays valid while further requests arrive. Two
    // requests for one issue would share an entry.
    auto& c = held[params.at("issue").as_int64()];
    return c.future();
  }
  std::map<std::int64_t, async::Completer<json::value>> held;
};

// Both loads are under way at once. The newer issue is answered first and the older one last, so a
// model that simply stored each answer on arrival would end up showing 2024010.
TEST(DrawTiles, AnAnswerForAnIssueNoLongerChosenIsDropped) {
  HeldCaller caller;
  CodeTileModel tile(caller);
  auto first = tile.load(ID::IdSsq, 2024010);
  auto second = tile.load(ID::IdSsq, 2024011);
  caller.held[2024011].complete(utils::parseJson(R"({"c":"01 02 03 04 05 06+07","i":2024011,"d":"2024-01-30"})"));
  caller.held[2024010].complete(utils::parseJson(R"({"c":"08 09 10 11 12 13+14","i":2024010,"d":"2024-01-28"})"));
  testing::await(std::move(first));
  testing::await(std::move(second));
  ASSERT_TRUE(tile.row());
  EXPECT_EQ(tile.row()->issue, 2024011);
  EXPECT_EQ(tile.row()->code, "01 02 03 04 05 06+07");
}

// Three rounds against the same two models: a good answer, then an empty list for the latest draw
// and an error for the counts, then errors for both. The values from the first round must survive
// the other two.
TEST(DrawTiles, LatestDrawAndSingleMatchCountsKeepTheirLastAnswer) {
  int answer = 0;
  FakeCaller caller([&](const std::string& m, const json::value& p) -> json::value {
    if (m == "fc.last") {
      // The game goes out as text, because the same field can also name several games.
      EXPECT_EQ(p.at("id"), "2");
      if (answer == 0) return utils::parseJson(R"([{"i":2,"v":{"i":2024020,"d":"2024-02-18T21:15:00","c":"01+02"}}])");
      if (answer == 1) return json::array();
      throw jsonrpc2::RpcError(-32000, "no draws");
    }
    EXPECT_EQ(m, "dc.last");
    if (answer == 0) {
      return utils::parseJson(
          R"({"issue":{"i":24021,"d":"2024-02-19T11:00:00+08:00"},"result":{"opened":12,"win":5,"draw":4,"loss":3}})");
    }
    throw jsonrpc2::RpcError(-32000, "no issue");
  });
  LastDrawModel last(ID::IdSsq, caller);
  DcStatsModel dc(caller);
  // The caller's lambda reads this counter by reference, so the loop variable itself chooses the
  // answer of each round.
  for (answer = 0; answer < 3; ++answer) {
    testing::await(last.update());
    testing::await(dc.update());
    ASSERT_TRUE(last.summary()) << answer;
    EXPECT_EQ(last.summary()->issue, 2024020);
    EXPECT_EQ(last.summary()->date, "02-18(周日)");
    ASSERT_TRUE(dc.stats()) << answer;
    EXPECT_EQ(dc.stats()->result.opened, 12);
  }
  // Two requests in each of three rounds: a kept answer does not stop the next update from asking.
  EXPECT_EQ(caller.calls.size(), 6u);
}

// The cards come out in the drawer's fixed order whatever the order of the followed games, and the
// pools that share a card do not repeat it.
TEST(DrawDisplay, ColourCardsOfTheFollowedGames) {
  const struct {
    std::vector<ID> followed;
    std::vector<ID> cards;
    const char* why;
  } cases[] = {
      {{ID::IdRx9}, {ID::IdZc}, "the any-9 pool alone: one 14-match card"},
      {{ID::IdZc14, ID::IdRx9}, {ID::IdZc}, "both pools: still one card"},
      {{ID::IdKl8, ID::IdSsq, ID::Id3d, ID::IdDc}, {ID::Id3d, ID::IdSsq, ID::IdKl8}, "the drawer's order; no card for "
                                                                                  "the single-match pools"},
      {{}, {}, "nothing followed"},
  };
  for (const auto& c : cases) EXPECT_EQ(colorCardGames(c.followed), c.cards) << c.why;
}

}  // namespace
}  // namespace tw::ui::draws
