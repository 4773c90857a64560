// Component checks of the help and notice views: rendered markdown, the help
// page before and after the service's answer, the copy button and the
// clipboard, the disclaimer's countdown, the tip's flag and the choice chips.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include "frontend/core/testing/testing.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/help_views.h"
#include "frontend/ui/widgets/overlay_host.h"
#include "frontend/ui/widgets/sections.h"
#include "tests/support/component.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using tw::testing::ComponentWindow;
using tw::testing::PumpUntil;
namespace json = boost::json;

// "func.help" answered when the test says so.
struct HeldHelp final : services::RpcCaller {
  // Requests in call order. Each call appends to both vectors, so params[i] and answers[i] belong
  // to the same request, and a test picks the request to answer by index.
  std::vector<json::value> params;
  std::vector<async::Completer<json::value>> answers;
  async::Task<json::value> sendRequest(std::string method, json::value p) override {
    EXPECT_EQ(method, "func.help");
    params.push_back(std::move(p));
    // The new completer is unfinished, so the caller stays suspended until the test calls complete
    // or completeError. Growing the vector may move earlier completers, so they are reached
    // through answers[i] and not through a kept reference.
    answers.emplace_back();
    return answers.back().future();
  }
};

// The setting shared by the tests: a window, the overlay host in it and a box for the piece under
// test. Members are destroyed in reverse order, so the body and the host go before the window. A
// widget declared after the rig in a test is destroyed before all three.
struct Rig {
  ComponentWindow w{640, 480};
  OverlayHost host;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL};
  Rig() {
    painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
    host.setContent(body);
  }
  // Puts the piece in the body before the window shows the host. It is meant for the first piece;
  // a test that needs another one later packs it straight into body.
  void show(Gtk::Widget& piece) {
    body.pack_start(piece, Gtk::PACK_EXPAND_WIDGET);
    w.show(host);
  }
};

// One document with each construct the test looks for: two heading levels, a nested list, a table,
// a web link next to a file link, and raw HTML that has to appear as text.
const char* kSample =
    "# 使用说明\n\n"
    "## 过滤条件\n\n"
    "按 **和值** 与 *跨度* 过滤，`Ctrl+C` 复制。详见 [官网](https://example.com/help) 或 "
    "[本地文件](file:///etc/passwd)。\n\n"
    "- 第一步：选择玩法\n- 第二步：设置条件\n  1. 和值\n  2. 跨度\n\n"
    "| 号码 | 出现次数 | 遗漏 |\n|:--|--:|--:|\n| 01 | 12 | 3 |\n| 07 | 9 | 15 |\n\n"
    "---\n\n"
    "> <b>HTML</b> 只作文字显示\n";

TEST(MarkdownText, ASampleRendersHeadingsListsTablesAndOnlyWebLinksOpen) {
  Rig r;
  std::vector<std::string> opened;
  // The launcher is set through a free function and outlives this test's locals, while the lambda
  // holds a reference to opened. That is why the test ends by setting an empty launcher.
  setLinkLauncher([&](const std::string& url) { opened.push_back(url); });
  MarkdownText text(kSample);
  r.show(text);
  r.w.settle();
  std::string shown = text.shownText();
  // The shown text has lost its markdown marks: "- " has become "• ", and the table row "| 01 | 12
  // | 3 |" reads "01 | 12 | 3" without its outer bars.
  for (const char* part : {"使用说明", "过滤条件", "• 第一步：选择玩法", "1. 和值", "01 | 12 | 3", "<b>HTML</b>"}) {
    EXPECT_NE(shown.find(part), std::string::npos) << part;
  }
  text.setText(kSample);
  EXPECT_EQ(text.source().parses(), 1);  // the same text is not parsed again
  EXPECT_TRUE(openUrl("https://example.com/help"));
  // The file address is refused before it gets to the launcher, so the list checked next holds the
  // web address alone.
  EXPECT_FALSE(openUrl("file:///etc/passwd"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/help"});
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "markdown.png"));
  setLinkLauncher({});
}

