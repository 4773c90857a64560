/*
 * Runs the help rules on a virtual clock and against a fake store, so waits of seconds pass at
 * once and stored values can be read directly. CopyRig collects what the copy hooks report, and
 * Store wires a clock, a fake store and a caller into one Storage. Detached writes leave no task
 * to await, so those tests poll the store with runUntil. The last test covers text helpers from
 * utils.
 */
#include "frontend/core/widgets/help_state.h"

#include <gtest/gtest.h>

#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/func.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::FakeBoxStore;
using testing::FakeCaller;
namespace json = boost::json;

struct Notice {
  std::string text;
  async::Millis shown;
  bool error;
};

// The hooks and the source capture this, so the rig is declared before the CopyState that uses
// them and outlives it. No redraw hook is set here, which also runs the sequence with that hook
// empty.
struct CopyRig {
  async::VirtualScheduler clock;
  std::vector<std::string> clipboard;
  std::vector<Notice> notices;
  int errors = 0;
  int sourceCalls = 0;
  bool failSource = false;

  CopyState::Hooks hooks(std::optional<std::string> success = std::nullopt) {
    CopyState::Hooks h;
    h.putOnClipboard = [this](const std::string& t) { clipboard.push_back(t); };
    h.notice = [this](const std::string& t, async::Millis d, bool e) { notices.push_back({t, d, e}); };
    h.onError = [this](std::exception_ptr) { ++errors; };
    h.successMessage = std::move(success);
    return h;
  }
  CopyState::Source source() {
    return [this]() -> async::Task<std::string> {
      ++sourceCalls;
      // Thrown inside the coroutine, so the failure reaches run() through the awaited task, as
      // that of a real asynchronous source would.
      if (failSource) throw std::runtime_error("无号码");
      co_return "01 02 03";
    };
  }
};

TEST(CopyState, TwoQuickPressesCopyOnceAndThePressDuringSuccessDoesNothing) {
  CopyRig r;
  CopyState copy(r.source(), r.hooks("已复制号码"), r.clock);
  EXPECT_EQ(copy.tooltip(), "复制");
  EXPECT_TRUE(copy.press());
  EXPECT_FALSE(copy.press());
  EXPECT_EQ(copy.tooltip(), "复制中...");
  // Exactly the length of the animation. The fake source does not wait, so the text is on the
  // clipboard within the same advance.
  r.clock.advance(300ms);
  EXPECT_EQ(copy.phase(), CopyState::Phase::copied);
  EXPECT_EQ(copy.tooltip(), "已复制");
  EXPECT_EQ(r.clipboard, std::vector<std::string>{"01 02 03"});
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].text, "已复制号码");
  EXPECT_EQ(r.notices[0].shown, 1000ms);
  // 999 ms and then 1 ms pin down the end of the success phase: still refused just before 1000 ms,
  // idle at it.
  r.clock.advance(999ms);
  EXPECT_FALSE(copy.press());  // still showing success
  r.clock.advance(1ms);
  EXPECT_EQ(copy.phase(), CopyState::Phase::idle);
  EXPECT_FALSE(copy.animatedForward());
  EXPECT_EQ(r.sourceCalls, 1);
  EXPECT_TRUE(copy.press());  // the next copy is possible again
  // One whole round: 300 ms of animation and 1000 ms of success.
  r.clock.advance(1300ms);
  EXPECT_EQ(r.clipboard.size(), 2u);
}

TEST(CopyState, AFailingSourceShowsTheRedBarForFourSecondsAndReturnsToIdle) {
  CopyRig r;
  r.failSource = true;
  CopyState copy(r.source(), r.hooks(), r.clock);
  copy.press();
  r.clock.advance(300ms);
  // The button is idle as soon as the source fails; the four seconds are only the duration handed
  // to the notice hook.
  EXPECT_EQ(copy.phase(), CopyState::Phase::idle);
  EXPECT_TRUE(r.clipboard.empty());
  EXPECT_EQ(r.errors, 1);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0].text, "复制失败: 无号码");
  EXPECT_EQ(r.notices[0].shown, 4000ms);
  EXPECT_TRUE(r.notices[0].error);
}

