// Component checks of the issue chooser against the real service holding the
// shipped ssq draws, and of the bet-multiple spinner, driven through the X
// server on a private Xvfb.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/core/models/query/query_item.h"
#include "frontend/core/models/settings_model.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/json.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/balls.h"
#include "frontend/ui/widgets/colour_pickers.h"
#include "frontend/ui/widgets/fields.h"
#include "frontend/ui/widgets/issue_picker.h"
#include "frontend/ui/widgets/overlay_host.h"
#include "frontend/ui/widgets/pickers.h"
#include "tests/support/component.h"
#include "tests/support/draws.h"
#include "tests/support/ui_service.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using tw::testing::ComponentWindow;
using tw::testing::PumpUntil;
namespace json = boost::json;

// The service on a folder whose ssq history holds the shipped draws.
struct RealService : tw::testing::UiService {
  // more: writes further histories into the service's draw folder.
  explicit RealService(const std::function<void(const std::string&)>& more = {}) {
    auto rows = tw::testing::ReadDrawFile("ssq");
    // Without draws the later comparisons would mean nothing, so an empty draw file is reported
    // here.
    EXPECT_FALSE(rows.empty());
    EXPECT_FALSE(tw::testing::WriteHistory(dir / "F/db", tw::lot::kSsq, rows));
    // Further histories have to be on disk before start(), like the ssq one, so that the service
    // finds them when it comes up.
    if (more) more(dir / "F/db");
    start();
  }
};

// The host is declared after the window and so destroyed before it. Widgets that a test declares
// after its Window go earlier still, while the host they sit in is alive.
struct Window {
  ComponentWindow w{640, 560};
  OverlayHost host;
  Window() { painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false)); }
};

void typeKeys(tw::testing::XInput& in, const std::string& keys) {
  // Keys are sent by their X names. Letters and digits are their own names, while a minus and a
  // period need theirs: "-5" goes out as "minus" and "5". Other punctuation has no mapping here.
  for (char c : keys) in.key(c == '-' ? "minus" : c == '.' ? "period" : std::string(1, c));
  in.sync();
}

std::vector<std::string> entries(Gtk::ComboBoxText& c) {
  std::vector<std::string> out;
  auto model = c.get_model();
  // Reads column 0 of the model, where a ComboBoxText keeps the shown text, so the result is the
  // rows in display order.
  for (auto it = model->children().begin(); it != model->children().end(); ++it) {
    Glib::ustring t;
    it->get_value(0, t);
    out.push_back(t.raw());
  }
  return out;
}

// Follows one choice through its whole life: the sale list is shown, an entry is picked with real
// input, the choice reaches the service's store, and after a restart a new drop-down opens on it.
// The second half adds one issue that the history holds and one that it does not.
TEST(IssuePickers, SaleIssuesOfSsqAChoiceStoredAndReopened) {
  RealService s;
  auto sale = s.call("lot.query_issue", json::object{{"id", 2}});
  std::vector<std::string> want;
  // Inserting at the front reverses the service's answer, so want.front() is the newest issue, as
  // in the drop-down.
  for (const auto& r : sale.as_array()) want.insert(want.begin(), std::to_string(r.at("i").as_int64()));
  // Nine is what the shipped draws give; other draw data would need another count here.
  ASSERT_EQ(want.size(), 9u);

  std::string chosen;
  {
    // The inner scope destroys this window, the settings and the drop-down before the service
    // restarts, so the choice can return just through what was stored.
    Window win;
    models::SettingsModel settings(s.rpc.get(), s.loop);
    ui::testing::await(settings.init());
    std::vector<std::optional<std::int64_t>> reports;
    // Empty reports are kept as nullopt, so the list shows each call of the callback in order. The
    // third argument passes the choice on to the settings, which the storage checks below rely on.
    IssueDropdownButton drop(
        utils::ID::IdSsq, [&](const std::optional<issue::Issue>& i) { reports.push_back(i ? std::optional(i->i) : std::nullopt); },
        [&](utils::ID g, const std::string& t) { settings.changeIssue(g, t); }, true, *s.rpc, {}, &win.host);
    win.host.setContent(drop);
    win.w.show(win.host);
    ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }, 10s));
    auto& combo = dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-issue-list"));
    EXPECT_EQ(entries(combo), want);
    // Everything is older than three hours: the newest is selected.
    EXPECT_EQ(combo.get_active_text().raw(), want.front());
    win.w.screenshot(tw::testing::CurrentTestName(), "sale_issues.png");

    // Open the list with a click and take the second entry.
    win.w.click("tw-issue-list");
    // Gives the popup time to open and take the keyboard; keys sent earlier could miss it.
    tw::testing::Pump(300ms);
    win.w.input().key("Down");
    win.w.input().key("Return");
    // The first report came from loading, so a second one marks the choice.
    ASSERT_TRUE(PumpUntil([&] { return reports.size() >= 2; }, 5s));
    chosen = combo.get_active_text().raw();
    EXPECT_EQ(chosen, want[1]);
    win.w.screenshot(tw::testing::CurrentTestName(), "chosen.png");
    // The write travels to the service on its own time, so the box is polled. Here the issue is
    // stored as text under "issue_2", where 2 is the id queried above; the other box holds it as
    // an object with a numeric "i".
    ASSERT_TRUE(PumpUntil(
        [&] {
          auto box = s.call("box.get", json::object{{"key", "user.001"}});
          return box.is_object() && box.as_object().contains("issue_2") && box.at("issue_2") == json::value(chosen);
        },
        5s));
    auto remembered = s.call("box.get", json::object{{"key", "user.2_issue"}});
    EXPECT_EQ(std::to_string(remembered.at("i").as_int64()), chosen);
  }

  // A restart of the service and the window opens on the remembered issue.
  s.stop();
  s.start();
  Window again;
  // Keeps the first issue reported, so a later change could not hide a wrong start. This drop-down
  // gets no changeIssue callback.
  std::optional<std::int64_t> first;
  IssueDropdownButton drop(
      utils::ID::IdSsq, [&](const std::optional<issue::Issue>& i) { if (i && !first) first = i->i; }, {}, true, *s.rpc,
      {}, &again.host);
  again.host.setContent(drop);
  again.w.show(again.host);
  ASSERT_TRUE(PumpUntil([&] { return first.has_value(); }, 10s));
  EXPECT_EQ(std::to_string(*first), chosen);
  EXPECT_EQ(dynamic_cast<Gtk::ComboBoxText&>(again.w.named("tw-issue-list")).get_active_text().raw(), chosen);

  // "添加期号": the picker starts on the selection; a typed issue of 2025 is
  // appended and selected.
  again.w.click("tw-issue-add");
  again.w.named("tw-issue-year");
  again.w.screenshot(tw::testing::CurrentTestName(), "picker_wheels.png");
  again.w.click("tw-issue-mode");
  auto& field = dynamic_cast<Gtk::Entry&>(again.w.named("tw-issue-manual"));
  EXPECT_EQ(field.get_text().raw(), chosen);
  // The blanks around the number are part of the check: the issue selected below is plain 2025001.
  field.set_text(" 2025001 ");
  again.w.screenshot(tw::testing::CurrentTestName(), "picker_typed.png");
  again.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return drop.model().selected() && drop.model().selected()->i == 2025001; }, 5s));
  // The added issue stands at the end, although the sale list above it runs from newest to oldest.
  EXPECT_EQ(drop.model().issues().back().i, 2025001);

  // An issue the history does not hold leaves the selection.
  again.w.click("tw-issue-add");
  again.w.click("tw-issue-mode");
  dynamic_cast<Gtk::Entry&>(again.w.named("tw-issue-manual")).set_text("2010001");
  again.w.click("tw-dialog-confirm");
  // A selection that stays as it was gives no event to wait for, so the test lets a fixed time
  // pass and then compares.
  tw::testing::Pump(500ms);
  EXPECT_EQ(drop.model().selected()->i, 2025001);
}