TEST(MarkdownHelpPage, ShowsThePlaceholderUnderItsTitleUntilTheServiceAnswers) {
  Rig r;
  HeldHelp rpc;
  int closed = 0;
  MarkdownHelpPage page(rpc, "什么是“奖金优化”？", "", utils::ID::IdJcZq, "jjyh", [&] { ++closed; });
  r.show(page);
  ASSERT_EQ(rpc.params.size(), 1u);
  // The key goes out as given, and the ID is sent as its number, 20 for IdJcZq.
  EXPECT_EQ(rpc.params[0], (json::object{{"k", "jjyh"}, {"id", 20}}));
  EXPECT_TRUE(page.showTitle());
  EXPECT_EQ(page.text().shownText(), "🔔 暂无说明");
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "waiting.png"));
  rpc.answers[0].complete(json::string("# 奖金优化\n\n按比例分配。"));
  // The page takes up the answer while the main loop runs, so the test pumps until the title bar
  // goes. The result is not used here because the next line checks the same condition.
  PumpUntil([&] { return !page.showTitle(); });
  EXPECT_FALSE(page.showTitle());
  EXPECT_NE(page.text().shownText().find("按比例分配。"), std::string::npos);
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "answered.png"));
  // With the title bar gone, the page is closed by this floating button, which runs the callback
  // given to the constructor.
  r.w.click(*r.w.find("tw-help-floating-close"));
  EXPECT_TRUE(PumpUntil([&] { return closed == 1; }));
}

TEST(MarkdownHelpPage, AnEmptyAnswerOrAnErrorKeepsTheInitialText) {
  Rig r;
  HeldHelp rpc;
  MarkdownHelpPage page(rpc, "帮助", "初始说明", utils::ID::IdJcZq, "help", {});
  // This one is given no initial text, so it falls back to the placeholder, while the page above
  // falls back to its own text.
  MarkdownHelpWidget inline_(rpc, utils::ID::IdSsq, "doc.x");
  Gtk::Box both(Gtk::ORIENTATION_VERTICAL);
  both.pack_start(page, Gtk::PACK_EXPAND_WIDGET);
  both.pack_start(inline_, Gtk::PACK_SHRINK);
  r.show(both);
  ASSERT_EQ(rpc.answers.size(), 2u);
  // The page was built first, so answers[0] is its request and answers[1] the inline widget's. An
  // empty string counts as no text, just as the error does.
  rpc.answers[0].complete(json::string(""));
  rpc.answers[1].completeError(std::make_exception_ptr(std::runtime_error("link down")));
  // Nothing should change here, so there is no condition to wait for. The fixed pause gives a
  // wrong update time to show itself.
  tw::testing::Pump(100ms);
  EXPECT_TRUE(page.showTitle());
  EXPECT_EQ(page.text().shownText(), "初始说明");
  EXPECT_EQ(inline_.text().shownText(), "🔔 暂无说明");
}

TEST(CopyButton, AClickPutsTheTextOnTheClipboard) {
  Rig r;
  auto clipboard = Gtk::Clipboard::get();
  // Different text is put there first, so the later comparison can pass only if the click really
  // replaced it.
  clipboard->set_text("旧的");
  CopyButton button([]() -> async::Task<std::string> { co_return "01 05 09 | 12"; }, 24, "已复制号码");
  button.set_halign(Gtk::ALIGN_CENTER);
  button.set_valign(Gtk::ALIGN_CENTER);
  r.show(button);
  r.w.click(button);
  EXPECT_TRUE(PumpUntil([&] { return button.state().phase() == CopyState::Phase::copied; }));
  EXPECT_EQ(clipboard->wait_for_text(), "01 05 09 | 12");
  EXPECT_EQ(button.get_tooltip_text(), "已复制");
  // The button returns to idle by itself after a while, hence the longer limit of 3 seconds. The
  // tooltip follows the phase both ways.
  EXPECT_TRUE(PumpUntil([&] { return button.state().phase() == CopyState::Phase::idle; }, 3s));
  EXPECT_EQ(button.get_tooltip_text(), "复制");
}