TEST(CopyState, NoSuccessMessageNoBarAndAGoneButtonChangesNothing) {
  CopyRig r;
  {
    CopyState copy(r.source(), r.hooks(), r.clock);
    copy.press();
    r.clock.advance(300ms);
    EXPECT_EQ(copy.phase(), CopyState::Phase::copied);
    EXPECT_TRUE(r.notices.empty());
    r.clock.advance(1s);
  }
  int changes = 0;
  auto h = r.hooks("ok");
  h.changed = [&] { ++changes; };
  // Held by pointer so that it can be destroyed between the press and the end of the animation.
  auto copy = std::make_unique<CopyState>(r.source(), h, r.clock);
  copy->press();
  // The press has already reported the copying phase, so that change is counted before the view
  // goes.
  int before = changes;
  copy.reset();  // the view goes away mid-sequence
  r.clock.advance(5s);
  EXPECT_EQ(changes, before);
  // The one entry comes from the first button above; the destroyed one added none.
  EXPECT_EQ(r.clipboard.size(), 1u);
}

TEST(Countdown, LabelsCountDownAndTheButtonEnablesOnTheSixteenthSecond) {
  async::VirtualScheduler clock;
  int redraws = 0;
  Countdown c(15, [&] { ++redraws; }, clock);
  struct Step {
    async::Millis at;
    std::string label;
    bool enabled;
  } steps[] = {{0ms, "等待 15秒", false}, {1s, "等待 14秒", false}, {15s, "等待 0秒", false},
               {16s, "确认并关闭", true}, {30s, "确认并关闭", true}};
  for (const auto& s : steps) {
    // The steps give absolute times, so the clock moves by the difference. Going from 1 s to 15 s
    // is a single advance in which each tick has to schedule the next.
    clock.advance(s.at - clock.now());
    EXPECT_EQ(c.label(), s.label) << s.at.count();
    EXPECT_EQ(c.enabled(), s.enabled) << s.at.count();
  }
  // Fifteen ticks that lower the number and one that enables the button; the stretch up to 30 s
  // adds none.
  EXPECT_EQ(redraws, 16);
  EXPECT_EQ(clock.pendingCount(), 0u);  // the timer stopped
  {
    Countdown gone(15, {}, clock);
  }
  EXPECT_EQ(clock.pendingCount(), 0u);  // a closed dialog leaves no timer
}

// The order of the members matters: the caller uses the store and the clock, and the storage
// points at the caller. Since they refer to each other by address, a Store must not be copied or
// moved.
struct Store {
  async::VirtualScheduler clock;
  FakeBoxStore store;
  FakeCaller caller{[this](const std::string& m, const json::value& p) { return store.answer(m, p); }, &clock};
  services::Storage storage{"user", &caller};
};

TEST(Disclaimer, FirstStartCountsLaterStartsShowUntilConfirmed) {
  Store s;
  std::function<void()> confirm;
  int shown = 0;
  DisclaimerHooks hooks{[] { return true; }, [&](std::function<void()> onConfirm) {
                          ++shown;
                          confirm = std::move(onConfirm);
                        }};
  await(disclaimerStep(s.storage, hooks), &s.clock);  // first start
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(s.store.values["user.disclaimer.v1.n"], 1);

  await(disclaimerStep(s.storage, hooks), &s.clock);  // second start, not confirmed
  EXPECT_EQ(shown, 1);
  await(disclaimerStep(s.storage, hooks), &s.clock);  // it comes back
  EXPECT_EQ(shown, 2);
  // Two showings without a confirmation have left the count where the first start put it.
  EXPECT_EQ(s.store.values["user.disclaimer.v1.n"], 1);
  // The step that opened the disclaimer has finished by now, so the action works from its own
  // copies.
  confirm();
  testing::runUntil([&] { return s.store.values.count("user.disclaimer.v1") > 0; }, 5s, &s.clock);
  EXPECT_EQ(s.store.values["user.disclaimer.v1"], true);
  EXPECT_EQ(s.store.values["user.disclaimer.v1.n"], 2);
  await(disclaimerStep(s.storage, hooks), &s.clock);
  EXPECT_EQ(shown, 2);  // never again
}

