// Component checks of the draw tiles and of the query editor's pickers, each
// in a real window on a private Xvfb, driven through the X server, with the
// service played by a fake caller.
#include <gtest/gtest.h>

#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/json.h"
#include "frontend/core/widgets/issue_forms.h"
#include "frontend/ui/draws/draw_tiles.h"
#include "frontend/ui/draws/query_content.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/overlay_host.h"
#include "tests/support/component.h"

namespace tw::ui::draws {
namespace {

using namespace std::chrono_literals;
using tw::testing::ComponentWindow;
using tw::testing::PumpUntil;
using ui::testing::FakeCaller;
using utils::ID;

// The pieces under test sit in body, inside the overlay host, so the dialogs they open can be
// counted through host. The theme is applied before anything is shown.
struct Rig {
  ComponentWindow w{760, 560};
  widgets::OverlayHost host;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 8};
  Rig() {
    painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
    host.setContent(body);
  }
  void show(Gtk::Widget& piece) {
    body.pack_start(piece, Gtk::PACK_SHRINK);
    w.show(host);
  }
};

// Every text of the labels below a widget, in order.
std::vector<std::string> texts(Gtk::Widget& root) {
  // Walks depth first and takes a parent before its children, so the result follows the packing
  // order. Visibility is not checked, so the text of a hidden label is listed too.
  std::vector<std::string> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w)) out.push_back(l->get_text());
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) walk(*child);
    }
  };
  walk(root);
  return out;
}

bool has(const std::vector<std::string>& all, const std::string& text) {
  return std::find(all.begin(), all.end(), text) != all.end();
}

// Counts the recorded calls by exact method name, which lets a test prove that a request was not
// sent as well as that it was.
int count(const FakeCaller& c, const std::string& method) {
  return static_cast<int>(std::count_if(c.calls.begin(), c.calls.end(), [&](const auto& k) { return k.method == method; }));
}

// Takes one tile from issue 0 to a drawn issue, then to one without a draw and back. The fake
// service answers lot.query for 2024010 alone and throws for other issues, which plays the issue
// not yet drawn.
TEST(DrawTile, NoIssueShowsTheLatestDrawAChosenIssueItsRow) {
  FakeCaller caller([](const std::string& m, const json::value& p) -> json::value {
    if (m == "fc.last") return utils::parseJson(R"([{"i":2,"v":{"i":2024030,"d":"2024-03-17T21:15:00","c":"01 02 03 04 05 06+07"}}])");
    EXPECT_EQ(m, "lot.query");
    if (p.at("issue") == 2024010) {
      return utils::parseJson(R"({"c":"08 09 10 11 12 13+14","i":2024010,"d":"2024-01-28T21:15:00",
                                  "l":[{"c":5,"b":6215046,"n":"一等奖"}],"s":381620108})");
    }
    throw jsonrpc2::RpcError(-32000, "EOF");
  });
  Rig r;
  std::vector<ID> taps;
  CodeTileWidget tile(nullptr, caller, 0, ID::IdSsq, [&](ID g) { taps.push_back(g); });
  r.show(tile);
  // The latest tile exists before its answer has come, so the wait covers its summary too; the
  // texts read below depend on it.
  ASSERT_TRUE(PumpUntil([&] { return tile.latest() != nullptr && tile.latest()->model().summary().has_value(); }));
  // With issue 0 the tile must get by on fc.last alone.
  EXPECT_EQ(count(caller, "lot.query"), 0);
  EXPECT_EQ(tile.row(), nullptr);
  const auto shown = texts(tile);
  EXPECT_TRUE(has(shown, "最新开奖"));
  EXPECT_TRUE(has(shown, "2024030期"));
  EXPECT_TRUE(has(shown, "03-17(周日)"));
  ASSERT_TRUE(r.w.click("tw-last-tile-IdSsq"));
  // The click travels through the X server, so the callback runs only once the main loop has been
  // pumped.
  EXPECT_TRUE(PumpUntil([&] { return taps.size() == 1; }));
  EXPECT_EQ(taps, std::vector<ID>{ID::IdSsq});
  ASSERT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "latest.png"));

  tile.set(2024010, ID::IdSsq);
  ASSERT_TRUE(PumpUntil([&] { return tile.row() != nullptr; }));
  EXPECT_EQ(tile.row()->issue(), 2024010);
  EXPECT_FALSE(tile.row()->expanded());
  ASSERT_TRUE(r.w.click("tw-his-head-2024010"));
  // Opening the row creates its details widget, whose own request has to be answered before
  // details() holds a value.
  ASSERT_TRUE(PumpUntil([&] { return tile.row()->details() && tile.row()->details()->model().details(); }));
  // The open flag is held by the tile's model and not just by the row, which is what lets it
  // survive the changes of issue below.
  EXPECT_TRUE(tile.model().expanded);
  r.w.settle();
  ASSERT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "row.png"));

  // Not drawn: the latest draw again; the open flag outlives the reload.
  tile.set(2024999, ID::IdSsq);
  ASSERT_TRUE(PumpUntil([&] { return tile.latest() != nullptr; }));
  tile.set(2024010, ID::IdSsq);
  ASSERT_TRUE(PumpUntil([&] { return tile.row() != nullptr; }));
  // No click came before this: the row starts open from the flag kept in the model.
  EXPECT_TRUE(tile.row()->expanded());
  // Setting the same issue again sends nothing.
  const int sent = count(caller, "lot.query");
  tile.set(2024010, ID::IdSsq);
  // A call that must not happen cannot be waited for, so a fixed 100 ms gives a wrong request time
  // to be recorded.
  tw::testing::Pump(100ms);
  EXPECT_EQ(count(caller, "lot.query"), sent);
}