TEST(Disclaimer, CannotBeClosedDuringTheCountdownThenConfirmsAndCloses) {
  Rig r;
  MarkdownAssetContent::setAssetsFolder(TW_BUNDLE_ASSETS);
  // Time on this scheduler moves when the test advances it, so the countdown takes no real waiting
  // and its steps can be checked exactly.
  async::VirtualScheduler clock;
  r.show(*Gtk::manage(new Gtk::Label("首页")));
  int confirmed = 0;
  showDisclaimer(&r.host, [&] { ++confirmed; }, clock);
  ASSERT_EQ(r.host.dialogCount(), 1u);
  auto* button = dynamic_cast<CountdownButton*>(r.w.find("tw-countdown-button"));
  ASSERT_NE(button, nullptr);
  EXPECT_NE(r.w.find("tw-markdown"), nullptr);  // the shipped document
  EXPECT_EQ(button->get_label(), "等待 15秒");
  EXPECT_FALSE(r.host.dismissTop());  // neither Escape nor the scrim
  r.w.settle();
  r.w.input().key("Escape");
  tw::testing::Pump(100ms);
  EXPECT_EQ(r.host.dialogCount(), 1u);
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "countdown.png"));
  clock.advance(15s);
  // Fifteen seconds bring the label from 15 to 0, but the button is still locked at 0. It takes
  // the sixteenth second to change the label and enable it.
  EXPECT_EQ(button->get_label(), "等待 0秒");
  EXPECT_FALSE(button->get_sensitive());
  clock.advance(1s);
  EXPECT_EQ(button->get_label(), "确认并关闭");
  EXPECT_TRUE(button->get_sensitive());
  r.w.settle();
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "enabled.png"));
  r.w.click(*button);
  EXPECT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 0; }));
  EXPECT_EQ(confirmed, 1);
}

TEST(Disclaimer, AMissingDocumentShowsTheFailureAndTheCountdownStillRuns) {
  Rig r;
  // The folder has to be set before the dialog is built, because the failure is expected as soon
  // as the dialog is up.
  MarkdownAssetContent::setAssetsFolder("/nonexistent");
  async::VirtualScheduler clock;
  r.show(*Gtk::manage(new Gtk::Label("首页")));
  showDisclaimer(&r.host, {}, clock);
  EXPECT_NE(r.w.find("tw-markdown-failed"), nullptr);
  // The 15 counted seconds plus the one that enables the button.
  clock.advance(16s);
  auto* button = dynamic_cast<CountdownButton*>(r.w.find("tw-countdown-button"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->get_sensitive());
  r.w.click(*button);
  EXPECT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 0; }));  // no action: just closes
  MarkdownAssetContent::setAssetsFolder("");
}

TEST(TipWidget, HiddenUntilReadShownWhenNeverStoredAndClosedForGood) {
  Rig r;
  tw::ui::testing::FakeBoxStore store;
  // The storage's requests go through this caller to the in-memory store, so the test can read in
  // store.values what the widget has written.
  tw::ui::testing::FakeCaller caller([&](const std::string& m, const json::value& p) { return store.answer(m, p); });
  services::Storage storage("user", &caller);
  auto* tip = Gtk::manage(new TipWidget("displayBanner.6", Tip(Gtk::manage(new Gtk::Label("提示内容"))), storage));
  r.show(*tip);
  EXPECT_TRUE(PumpUntil([&] { return tip->visible(); }));
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "tip.png"));
  r.w.click(*r.w.find("tw-tip-close"));
  // The write arrives through the main loop, so its key is awaited first. Indexing the map before
  // that would insert an empty entry.
  EXPECT_TRUE(PumpUntil([&] { return store.values.count("user.tip.displayBanner.6") > 0; }));
  EXPECT_EQ(store.values["user.tip.displayBanner.6"], false);
  EXPECT_FALSE(tip->visible());
  // A second widget under the same key stands for a later visit: it reads the stored false and
  // stays hidden, although its content differs.
  auto* again = Gtk::manage(new TipWidget("displayBanner.6", Gtk::manage(new Gtk::Label("x")), storage));
  r.body.pack_start(*again, Gtk::PACK_SHRINK);
  tw::testing::Pump(100ms);
  EXPECT_FALSE(again->visible());
}