// Histories of the single-match pool (issues YYMMNN, numbered within their
// month) and of the match bet (one issue per match day), as the service
// keeps them.
void writeFootball(const std::string& db) {
  // Three July and four August rows: the seven entries expected from the sale list, and two months
  // whose lists differ in length and content. 260804 reads as year 26, month 08, number 04.
  std::vector<tw::testing::DrawRow> dc = {
      {260701, "2026-07-04", "3"}, {260702, "2026-07-11", "1"}, {260703, "2026-07-18", "0"},
      {260801, "2026-08-01", "3"}, {260802, "2026-08-08", "3"}, {260803, "2026-08-15", "1"},
      {260804, "2026-08-22", "0"},
  };
  EXPECT_FALSE(tw::testing::WriteHistory(db, tw::lot::kDc, dc));
  // These days lie next to each other, so 20260801 is a real date with no row here; the test of
  // refused days uses that.
  std::vector<tw::testing::DrawRow> jc = {
      {20260820, "2026-08-20", "3"}, {20260821, "2026-08-21", "1"}, {20260822, "2026-08-22", "0"}};
  EXPECT_FALSE(tw::testing::WriteHistory(db, tw::lot::kJczq, jc));
}

// The drop-down's entries as the service's sale list gives them, newest first.
std::vector<std::string> saleEntries(RealService& s, int game) {
  std::vector<std::string> out;
  auto sale = s.call("lot.query_issue", json::object{{"id", game}});
  for (const auto& r : sale.as_array())
    out.insert(out.begin(), std::to_string(r.at("i").as_int64()));
  return out;
}