// Uses two tiles of the same kind: the first gets an error and must show its title alone, the
// second gets an answer and must show the counts.
TEST(DrawTile, SingleMatchCountsAfterTheFirstAnswerAndTheIssueTile) {
  // The fake caller captures this by reference, so setting it later changes the service's answer
  // for the second tile.
  bool answer = false;
  FakeCaller caller([&](const std::string& m, const json::value&) -> json::value {
    EXPECT_EQ(m, "dc.last");
    if (!answer) throw jsonrpc2::RpcError(-32000, "no issue");
    return utils::parseJson(
        R"({"issue":{"i":24021,"d":"2024-02-19T11:00:00"},"result":{"opened":12,"win":5,"draw":4,"loss":3}})");
  });
  Rig r;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  auto* bare = Gtk::manage(new LastCodeDcTile(caller, {}));
  column.pack_start(*bare, Gtk::PACK_SHRINK);
  // Only the issue and the date are filled in, since IssueTile reads nothing else of the row.
  HisCode row;
  row.i = 2024030;
  row.d = query::LocalDateTime{2024, 3, 17, 21, 15};
  column.pack_start(*Gtk::manage(new IssueTile(row)), Gtk::PACK_SHRINK);
  r.show(column);
  ASSERT_TRUE(PumpUntil([&] { return count(caller, "dc.last") == 1; }));
  // The recorded call shows that the request went out; this pump leaves time for its failure to
  // reach the tile before the texts are read.
  tw::testing::Pump(50ms);
  // Before an answer: the title alone.
  auto before = texts(*bare);
  EXPECT_EQ(before, std::vector<std::string>{"最新开奖"});

  answer = true;
  auto* tile = Gtk::manage(new LastCodeDcTile(caller, {}));
  column.pack_start(*tile, Gtk::PACK_SHRINK);
  ASSERT_TRUE(PumpUntil([&] { return tile->model().stats().has_value(); }));
  r.w.settle();
  // Compares the whole list, so order and completeness count as well. The figures agree with each
  // other: 5 + 4 + 3 = 12 opened.
  EXPECT_EQ(texts(*tile), (std::vector<std::string>{"最新开奖", "24021期", "02-19(周一)", "已开奖", "12 场", "胜", "5 场",
                                                    "平", "4 场", "负", "3 场"}));
  // This tile sets the weekday off with a space, where the latest-draw tile above puts it in
  // brackets.
  EXPECT_EQ(texts(*r.w.find("tw-issue-tile-2024030")), (std::vector<std::string>{"2024030期", "03-17 周日"}));
  ASSERT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "tiles.png"));
}

// Goes through a cancelled issue picker, a confirmed calendar and a cancelled calendar, and then
// runs the query to see that just the confirmed date is reported.
TEST(QueryPickers, DatesFromTheCalendarIssuesFromThePickerCancelKeepsTheValue) {
  Rig r;
  // Each report is stored as a map made at that moment, so later edits of the query cannot alter
  // it.
  std::vector<json::object> runs;
  QueryContent content(nullptr, [&](query::QueryItem& q) { runs.push_back(q.toMap()); }, ID::IdSsq, false, true);
  r.show(content);
  // Taken before the first click, as the reference for the value that cancelling must keep.
  const auto fresh = content.editor().q().toMap();

  ASSERT_TRUE(r.w.click("tw-query-tab-1"));
  ASSERT_TRUE(r.w.click("tw-query-issue-min"));
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 1; }));
  ASSERT_TRUE(r.w.click("tw-dialog-cancel"));
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 0; }));
  EXPECT_EQ(content.editor().q().issue.n, fresh.at("issue").at("n").to_number<std::int64_t>());

  // The calendar opens on the start of the range; a tap on the 1st and OK.
  ASSERT_TRUE(r.w.click("tw-query-tab-2"));
  ASSERT_TRUE(r.w.click("tw-query-date-min"));
  const auto start = content.editor().q().date.n;
  // The first day of the start's own month is on the page the calendar opens with, so no month has
  // to be turned: a start of 2024-02-19 would give 2024-02-01.
  const widgets::Day first{start.year, start.month, 1};
  ASSERT_TRUE(r.w.click("tw-cal-day-" + widgets::matchDayText(first)));
  ASSERT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "calendar.png"));
  ASSERT_TRUE(r.w.click("tw-calendar-confirm"));
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 0; }));
  const query::LocalDateTime want{first.year, first.month, 1};
  // The ISO texts are compared whole, so the time of day has to match the default of LocalDateTime
  // as well as the date.
  EXPECT_EQ(content.editor().q().date.n.iso(), want.iso());
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(r.w.find("tw-query-date-min"))->get_text(), want.date());

  // A cancelled calendar changes nothing.
  const auto end = content.editor().q().date.x;
  ASSERT_TRUE(r.w.click("tw-query-date-max"));
  // A day is tapped before cancelling, so the check covers a pending choice being dropped and not
  // just an untouched calendar.
  ASSERT_TRUE(r.w.click("tw-cal-day-" + widgets::matchDayText({end.year, end.month, 1})));
  ASSERT_TRUE(r.w.click("tw-calendar-cancel"));
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 0; }));
  EXPECT_EQ(content.editor().q().date.x.iso(), end.iso());
  // Nothing is reported before the run in query-button mode.
  EXPECT_TRUE(runs.empty());

  ASSERT_TRUE(r.w.click("tw-query-run"));
  ASSERT_TRUE(PumpUntil([&] { return runs.size() == 1; }));
  // The tab clicked last, tw-query-tab-2, decides the kind of query reported.
  EXPECT_EQ(runs[0].at("by"), 2);
  EXPECT_EQ(runs[0].at("date").at("n"), json::value(want.iso()));
}

}  // namespace
}  // namespace tw::ui::draws