TEST(Disclaimer, AHomeScreenNoLongerShownOnlyCountsAndErrorsAreLogged) {
  Store s;
  // Past the first start, so the page no longer being shown is the only reason left for just
  // counting.
  s.store.values["user.disclaimer.v1.n"] = 3;
  int shown = 0;
  DisclaimerHooks gone{[] { return false; }, [&](std::function<void()>) { ++shown; }};
  await(disclaimerStep(s.storage, gone), &s.clock);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(s.store.values["user.disclaimer.v1.n"], 4);

  testing::LogCapture log;
  // Text is neither an integer nor null, so the step throws inside and logs it; the await here
  // still ends normally.
  s.store.values["user.disclaimer.v1.n"] = "x";
  DisclaimerHooks here{[] { return true; }, [&](std::function<void()>) { ++shown; }};
  await(disclaimerStep(s.storage, here), &s.clock);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(log.contains("免责声明检查出错: "));
}

TEST(Tip, NeverStoredShowsClosedStaysHiddenUnreadableShows) {
  Store s;
  EXPECT_TRUE(await(tipVisible(s.storage, "displayBanner.6"), &s.clock));
  dismissTip(s.storage, "displayBanner.6");
  testing::runUntil([&] { return s.store.values.count("user.tip.displayBanner.6") > 0; }, 5s, &s.clock);
  EXPECT_EQ(s.store.values["user.tip.displayBanner.6"], false);
  EXPECT_FALSE(await(tipVisible(s.storage, "displayBanner.6"), &s.clock));  // after a restart too
  EXPECT_TRUE(await(tipVisible(s.storage, "split_fs_dlt"), &s.clock));

  // Every call fails, so the answer has to come from the default of true rather than from an
  // exception.
  FakeCaller broken{[](const std::string&, const json::value&) -> json::value { throw std::runtime_error("down"); },
                    &s.clock};
  // The temporary Storage lives until the end of the full expression, which includes the await, so
  // the reference held by tipVisible stays valid.
  EXPECT_TRUE(await(tipVisible(services::Storage("user", &broken), "split_fs_dlt"), &s.clock));
}

TEST(Expansion, PageStorageKeepsSectionsApartAndTheCallbackRunsOncePerChange) {
  PageStorage page;
  // The middle entry stands for a view without a usable key and is skipped, leaving "theme" and
  // "settings". Both paths start with "theme", so only the enclosing key keeps the sections apart.
  auto a = expansionPageStorageIdentifier({std::string("theme"), std::nullopt, std::string("settings")});
  auto b = expansionPageStorageIdentifier({std::string("theme"), std::string("tools")});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, (ExpansionIdentifier{"theme", "settings"}));
  EXPECT_FALSE(expansionPageStorageIdentifier({std::nullopt, std::nullopt}));

  std::vector<bool> reported;
  ExpansionState first(&page, a, false, [&](bool v) { reported.push_back(v); });
  EXPECT_TRUE(first.toggle());
  EXPECT_FALSE(first.set(true));  // the same value again does nothing
  EXPECT_TRUE(first.set(false));
  EXPECT_TRUE(first.set(true));
  // Four calls but three reports: set(true) on an open section is refused before it stores or
  // reports anything.
  EXPECT_EQ(reported, (std::vector<bool>{true, false, true}));

  // The initial flag is false, so the open state can only come from the page storage.
  EXPECT_TRUE(ExpansionState(&page, a, false).open());  // scrolled back in: still open
  EXPECT_FALSE(ExpansionState(&page, b, false).open());  // another enclosing key
  EXPECT_TRUE(ExpansionState(&page, std::nullopt, true).open());  // no key: the initial flag
  // A string under b's key, with an initial flag of true: had it been read as a closed state, the
  // section would not open.
  page.write(*b, "open");
  EXPECT_TRUE(ExpansionState(&page, b, true).open());  // not a truth value: ignored
}