TEST(TipWidget, ASwipeFarEnoughClosesItForGoodAShortOneLetsItBack) {
  Rig r;
  tw::ui::testing::FakeBoxStore store;
  tw::ui::testing::FakeCaller caller([&](const std::string& m, const json::value& p) { return store.answer(m, p); });
  services::Storage storage("user", &caller);
  auto* tip = Gtk::manage(new TipWidget("displayBanner.7", TipTile(), storage));
  r.show(*tip);
  ASSERT_TRUE(PumpUntil([&] { return tip->visible(); }));
  r.w.settle();
  auto* swipe = dynamic_cast<Dismissible*>(r.w.find("tw-dismissible"));
  ASSERT_NE(swipe, nullptr);
  auto [x, y] = r.w.centreOf(*swipe);
  // Both drags are measured from the real width, and the height is kept because a dismissed tip
  // shrinks. An unchanged height after the short swipe shows that no shrinking began.
  const int width = swipe->get_allocated_width();
  const int height = swipe->get_allocated_height();
  // Pausing 30 ms at each step keeps the pointer slow, so the distance covered and not a quick
  // flick is what the short swipe tests. Its 20 steps take about 600 ms.
  auto paced = [] { tw::testing::Pump(30ms); };

  // A slow fifth of its width: the delete band shows behind it, then it slides back and stays.
  int pauses = 0;
  r.w.input().drag(x, y, x + width / 5, y, 20, [&] {
    paced();
    if (++pauses == 21) {
      EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "swiping.png"));
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return swipe->motion().phase() == SwipeDismissMotion::Phase::rest; }));
  tw::testing::Pump(100ms);
  EXPECT_TRUE(tip->visible());
  EXPECT_EQ(swipe->get_allocated_height(), height);
  // count is used because indexing would create the very key whose absence is checked.
  EXPECT_EQ(store.values.count("user.tip.displayBanner.7"), 0u);

  // Three fifths to the left, from the tip box's emoji (which takes taps of its own): out, shrunk, and stored closed.
  auto [ex, ey] = r.w.centreOf(*r.w.find("tw-tip-box-emoji"));
  // The multiplication comes first: for a width of 600 this gives 360 pixels, against 120 for the
  // short swipe. Written as 3 / 5 on its own, the integer division would give 0.
  r.w.input().drag(ex, ey, ex - width * 3 / 5, ey, 10, paced);
  EXPECT_TRUE(PumpUntil([&] { return !tip->visible(); }));
  EXPECT_EQ(swipe->motion().phase(), SwipeDismissMotion::Phase::gone);
  EXPECT_TRUE(PumpUntil([&] { return store.values.count("user.tip.displayBanner.7") > 0; }));
  EXPECT_EQ(store.values["user.tip.displayBanner.7"], false);
  auto* again = Gtk::manage(new TipWidget("displayBanner.7", Gtk::manage(new Gtk::Label("x")), storage));
  r.body.pack_start(*again, Gtk::PACK_SHRINK);
  tw::testing::Pump(100ms);
  EXPECT_FALSE(again->visible());
}

TEST(ChoiceChips, ATapReportsTheOppositeStateAndTheEmojiFontIsFound) {
  Rig r;
  std::vector<std::pair<int, bool>> taps;
  ChoiceChipList chips({true, false, true}, {"鼠", "牛", "虎"}, [&](int i, bool on) { taps.emplace_back(i, on); });
  r.show(chips);
  r.w.click(*r.w.find("tw-chip-0"));
  r.w.click(*r.w.find("tw-chip-1"));
  EXPECT_TRUE(PumpUntil([&] { return taps.size() == 2; }));
  // The callback gets the state asked for, not the present one: chip 0 started on and reports
  // false, chip 1 started off and reports true.
  EXPECT_EQ(taps, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "chips.png"));

  // Pango falls back to a font that has the tips' emoji.
  auto layout = chips.create_pango_layout("💡🔔🚧");
  // Pango counts the characters for which it found no glyph, so zero means that all three emoji
  // can be drawn.
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout->gobj()), 0);
}

}  // namespace
}  // namespace tw::ui::widgets