TEST(IssuePickers, SingleMatchIssuesFromTheServiceByMonth) {
  RealService s(writeFootball);
  // 19 is the id under which the service answers for the kDc history, and 20 below the one for
  // kJczq.
  auto want = saleEntries(s, 19);
  ASSERT_EQ(want.size(), 7u);
  // Asks the service for a month's issues in the way the labels are shown, with the suffix added,
  // so the picker's rows can be compared with them directly.
  auto month = [&](int m) {
    query::QueryItem q;
    q.by = 10;
    q.year = 2026;
    q.month = {m};
    std::vector<std::string> labels;
    auto rows = s.call("lot.query", json::object{{"id", 19}, {"q", q.toMap()}});
    for (const auto& r : rows.as_array())
      labels.push_back(std::to_string(r.at("i").as_int64()) + "期");
    return labels;
  };
  // The service answers a month newest first (a query without "desc").
  auto august = month(8), july = month(7);
  // Fixed lists first, so that the service's answer is itself checked before it serves as the
  // expectation for the picker.
  EXPECT_EQ(august, (std::vector<std::string>{"260804期", "260803期", "260802期", "260801期"}));
  EXPECT_EQ(july, (std::vector<std::string>{"260703期", "260702期", "260701期"}));

  Window win;
  std::vector<std::int64_t> reports;
  IssueDropdownButton drop(
      utils::ID::IdDc, [&](const std::optional<issue::Issue>& i) { if (i) reports.push_back(i->i); }, {}, true, *s.rpc,
      {}, &win.host);
  win.host.setContent(drop);
  win.w.show(win.host);
  ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }, 10s));
  auto& list = dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-issue-list"));
  EXPECT_EQ(entries(list), want);
  EXPECT_EQ(list.get_active_text().raw(), "260804");
  win.w.screenshot(tw::testing::CurrentTestName(), "sale_issues.png");

  // The picker starts on the selection's year and month with that month's issues.
  win.w.click("tw-issue-add");
  auto& issues = dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-dc-issue"));
  // The month's issues come from the service after the dialog opens, so the rows are awaited
  // before the selected one is read.
  ASSERT_TRUE(PumpUntil([&] { return entries(issues) == august; }, 5s));
  EXPECT_EQ(issues.get_active_text().raw(), "260804期");
  EXPECT_EQ(dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-dc-year")).get_active_text().raw(), "2026年");
  EXPECT_EQ(dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-dc-month")).get_active_text().raw(), "08月");
  win.w.screenshot(tw::testing::CurrentTestName(), "picker_august.png");

  // July by a click: its issues, the first of them selected since July has no 260804.
  win.w.click("tw-dc-month");
  tw::testing::Pump(300ms);
  // One step down from August reaches July, so the months run from late to early.
  win.w.input().key("Down");
  win.w.input().key("Return");
  ASSERT_TRUE(PumpUntil([&] { return entries(issues) == july; }, 5s));
  EXPECT_EQ(issues.get_active_text().raw(), "260703期");
  win.w.screenshot(tw::testing::CurrentTestName(), "picker_july.png");
  win.w.click("tw-dialog-confirm");
  // A listed issue is selected without a second entry.
  ASSERT_TRUE(PumpUntil([&] { return drop.model().selected() && drop.model().selected()->i == 260703; }, 5s));
  // The chosen issue was already on sale, so the count stays at seven; a second entry would make
  // it eight.
  EXPECT_EQ(drop.model().issues().size(), want.size());
  EXPECT_EQ(list.get_active_text().raw(), "260703");
  win.w.screenshot(tw::testing::CurrentTestName(), "chosen.png");
}

TEST(IssuePickers, MatchDaysFromTheServiceTypedAndPicked) {
  RealService s(writeFootball);
  auto want = saleEntries(s, 20);
  // Checks the helper against the three written days before the drop-down is compared with its
  // result.
  ASSERT_EQ(want, (std::vector<std::string>{"20260822", "20260821", "20260820"}));

  Window win;
  int reports = 0;
  IssueDropdownButton drop(
      utils::ID::IdJcZq, [&](const std::optional<issue::Issue>&) { ++reports; }, {}, true, *s.rpc, {}, &win.host);
  win.host.setContent(drop);
  win.w.show(win.host);
  ASSERT_TRUE(PumpUntil([&] { return reports > 0; }, 10s));
  auto& list = dynamic_cast<Gtk::ComboBoxText&>(win.w.named("tw-issue-list"));
  EXPECT_EQ(entries(list), want);
  win.w.screenshot(tw::testing::CurrentTestName(), "sale_days.png");
  // Gives 0 while nothing is selected, so the waits below can compare numbers without testing for
  // an empty selection each time.
  auto selected = [&] { return drop.model().selected() ? drop.model().selected()->i : 0; };

  // A typed day.
  win.w.click("tw-issue-add");
  auto& field = dynamic_cast<Gtk::Entry&>(win.w.named("tw-day-field"));
  EXPECT_EQ(field.get_text().raw(), "20260822");
  win.w.click("tw-day-field");
  // Selects the day already in the field, so that the typed digits replace it and are not added to
  // it.
  win.w.input().key("a", {"Control_L"});
  typeKeys(win.w.input(), "20260820");
  auto& line = dynamic_cast<Gtk::Label&>(win.w.named("tw-day-line"));
  // The line changes once the eight digits have been read as a day. Confirming before that could
  // still take the old one.
  ASSERT_TRUE(PumpUntil([&] { return line.get_text().raw() == "当前选择: 2026年8月20日"; }));
  win.w.screenshot(tw::testing::CurrentTestName(), "typed_day.png");
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return selected() == 20260820; }, 5s));

  // A day picked in the calendar.
  win.w.click("tw-issue-add");
  win.w.click("tw-day-pick");
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(win.w.named("tw-cal-title")).get_text().raw(), "2026年8月");
  win.w.click("tw-cal-day-20260821");
  win.w.screenshot(tw::testing::CurrentTestName(), "calendar.png");
  // The calendar lies over the picker with a confirm button of its own name. This click closes the
  // calendar and hands its day to the picker, which is confirmed separately below.
  win.w.click("tw-calendar-confirm");
  // Looked up anew, since the first line belonged to the picker that has already closed.
  auto& line2 = dynamic_cast<Gtk::Label&>(win.w.named("tw-day-line"));
  ASSERT_TRUE(PumpUntil([&] { return line2.get_text().raw() == "当前选择: 2026年8月21日"; }));
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return selected() == 20260821; }, 5s));
  EXPECT_EQ(drop.model().issues().size(), want.size());

  // A day without matches in the history: "期号查询为空", the selection stays.
  win.w.click("tw-issue-add");
  dynamic_cast<Gtk::Entry&>(win.w.named("tw-day-field")).set_text("20260801");
  win.w.click("tw-dialog-confirm");
  // The bar appears some time after the click, so find() may still give null here; the null test
  // comes before the text is read.
  ASSERT_TRUE(PumpUntil([&] {
    auto* bar = dynamic_cast<Gtk::Label*>(win.w.find("tw-notification-text"));
    return bar != nullptr && bar->get_text().raw() == "期号查询为空";
  }, 5s));
  EXPECT_EQ(selected(), 20260821);
  EXPECT_EQ(list.get_active_text().raw(), "20260821");
  win.w.screenshot(tw::testing::CurrentTestName(), "not_held.png");
}