TEST(Expansion, StoredFlagsLiveInTheSettingsBoxUnderExpanded) {
  Store s;
  services::Box box("001", s.storage, s.clock);
  EXPECT_FALSE(storedExpanded(box, "theme"));
  storeExpanded(box, "theme", true);
  storeExpanded(box, "help_2_0", false);
  // The box answers with the new flag before the clock has moved; the store is looked at after 500
  // ms, where both flags sit in one object under the box's name.
  EXPECT_TRUE(storedExpanded(box, "theme"));
  s.clock.advance(500ms);
  testing::runUntil([&] { return s.store.values.count("user.001") > 0; }, 5s, &s.clock);
  EXPECT_EQ(s.store.values["user.001"], (json::object{{"expanded_theme", true}, {"expanded_help_2_0", false}}));
  // The number 1 is not taken as true, so the section counts as closed.
  box.put("expanded_odd", 1);
  EXPECT_FALSE(storedExpanded(box, "odd"));
}

TEST(ChoiceChips, ATapAsksForTheOppositeAndNoSingleChoiceIsEnforced) {
  std::vector<bool> flags{true, false, true};
  EXPECT_FALSE(chipRequestedState(flags, 0));
  EXPECT_TRUE(chipRequestedState(flags, 1));
  EXPECT_FALSE(chipRequestedState(flags, 2));  // two chips selected at once
  // Index 5 lies past the three flags and counts as not selected.
  EXPECT_TRUE(chipRequestedState(flags, 5));
}

TEST(TextFunctions, CommaRunsReferralsAndTwoUnitPieces) {
  using utils::toCommaSeparatedString;
  // Two neighbours already make a run, so 3, 4 gives "3~4". Only rising steps of one join: 5, 4
  // stays "5,4" in the given order, and a run may cross zero, as -2 to 0 does.
  struct Runs {
    std::vector<std::int64_t> in;
    std::string out;
  } runs[] = {{{}, ""}, {{4}, "4"}, {{3, 4}, "3~4"}, {{1, 2, 3, 5, 7, 8}, "1~3,5,7~8"}, {{5, 4}, "5,4"},
              {{-2, -1, 0, 9}, "-2~0,9"}};
  for (const auto& r : runs) EXPECT_EQ(toCommaSeparatedString(r.in), r.out);

  // The referral starts the query with "?" when there is none and joins an existing one with "&";
  // an empty source leaves the address as it was.
  EXPECT_EQ(utils::urlReferral("https://a.example/p", "maker.example"),
            "https://a.example/p?utm_source=maker.example&utm_medium=referral");
  EXPECT_EQ(utils::urlReferral("https://a.example/p?k=1", "maker.example"),
            "https://a.example/p?k=1&utm_source=maker.example&utm_medium=referral");
  EXPECT_EQ(utils::urlReferral("https://a.example/p", ""), "https://a.example/p");
  // The betting-shop search: the percent-encoded 投注站, then the referral with "&".
  EXPECT_EQ(utils::betShopSearchUrl("https://map.example/search", "maker.example"),
            "https://map.example/search?k=%E6%8A%95%E6%B3%A8%E7%AB%99&utm_source=maker.example&utm_medium=referral");
  // Without a base address there is nothing to search, so the result is empty and not a bare
  // query.
  EXPECT_EQ(utils::betShopSearchUrl("", "maker.example"), "");

  EXPECT_EQ(utils::splitByLength(""), std::vector<std::string>{});
  EXPECT_EQ(utils::splitByLength("abcde"), (std::vector<std::string>{"ab", "cd", "e"}));
  // Each of these characters takes three bytes in UTF-8, so a split by bytes would cut through the
  // first one; the odd one left over forms a shorter last piece.
  EXPECT_EQ(utils::splitByLength("红蓝球"), (std::vector<std::string>{"红蓝", "球"}));
}

}  // namespace
}  // namespace tw::ui::widgets