namespace tw::ui::widgets {
namespace {

TEST(ExpansionWidget, TheBodyIsBuiltOnlyWhileOpenAndThePageKeepsTheState) {
  Rig r;
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  // The page keeps the open state of the sections in it, so the storage is attached before the
  // section is packed and outlives the section's removal further down.
  attachPageStorage(page);
  int builds = 0;
  std::vector<bool> reported;
  // Builds the same options for both sections. They share the counter, the list of reports and the
  // key "theme", and that key is how the second section finds the first one's state.
  auto options = [&] {
    ExpansionWidget::Options o;
    o.icon = "preferences-system-symbolic";
    o.title = "外观";
    o.body = [&] {
      ++builds;
      return Gtk::manage(new Gtk::Label("主题内容"));
    };
    o.onChanged = [&](bool v) { reported.push_back(v); };
    o.storageKey = "theme";
    return o;
  };
  auto* section = Gtk::manage(new ExpansionWidget(options()));
  page.pack_start(*section, Gtk::PACK_SHRINK);
  page.pack_start(*Gtk::manage(StepTitle(2, Gtk::manage(new Gtk::Label("设置条件")))), Gtk::PACK_SHRINK);
  page.pack_start(*InfoBanner("数据每日更新", InfoBannerVariant::info), Gtk::PACK_SHRINK);
  page.pack_start(*WarningTip(), Gtk::PACK_SHRINK);  // the default build names no map service
  r.show(page);
  // The section is already on screen, yet its body function has not run, as it starts closed.
  EXPECT_FALSE(section->bodyBuilt());
  r.w.click(*r.w.find("tw-expansion-header"));
  EXPECT_TRUE(PumpUntil([&] { return section->open(); }));
  EXPECT_TRUE(section->bodyBuilt());
  EXPECT_EQ(builds, 1);
  r.w.settle();
  // Leaves time for the opening movement to end, so the screenshot shows the body at rest.
  tw::testing::Pump(300ms);
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "open.png"));
  section->toggleExpansion();
  EXPECT_TRUE(PumpUntil([&] { return !section->bodyBuilt(); }));  // dropped after the close
  // Leaves the section open again, which is the state the page must hand to its successor. The
  // three reports are the click, the close and this reopening.
  section->toggleExpansion();
  EXPECT_EQ(reported, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(r.w.find("tw-step-symbol"))->get_text(), "⑵");

  // The same section shown again on the page starts open, without animating.
  page.remove(*section);
  // The removed section was managed by the page, so it is not touched again and a new widget takes
  // its place.
  auto* again = Gtk::manage(new ExpansionWidget(options()));
  page.pack_start(*again, Gtk::PACK_SHRINK);
  // The page was shown earlier, and a child added afterwards stays hidden until it is shown
  // itself.
  again->show();
  EXPECT_TRUE(PumpUntil([&] { return again->open() && again->bodyBuilt(); }));
}

TEST(WarningTip, ItsLastLineOpensTheBettingShopSearch) {
  Rig r;
  std::vector<std::string> opened;
  setLinkLauncher([&](const std::string& u) { opened.push_back(u); });
  // The test compares against this same string, so it checks that the address reaches the launcher
  // unchanged, not how it is put together.
  const std::string search = utils::betShopSearchUrl("https://map.example/search", "maker.example");
  Gtk::Box both(Gtk::ORIENTATION_VERTICAL);
  both.pack_start(*WarningTip(search), Gtk::PACK_SHRINK);
  r.show(both);
  r.w.click(*r.w.find("tw-warning-shops"));
  EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{search});
  // Without a map service the line opens nothing.
  both.remove(*both.get_children().front());
  // The first tip was taken out beforehand, so the lookup by name finds this one.
  both.pack_start(*WarningTip(""), Gtk::PACK_SHRINK);
  r.w.click(*r.w.find("tw-warning-shops"));
  tw::testing::Pump(200ms);
  // Still the one address from the first tip; the second click added nothing.
  EXPECT_EQ(opened.size(), 1u);
  setLinkLauncher({});
}

TEST(StorageExpansionTile, TheStoredFlagOpensItAndChangesAreWritten) {
  Rig r;
  tw::ui::testing::FakeBoxStore store;
  tw::ui::testing::FakeCaller caller([&](const std::string& m, const json::value& p) { return store.answer(m, p); });
  services::Box box("001", services::Storage("user", &caller));
  // Stored before the tile is built, so that the tile finds the flag when it reads its key. No
  // click is needed to open it.
  storeExpanded(box, "help_2_0", true);
  int builds = 0;
  StorageExpansionTile tile(box, "", "走势图帮助", "help_2_0", [&] {
    ++builds;
    return Gtk::manage(new Gtk::Label("说明"));
  });
  r.show(tile);
  EXPECT_TRUE(PumpUntil([&] { return tile.bodyBuilt(); }));
  EXPECT_EQ(builds, 1);
  tile.toggleExpansion();
  // Read without pumping the main loop: the box already gives the new value right after the
  // toggle.
  EXPECT_FALSE(storedExpanded(box, "help_2_0"));
}

}  // namespace
}  // namespace tw::ui::widgets