TEST(IssuePickers, PickerBodiesOfTheThreeForms) {
  Window win;
  // The pickers need just a host, so a plain label stands in as the page.
  Gtk::Label page("页面");
  win.host.setContent(page);
  win.w.show(win.host);

  // OK at once gives the starting issue; cancel gives nothing.
  auto same = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  // The task is not awaited: the dialog is driven by clicks while the task is polled with done().
  win.w.named("tw-issue-year");
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return same.done(); }));
  EXPECT_EQ(same.get(), std::optional<std::int64_t>(2024001));
  // Cancelling gives an empty result, which differs from confirming the issue the picker started
  // on.
  auto none = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  win.w.click("tw-dialog-cancel");
  ASSERT_TRUE(PumpUntil([&] { return none.done(); }));
  EXPECT_EQ(none.get(), std::nullopt);

  // Turning the units wheel down reports the year and 00 with a later digit.
  auto turned = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  auto [ux, uy] = win.w.centreOf(win.w.named("tw-issue-digit2"));
  // Two notches of the wheel. How far they move the list is not fixed here, so the result is
  // checked as a range: later than 2024001 and still below ten, which shows that the other digits
  // stayed put.
  win.w.input().wheel(ux, uy, 2);
  tw::testing::Pump(400ms);
  win.w.screenshot(tw::testing::CurrentTestName(), "turned.png");
  // It settles on a whole row.
  auto& units = dynamic_cast<Gtk::ScrolledWindow&>(win.w.named("tw-issue-digit2"));
  // Rows are 50 pixels high, so an offset divisible by 50 has a row exactly in the middle.
  ASSERT_TRUE(PumpUntil([&] { return std::fmod(units.get_vadjustment()->get_value(), 50) == 0; }));
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return turned.done(); }));
  ASSERT_TRUE(turned.get().has_value());
  EXPECT_GT(*turned.get(), 2024001);
  EXPECT_LE(*turned.get(), 2024009);

  // A mouse drag two rows up, held still before the release, centres at
  // once on the row in the middle.
  auto dragged = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  auto& wheel = dynamic_cast<Gtk::ScrolledWindow&>(win.w.named("tw-issue-digit2"));
  double start = wheel.get_vadjustment()->get_value();
  auto [dx, dy] = win.w.centreOf(wheel);
  win.w.input().move(dx, dy);
  win.w.input().button(1, true);
  // Ten moves of 11 pixels drag the list up by 110. The nearest whole row is 100 pixels from the
  // start, two rows of 50, so 2024001 becomes 2024003.
  for (int step = 1; step <= 10; ++step) {
    win.w.input().move(dx, dy - step * 11);
    win.w.input().sync();
    tw::testing::Pump(15ms);
  }
  // Holding still lets the drag lose its speed; otherwise the release would count as a fling and
  // run past the second row.
  tw::testing::Pump(250ms);
  win.w.input().button(1, false);
  win.w.input().sync();
  ASSERT_TRUE(PumpUntil([&] { return wheel.get_vadjustment()->get_value() == start + 100; }, 2s));
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return dragged.done(); }));
  EXPECT_EQ(dragged.get(), std::optional<std::int64_t>(2024003));

  // Let go while moving, it flings on and settles on a whole row, the one
  // it reports.
  auto flung = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  auto& fast = dynamic_cast<Gtk::ScrolledWindow&>(win.w.named("tw-issue-digit2"));
  double before = fast.get_vadjustment()->get_value();
  auto [qx, qy] = win.w.centreOf(fast);
  // Starts 40 pixels below the centre, and four moves of 15 end 20 above it. The pointer itself
  // covers 60 pixels, so an offset beyond before + 60 can come just from movement after the
  // release.
  win.w.input().move(qx, qy + 40);
  win.w.input().button(1, true);
  for (int step = 1; step <= 4; ++step) {
    win.w.input().move(qx, qy + 40 - step * 15);
    win.w.input().sync();
    tw::testing::Pump(10ms);
  }
  win.w.input().button(1, false);
  win.w.input().sync();
  tw::testing::Pump(100ms);
  EXPECT_GT(fast.get_vadjustment()->get_value(), before + 60) << "moved on after the release";
  ASSERT_TRUE(PumpUntil([&] { return std::fmod(fast.get_vadjustment()->get_value(), 50) == 0; }, 3s));
  // The offset may pass a multiple of 50 while the list still moves. The extra wait makes sure
  // that the value read next is the resting one.
  tw::testing::Pump(500ms);
  // An offset of 700 is row 14; less the nine rows above, the digit is 5 and the issue 2024005.
  // Row 21 gives 12, which wraps to 2.
  double rest = fast.get_vadjustment()->get_value();
  // The looping list keeps nine rows above its first turn.
  auto shown = static_cast<std::int64_t>(std::lround(rest / 50 - 9)) % 10;
  // The remainder keeps the sign of its left side: an offset of 400 is row 8, which gives -1 and
  // so the digit 9.
  if (shown < 0) shown += 10;
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return flung.done(); }));
  EXPECT_EQ(flung.get(), std::optional<std::int64_t>(2024000 + shown));

  // Typed texts that are no valid issue are not taken.
  auto typed = showIssuePicker(&win.host, utils::ID::IdSsq, 2024001);
  win.w.click("tw-issue-mode");
  auto& manual = dynamic_cast<Gtk::Entry&>(win.w.named("tw-issue-manual"));
  // A number of 367, a number of zero, a six-digit text and one with a letter. Each replaces the
  // one before, and the confirmed result is still the starting issue.
  for (const char* t : {"2024367", "2024000", "189901", "20240a1"}) manual.set_text(t);
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return typed.done(); }));
  EXPECT_EQ(typed.get(), std::optional<std::int64_t>(2024001));

  // The match-bet day: eight digits, its line, a refused day reset.
  auto day = showIssuePicker(&win.host, utils::ID::IdJcZq, 20240305);
  auto& line = dynamic_cast<Gtk::Label&>(win.w.named("tw-day-line"));
  EXPECT_EQ(line.get_text().raw(), "当前选择: 2024年3月5日");
  auto& dayField = dynamic_cast<Gtk::Entry&>(win.w.named("tw-day-field"));
  EXPECT_EQ(dayField.get_text().raw(), "20240305");
  // A real date that the field refuses, followed by one that does not exist. Both are put back to
  // the last accepted day, a little after the change, which is why the text is awaited.
  dayField.set_text("20191231");
  ASSERT_TRUE(PumpUntil([&] { return dayField.get_text().raw() == "20240305"; }));
  dayField.set_text("20240231");
  ASSERT_TRUE(PumpUntil([&] { return dayField.get_text().raw() == "20240305"; }));
  dayField.set_text("20250615");
  // Read without waiting: an accepted day updates the line during set_text itself.
  EXPECT_EQ(line.get_text().raw(), "当前选择: 2025年6月15日");
  win.w.screenshot(tw::testing::CurrentTestName(), "match_day.png");
  // The calendar opens by a click, in Chinese, and gives its day back.
  win.w.click("tw-day-pick");
  win.w.named("tw-calendar");
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(win.w.named("tw-cal-title")).get_text().raw(), "2025年6月");
  // A click on a day marks it and shows its weekday in the calendar. The picker's own line changes
  // after the calendar is confirmed.
  win.w.click("tw-cal-day-20250620");
  ASSERT_TRUE(PumpUntil([&] {
    return dynamic_cast<Gtk::Label&>(win.w.named("tw-cal-selected")).get_text().raw() == "2025年6月20日 周五";
  }));
  win.w.screenshot(tw::testing::CurrentTestName(), "calendar.png");
  win.w.click("tw-calendar-confirm");
  ASSERT_TRUE(PumpUntil([&] { return line.get_text().raw() == "当前选择: 2025年6月20日"; }));
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return day.done(); }));
  EXPECT_EQ(day.get(), std::optional<std::int64_t>(20250620));

  // The single match shows its drop-downs; with no issue given nothing is asked.
  auto dc = showIssuePicker(&win.host, utils::ID::IdDc, 0);
  win.w.named("tw-dc-year");
  win.w.screenshot(tw::testing::CurrentTestName(), "single_match.png");
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return dc.done(); }));
  // The starting value 0 comes back as a value of 0, not as an empty result, so a caller can tell
  // this from a cancel.
  EXPECT_EQ(dc.get(), std::optional<std::int64_t>(0));
}

TEST(IssuePickers, SpinnerByClicksAndTyping) {
  Window win;
  std::int64_t value = 1;
  // The test plays the owner: the callback stores the wanted value, and setValue hands it back.
  // Without that second step the spinner would go on showing 1.
  TouchSpin spin(value, [&](std::int64_t v) { value = v; }, &win.host);
  win.host.setContent(spin);
  win.w.show(win.host);
  auto& minus = win.w.named("tw-spin-minus");
  // 1 is the lowest value, so minus starts disabled and wakes up when 2 is passed in.
  EXPECT_FALSE(minus.get_sensitive());
  win.w.click("tw-spin-plus");
  ASSERT_TRUE(PumpUntil([&] { return value == 2; }));
  spin.setValue(value);
  EXPECT_TRUE(minus.get_sensitive());

  win.w.click("tw-spin-value");
  auto& field = dynamic_cast<Gtk::Entry&>(win.w.named("tw-input-field"));
  // The top of the range, put in through the input box. Plus is disabled after the owner passes it
  // back, the counterpart of minus at 1.
  field.set_text("5000000");
  win.w.screenshot(tw::testing::CurrentTestName(), "typed.png");
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return value == 5000000; }));
  spin.setValue(value);
  EXPECT_FALSE(win.w.named("tw-spin-plus").get_sensitive());
  win.w.screenshot(tw::testing::CurrentTestName(), "spinner.png");
}

TEST(IssuePickers, ColourAndSizePickers) {
  Window win;
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 8);
  std::vector<theme::Argb> primary;
  CustomColor custom(0xFFFF5722, [&](theme::Argb c) { primary.push_back(c); });
  Gtk::Label title("红球");
  std::vector<theme::Argb> ball;
  BallColorPicker tile(0xFFFF2828, title, [&](theme::Argb c) { ball.push_back(c); }, &win.host);
  page.pack_start(custom, Gtk::PACK_SHRINK);
  page.pack_start(tile, Gtk::PACK_SHRINK);
  win.host.setContent(page);
  win.w.show(win.host);

  // Each swatch click of the inline panel reports at once.
  win.w.click("tw-swatch-2196F3");
  ASSERT_TRUE(PumpUntil([&] { return primary.size() == 1; }));
  // The swatch's name holds the six colour digits and the report adds full opacity in front:
  // 2196F3 becomes 0xFF2196F3.
  EXPECT_EQ(primary.back(), 0xFF2196F3u);
  win.w.screenshot(tw::testing::CurrentTestName(), "custom_color.png");

  // Cancel reports nothing; the next opening starts from that choice and OK reports it.
  page.remove(custom);
  // The inline panel has been taken off the page because its swatches are named like the dialog's,
  // and a click by name must reach the dialog.
  win.w.click("tw-ball-colour");
  win.w.named("tw-colour-dialog");
  win.w.click("tw-swatch-4CAF50");
  win.w.screenshot(tw::testing::CurrentTestName(), "ball_colour_dialog.png");
  win.w.click("tw-dialog-cancel");
  // Waits until the dialog is gone, so that a report made while closing would already be in the
  // list.
  ASSERT_TRUE(PumpUntil([&] { return win.host.dialogCount() == 0; }));
  EXPECT_TRUE(ball.empty());
  win.w.click("tw-ball-colour");
  win.w.named("tw-swatch-4CAF50");
  // No swatch is clicked this time, so the reported 4CAF50 can come just from the choice made
  // before the cancel.
  win.w.click("tw-dialog-confirm");
  ASSERT_TRUE(PumpUntil([&] { return ball.size() == 1; }));
  EXPECT_EQ(ball.back(), 0xFF4CAF50u);

  // An odd size carries no check mark; a tap reports the size and closes.
  std::vector<int> sizes;
  // 13 is not among the offered sizes, so no ball counts as the current one.
  showBallSizePicker(&win.host, 13, [&](int s) { sizes.push_back(s); }).detach();
  win.w.named("tw-ball-size-12");
  // Each tap area holds a ball with its size written on it. A check mark in place of a number
  // would fail the comparison, and the size is printed with a failure.
  for (int s : ballSizes()) {
    auto* tap = dynamic_cast<Gtk::EventBox*>(win.w.find("tw-ball-size-" + std::to_string(s)));
    ASSERT_NE(tap, nullptr) << s;
    auto* b = dynamic_cast<CodeBall*>(tap->get_child());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->look().text, std::optional<std::string>(std::to_string(s)));
  }
  win.w.screenshot(tw::testing::CurrentTestName(), "ball_size.png");
  // The tap alone picks and closes; no confirm button is used.
  win.w.click("tw-ball-size-20");
  ASSERT_TRUE(PumpUntil([&] { return win.host.dialogCount() == 0; }));
  EXPECT_EQ(sizes, std::vector<int>{20});
}

}  // namespace
}  // namespace tw::ui::widgets

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using tw::testing::PumpUntil;


// Empties the focused field by key presses and not by set_text, so the field handles it as user
// input. The caller has to click the field first.
void clearField(tw::testing::XInput& in) {
  in.key("a", {"Control_L"});
  in.key("BackSpace");
  in.sync();
}

TEST(EntryFields, IntegerAndDecimalFieldsByTyping) {
  Window win;
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 8);
  std::vector<std::optional<std::int64_t>> counts, free;
  // The first field starts empty and takes 1 to 100; the second starts at 8 without limits. Their
  // callbacks collect reports in separate lists, with nullopt where there is no number.
  IntegerInputField count({"数量", "1 到 100", std::nullopt, [&](auto v) { counts.push_back(v); }, {}, 1, 100});
  IntegerInputField lucky({"幸运数字", "", 8, [&](auto v) { free.push_back(v); }, {}, std::nullopt, std::nullopt});
  std::vector<std::string> odds;
  DebouncedNumberField rate("1.5", "赔率", [&](const std::string& t) { odds.push_back(t); });
  count.entry().set_name("tw-count");
  lucky.entry().set_name("tw-lucky");
  rate.entry().set_name("tw-rate");
  // The list type is written out because pointers to different widget classes give no common type
  // to deduce.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&count, &lucky, &rate}) page.pack_start(*w, Gtk::PACK_SHRINK);
  win.host.setContent(page);
  win.w.show(win.host);
  auto& in = win.w.input();

  // The range's messages; a minus cannot be typed with a minimum of 1.
  win.w.click("tw-count");
  // What is typed, what the field keeps, and the message for it. 0 and 101 stay in the text and
  // fail the range check; the minus is dropped, which leaves an empty field and its message; "12a"
  // loses its letter and 12 is valid.
  struct {
    const char* keys;
    const char* text;
    const char* message;  // empty: none
  } cases[] = {
      {"0", "0", "数量不能小于1"}, {"101", "101", "数量不能大于100"}, {"50", "50", ""}, {"-", "", "请输入数量"},
      {"12a", "12", ""},
  };
  for (const auto& c : cases) {
    clearField(in);
    typeKeys(in, c.keys);
    // The keys come through the X server, so the text is awaited before it is validated; otherwise
    // the check could run on the previous case.
    ASSERT_TRUE(PumpUntil([&] { return count.entry().get_text().raw() == c.text; })) << c.keys;
    EXPECT_EQ(count.validate().value_or(""), c.message) << c.keys;
  }
  win.w.screenshot(tw::testing::CurrentTestName(), "integer.png");
  // Twenty-five digits do not fit in 64 bits, so the text is no valid integer, and the report is
  // empty instead of a cut-off number.
  count.entry().set_text("1234567890123456789012345");
  EXPECT_EQ(count.validate(), std::optional<std::string>("请输入有效的整数"));
  EXPECT_EQ(counts.back(), std::nullopt);
  clearField(in);
  // The leading zeros are gone after Return: both the field and lastSubmitted() hold "7", and the
  // number reported is 7.
  typeKeys(in, "007");
  in.key("Return");
  ASSERT_TRUE(PumpUntil([&] { return count.entry().get_text().raw() == "7"; }));
  EXPECT_EQ(counts.back(), std::optional<std::int64_t>(7));
  EXPECT_EQ(count.lastSubmitted(), "7");

  // Without a minimum a negative number is reported; clearing reports none.
  win.w.click("tw-lucky");
  clearField(in);
  typeKeys(in, "-5");
  // Looks at the latest report, since typing may report more than once on the way to -5.
  ASSERT_TRUE(PumpUntil([&] { return !free.empty() && free.back() == std::optional<std::int64_t>(-5); }));
  EXPECT_EQ(lucky.validate(), std::nullopt);
  clearField(in);
  ASSERT_TRUE(PumpUntil([&] { return lucky.entry().get_text().empty(); }));
  EXPECT_EQ(free.back(), std::nullopt);
  lucky.setValue(9);
  EXPECT_EQ(lucky.entry().get_text().raw(), "9");

  // Typed quickly, the decimal field reports its last number once, after
  // its pause; the same text again, or a text that is no number, nothing.
  win.w.click("tw-rate");
  clearField(in);
  typeKeys(in, "1.85");
  ASSERT_TRUE(PumpUntil([&] { return !odds.empty(); }, 3s));
  // Waits on after the first report, so that a second one for the same typing would show up in the
  // list.
  tw::testing::Pump(700ms);
  EXPECT_EQ(odds, std::vector<std::string>{"1.85"});
  // Return on the text already reported adds nothing. The x that follows stays in the field as
  // "1.85x", which is no number and is not reported either.
  in.key("Return");
  typeKeys(in, "x");
  in.key("Return");
  in.sync();
  tw::testing::Pump(700ms);
  EXPECT_EQ(odds, std::vector<std::string>{"1.85"});
  // The confirm key reports at once.
  in.key("BackSpace");
  // The field held "1.85x": the two deletions leave "1.8", and the 9 makes "1.89".
  in.key("BackSpace");
  typeKeys(in, "9");
  in.key("Return");
  // Return should skip the pause, so the limit is far shorter than the 3 s granted to the delayed
  // report above.
  ASSERT_TRUE(PumpUntil([&] { return odds.size() == 2; }, 300ms));
  EXPECT_EQ(odds.back(), "1.89");
  // A value the owner passes replaces the text without a report.
  rate.setValue("2.1");
  EXPECT_EQ(rate.entry().get_text().raw(), "2.1");
  // Long enough for a delayed report of the passed value to arrive; the count staying at two shows
  // that there was none.
  tw::testing::Pump(700ms);
  EXPECT_EQ(odds.size(), 2u);
  win.w.screenshot(tw::testing::CurrentTestName(), "decimal.png");
}

TEST(EntryFields, ClearablePaperAndDateFields) {
  Window win;
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 8);
  // The buffer is shared with the field, so the test reads and checks its text without going
  // through the widget.
  auto text = Gtk::EntryBuffer::create("123");
  ClearAbleTexField clearable(text, "请输入开奖号码");
  clearable.field().set_name("tw-clearable");
  std::vector<OptionalDate> dates;
  DateTimeField date(utils::formatDate(), std::nullopt, calendarPicker(&win.host),
                     [&](const OptionalDate& d) { dates.push_back(d); });
  date.entry().set_name("tw-date-field");
  PaperField paper("在这里开始书写...\n\n你可以输入多行文字，\n横线会自动适应内容高度。");
  Gtk::ScrolledWindow scroll;
  page.pack_start(clearable, Gtk::PACK_SHRINK);
  page.pack_start(date, Gtk::PACK_SHRINK);
  page.pack_start(paper, Gtk::PACK_SHRINK);
  scroll.add(page);
  win.host.setContent(scroll);
  win.w.show(win.host);
  auto& in = win.w.input();

  // Text already there shows no clear button until it changes.
  win.w.named("tw-clearable");
  EXPECT_FALSE(clearable.clearShown());
  win.w.click("tw-clearable");
  // Puts the cursor behind the existing text, so the 4 is appended and the change brings up the
  // clear button.
  in.key("End");
  typeKeys(in, "4");
  ASSERT_TRUE(PumpUntil([&] { return clearable.clearShown(); }));
  win.w.screenshot(tw::testing::CurrentTestName(), "clearable.png");
  win.w.click("tw-clear");
  ASSERT_TRUE(PumpUntil([&] { return text->get_text().empty() && !clearable.clearShown(); }));
  // The paste button takes the clipboard's text; an empty one is "空白号码".
  Gtk::Clipboard::get()->set_text("01 02 03");
  win.w.click("tw-paste");
  ASSERT_TRUE(PumpUntil([&] { return text->get_text().raw() == "01 02 03"; }));
  Gtk::Clipboard::get()->set_text("");
  win.w.click("tw-paste");
  ASSERT_TRUE(PumpUntil([&] {
    auto* bar = dynamic_cast<Gtk::Label*>(win.w.find("tw-notification-text"));
    return bar != nullptr && bar->get_text().raw() == "空白号码";
  }));
  // The empty clipboard leaves the earlier pasted text as it was.
  EXPECT_EQ(text->get_text().raw(), "01 02 03");

  // The paper: five rules for four lines, one per line beyond, back to five.
  ASSERT_TRUE(PumpUntil([&] { return paper.view().get_allocated_height() >= 320; }));
  // A line is 64 pixels high, so the 320 awaited above is five of them, although the text has
  // four.
  EXPECT_EQ(paper.rules(), 5);
  auto buf = paper.buffer();
  // Three line breaks on top of the four lines make seven, so the height becomes 7 * 64 = 448.
  buf->insert(buf->end(), "\n五\n六\n七");
  ASSERT_TRUE(PumpUntil([&] { return paper.view().get_allocated_height() == 7 * 64; }));
  EXPECT_EQ(paper.rules(), 7);
  win.w.screenshot(tw::testing::CurrentTestName(), "paper.png");
  // A single line would need 64 pixels, but the paper does not shrink below five rules.
  buf->set_text("短");
  ASSERT_TRUE(PumpUntil([&] { return paper.view().get_allocated_height() == 320; }));
  EXPECT_EQ(paper.rules(), 5);

  // The date field opens the calendar on today; a picked day becomes its
  // text and value, a cancelled one leaves both, and two quick clicks open
  // one calendar.
  EXPECT_EQ(date.entry().get_text().raw(), "");
  Day today = Day::today();
  // Picks the 15th, or the 16th when today is the 15th. The pick then differs from the day the
  // calendar opens on, and every month has both days.
  Day pick{today.year, today.month, today.day == 15 ? 16 : 15};
  win.w.click("tw-date-field");
  win.w.named("tw-calendar");
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(win.w.named("tw-cal-title")).get_text().raw(),
            std::to_string(today.year) + "年" + std::to_string(today.month) + "月");
  win.w.click("tw-cal-day-" + matchDayText(pick));
  win.w.click("tw-calendar-confirm");
  std::tm pickTm{};
  // std::tm counts years from 1900 and months from 0, so August 2026 is written as 126 and 7.
  pickTm.tm_year = pick.year - 1900, pickTm.tm_mon = pick.month - 1, pickTm.tm_mday = pick.day;
  std::string want = utils::formatDate().format(pickTm);
  ASSERT_TRUE(PumpUntil([&] { return date.entry().get_text().raw() == want; }));
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(utils::formatDate().format(*date.value()), want);
  auto [fx, fy] = win.w.centreOf(date.entry());
  in.click(fx, fy);
  in.click(fx, fy);
  win.w.named("tw-calendar");
  // Leaves time for a second calendar to appear, which would raise the count to 2.
  tw::testing::Pump(300ms);
  EXPECT_EQ(win.host.dialogCount(), 1u);
  win.w.screenshot(tw::testing::CurrentTestName(), "date_calendar.png");
  win.w.click("tw-calendar-cancel");
  ASSERT_TRUE(PumpUntil([&] { return win.host.dialogCount() == 0; }));
  // Lets any late report after the cancel arrive before the text and the number of reports are
  // compared.
  tw::testing::Pump(200ms);
  EXPECT_EQ(date.entry().get_text().raw(), want);
  EXPECT_EQ(dates.size(), 1u);
}

TEST(EntryFields, TheCalendarEndsOnItsLastDay) {
  Window win;
  Gtk::Label body("页面");
  win.host.setContent(body);
  win.w.show(win.host);
  Day today = Day::today();
  Day last = lastMatchDay(today);
  // The last allowed day is also the day shown at the start, so the calendar opens on its final
  // page.
  auto picked = showDatePicker(&win.host, firstMatchDay(), last, last);
  win.w.named("tw-calendar");
  // No later month holds an allowed day, so the button to the next one is disabled.
  EXPECT_FALSE(win.w.named("tw-cal-next").get_sensitive());
  EXPECT_TRUE(win.w.named("tw-cal-day-" + matchDayText(last)).get_sensitive());
  Day beyond = last.plusDays(1);
  // When the last day ends its month, the day after it belongs to a month that is not shown, and
  // there is no button to check.
  if (beyond.month == last.month) {
    EXPECT_FALSE(win.w.named("tw-cal-day-" + matchDayText(beyond)).get_sensitive()) << "today + 366";
  }
  win.w.screenshot(tw::testing::CurrentTestName(), "last_page.png");
  // Confirmed without clicking a day, so the result is the day the calendar opened on; the upper
  // limit itself can be chosen.
  win.w.click("tw-calendar-confirm");
  ASSERT_TRUE(PumpUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.get(), std::optional<Day>(last));
}

}  // namespace
}  // namespace tw::ui::widgets
