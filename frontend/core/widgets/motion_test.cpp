// The moving parts: the sort arrow's turn on the virtual clock, the swipe
// that dismisses a view, the two row lists kept in step, and the
// scroll-offset model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "frontend/core/models/scroll_shadow_model.h"
#include "frontend/core/widgets/sort_arrow.h"
#include "frontend/core/widgets/swipe.h"
#include "frontend/core/widgets/sync_scroll.h"

namespace tw::ui::widgets {
namespace {

using async::Millis;
constexpr double kPi = std::numbers::pi;

// The arrow's direction, as a turn of 0 to 2 pi.
double turn(double angle) { return std::fmod(std::fmod(angle, 2 * kPi) + 2 * kPi, 2 * kPi); }

// The clock moves only when advanced, so two steps of 75 ms end exactly on the 150 ms of a turn.
// Repeating the present direction, before or after a turn, must not start another.
TEST(SortArrow, HalfATurnIn150msPerChangeOfDirection) {
  async::VirtualScheduler clock;
  SortArrowMotion arrow(clock, true);
  EXPECT_DOUBLE_EQ(arrow.angle(), 0);
  arrow.configure(true);
  EXPECT_FALSE(arrow.animating()) << "a rebuild without change leaves it";
  arrow.configure(false);
  EXPECT_TRUE(arrow.animating());
  clock.advance(Millis(75));
  // Half the time of an ease-in turn is less than half the turn.
  EXPECT_GT(arrow.angle(), 0);
  EXPECT_LT(arrow.angle(), kPi / 2);
  clock.advance(Millis(75));
  EXPECT_FALSE(arrow.animating());
  // turn() takes full turns off the angle, so the check holds whichever way round the arrow went.
  EXPECT_NEAR(turn(arrow.angle()), kPi, 1e-9);
  arrow.configure(false);
  clock.advance(Millis(200));
  EXPECT_NEAR(turn(arrow.angle()), kPi, 1e-9) << "stays turned";
  arrow.configure(true);
  clock.advance(Millis(150));
  EXPECT_NEAR(turn(arrow.angle()), 0, 1e-9) << "points as at the start";

  // A new arrow stands at the angle of its direction from the start, 0 for ascending and pi for
  // descending.
  SortArrowMotion descending(clock, false);
  EXPECT_DOUBLE_EQ(descending.angle(), kPi);
}

// Where the arrow comes to rest depends on the last direction asked for, not on how far it had
// turned when the change came.
TEST(SortArrow, ChangesWhileTurningHeadForTheLatestDirection) {
  struct Case {
    const char* why;
    std::vector<std::pair<int, bool>> changes;  // at ms, ascending
    double end;
  } cases[] = {
      {"two changes within 150 ms end where they started", {{0, false}, {50, true}}, 0},
      {"three changes end turned, like the direction", {{0, false}, {50, true}, {80, false}}, kPi},
      {"four changes end at the start", {{0, false}, {20, true}, {40, false}, {60, true}}, 0},
  };
  for (const auto& c : cases) {
    async::VirtualScheduler clock;
    SortArrowMotion arrow(clock, true);
    int at = 0;
    for (auto [ms, ascending] : c.changes) {
      // The times in the table count from the start, while the clock takes the difference: changes
      // at 0, 50 and 80 ms advance it by 0, 50 and 30.
      clock.advance(Millis(ms - at));
      at = ms;
      arrow.configure(ascending);
    }
    // Long enough for more than two whole turns after the last change.
    clock.advance(Millis(400));
    EXPECT_FALSE(arrow.animating()) << c.why;
    EXPECT_NEAR(turn(arrow.angle()), c.end, 1e-9) << c.why;
  }
}

// easeIn maps elapsed time x to progress y, not the curve's parameter to y. At the parameter 0.5,
// x is 3 * 0.25 * 0.5 * 0.42 + 3 * 0.5 * 0.25 + 0.125 = 0.1575 + 0.375 + 0.125 = 0.6575.
TEST(SortArrow, EaseInCurve) {
  EXPECT_DOUBLE_EQ(easeIn(0), 0);
  EXPECT_DOUBLE_EQ(easeIn(1), 1);
  // Cubic (0.42, 0, 1, 1) at its parameter 0.5: x = 0.6575, y = 0.5.
  EXPECT_NEAR(easeIn(0.6575), 0.5, 1e-6);
  // Time before the start and a time that is no number both count as no progress.
  EXPECT_DOUBLE_EQ(easeIn(-1), 0);
  EXPECT_DOUBLE_EQ(easeIn(std::nan("")), 0);
}

// A list position that records what the manager makes it do.
struct FakeList : ScrollController {
  // The tests write this directly to act as the user's scrolling. Moves made by the manager go
  // through jumpTo and are counted, so the two can be told apart.
  double at = 0;
  bool shown = true;
  int jumps = 0;
  double offset() const override { return at; }
  bool attached() const override { return shown; }
  void jumpTo(double offset) override {
    at = offset;
    ++jumps;
  }
};

// The first list to start leads, and only its updates move the other one. In the second case the
// right list has scrolled itself to 90 and the left stays at 0; the leader's next update to 10
// then pulls the right back to 10. In the fling case the end of the left list leaves the right one
// leading, since only the leader's own end clears it.
TEST(SyncScroll, TheListScrolledFirstLeadsUntilItsScrollEnds) {
  using N = ScrollNotification;
  struct Step {
    char list;  // 'L' or 'R'
    N kind;
    double offset;       // the sender's offset before it reports
    double left, right;  // both offsets afterwards
    char leader;         // '-' when none
  };
  struct Case {
    const char* why;
    std::vector<Step> steps;
  } cases[] = {
      {"a start on the left while idle: the left leads",
       {{'L', N::start, 0, 0, 0, 'L'}, {'L', N::update, 40, 40, 40, 'L'}, {'L', N::end, 40, 40, 40, '-'}}},
      {"updates from the right while the left leads are ignored",
       {{'L', N::start, 0, 0, 0, 'L'},
        {'R', N::update, 90, 0, 90, 'L'},
        {'L', N::update, 10, 10, 10, 'L'}}},
      {"end clears, then the right may lead",
       {{'L', N::start, 0, 0, 0, 'L'},
        {'L', N::end, 0, 0, 0, '-'},
        {'R', N::start, 0, 0, 0, 'R'},
        {'R', N::update, 25, 25, 25, 'R'}}},
      {"a touch on the left during a right fling does not take over",
       {{'R', N::start, 0, 0, 0, 'R'},
        {'R', N::update, 30, 30, 30, 'R'},
        {'L', N::start, 30, 30, 30, 'R'},
        {'L', N::update, 5, 5, 30, 'R'},
        {'R', N::update, 60, 60, 60, 'R'},
        {'L', N::end, 60, 60, 60, 'R'},
        {'R', N::end, 60, 60, 60, '-'}}},
      {"an update or end while idle changes nothing",
       {{'L', N::update, 20, 20, 0, '-'}, {'R', N::end, 0, 20, 0, '-'}}},
      {"overscroll and direction changes of the leader move nothing",
       {{'L', N::start, 0, 0, 0, 'L'}, {'L', N::overscroll, 50, 50, 0, 'L'}, {'L', N::direction, 50, 50, 0, 'L'}}},
  };
  for (const auto& c : cases) {
    FakeList left, right;
    SyncScrollControllerManager manager;
    manager.registerScrollController(&left);
    manager.registerScrollController(&right);
    int i = 0;
    for (const auto& s : c.steps) {
      FakeList& sender = s.list == 'L' ? left : right;
      // The notification carries no offset, so the sender must already stand at its new position
      // when it reports.
      sender.at = s.offset;
      manager.processNotification(s.kind, &sender);
      EXPECT_DOUBLE_EQ(left.at, s.left) << c.why << " step " << i;
      EXPECT_DOUBLE_EQ(right.at, s.right) << c.why << " step " << i;
      char leader = manager.active() == &left ? 'L' : manager.active() == &right ? 'R' : '-';
      EXPECT_EQ(leader, s.leader) << c.why << " step " << i;
      // The manager counts as scrolling exactly while it has a leader.
      EXPECT_EQ(manager.scrolling(), s.leader != '-') << c.why << " step " << i;
      ++i;
    }
  }
}

TEST(SyncScroll, OnlyAttachedRegisteredListsFollow) {
  FakeList left, right, hidden;
  // Registered but not attached, so it must be passed over when the others are moved.
  hidden.shown = false;
  SyncScrollControllerManager manager;
  for (auto* l : {&left, &right, &hidden}) manager.registerScrollController(l);
  manager.processNotification(ScrollNotification::start, &left);
  left.at = 12;
  manager.processNotification(ScrollNotification::update, &left);
  EXPECT_EQ(right.jumps, 1);
  EXPECT_EQ(hidden.jumps, 0);
  EXPECT_EQ(left.jumps, 0) << "the leader is not moved";
  manager.unregisterScrollController(&right);
  left.at = 20;
  manager.processNotification(ScrollNotification::update, &left);
  // The list no longer registered stays at 12 while the leader goes on to 20.
  EXPECT_DOUBLE_EQ(right.at, 12);
  // A leader that leaves frees the others.
  manager.unregisterScrollController(&left);
  EXPECT_FALSE(manager.scrolling());
  manager.processNotification(ScrollNotification::start, &hidden);
  // Being detached only keeps a list from being moved; it may still lead once it starts to scroll.
  EXPECT_EQ(manager.active(), &hidden);
}

// A list that, like a real one, reports its own movement when it is jumped.
struct EchoingList : FakeList {
  // Must be set before the first jump, because jumpTo reports through it.
  SyncScrollControllerManager* manager = nullptr;
  void jumpTo(double offset) override {
    // The offset is stored first, so the report already shows the new position. It reaches the
    // manager while that is still handling the leader's update.
    FakeList::jumpTo(offset);
    manager->processNotification(ScrollNotification::update, this);
  }
};

// The left list's update to 33 jumps the right one, which reports an update in turn. That report
// comes from a list that does not lead, so it ends there; otherwise each jump would set off
// another in the opposite list.
TEST(SyncScroll, TheFollowersOwnReportsAreIgnored) {
  SyncScrollControllerManager manager;
  EchoingList left, right;
  left.manager = right.manager = &manager;
  manager.registerScrollController(&left);
  manager.registerScrollController(&right);
  manager.processNotification(ScrollNotification::start, &left);
  left.at = 33;
  manager.processNotification(ScrollNotification::update, &left);
  EXPECT_DOUBLE_EQ(right.at, 33);
  EXPECT_EQ(right.jumps, 1);
  EXPECT_EQ(left.jumps, 0) << "the echo does not move the leader back";
}

// Drags over a view 300 pixels wide, each step (ms since the last, total dx).
TEST(SwipeDismissMotion, FarOrFastDragsLeaveTheOthersSlideBack) {
  using Step = std::pair<int, double>;
  // The limit of 40 % is 120 of the 300 pixels: 130 and -125 pass it and 90 does not. The flick
  // covers only 60 pixels but moves 30 of them in 20 ms. The flick back stands at 60 after losing
  // 75 pixels in 40 ms, so its speed points away from the side it is on. The stopped drag was fast
  // at first, then rested for 300 ms, which leaves no speed at the release.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool leaves;
    double side;  // where it ends up: 300, -300 or 0
  } cases[] = {
      {"slowly past 40 %", {{50, 40}, {50, 80}, {50, 120}, {50, 130}}, true, 300},
      {"slowly to the left past 40 %", {{50, -60}, {50, -125}}, true, -300},
      {"slowly to 30 %", {{50, 30}, {50, 60}, {50, 90}}, false, 0},
      {"a quick flick of 20 % to the left", {{20, -30}, {20, -60}}, true, -300},
      {"a quick flick back against a slow drag", {{50, 45}, {50, 90}, {50, 135}, {20, 95}, {20, 60}}, false, 0},
      {"a drag stopped before the release", {{10, 60}, {300, 60}}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::VirtualScheduler clock;
    int dismissed = 0;
    SwipeDismissMotion swipe(clock, [&] { ++dismissed; });
    swipe.begin(300);
    for (auto [ms, dx] : c.steps) {
      clock.advance(Millis(ms));
      // drag takes the whole distance since begin, not the step, so the offset at the release
      // equals the last value in the table.
      swipe.drag(dx);
    }
    const double released = c.steps.back().second;
    EXPECT_DOUBLE_EQ(swipe.offset(), released);
    swipe.end();
    // The slide takes its share of 200 ms: the distance left over the width.
    const auto slide = Millis(static_cast<int>(std::ceil(200 * std::abs(c.side - released) / 300)));
    // From 130 to 300 the slide takes 200 * 170 / 300, rounded up to 114 ms, and after 57 ms the
    // view is near 215. The tolerance of 2 pixels covers the rounding to whole milliseconds.
    clock.advance(slide / 2);
    EXPECT_NEAR(swipe.offset(), (released + c.side) / 2, 2);
    EXPECT_TRUE(swipe.animating());
    // Subtracting the first half keeps the odd millisecond: 117 ms is advanced as 58 and 59.
    clock.advance(slide - slide / 2);
    EXPECT_DOUBLE_EQ(swipe.offset(), c.side);
    EXPECT_DOUBLE_EQ(swipe.heightFactor(), 1);
    if (!c.leaves) {
      EXPECT_EQ(swipe.phase(), SwipeDismissMotion::Phase::rest);
      // A long wait, so that a late call of the callback would show.
      clock.advance(Millis(1000));
      EXPECT_EQ(dismissed, 0);
      continue;
    }
    EXPECT_EQ(swipe.phase(), SwipeDismissMotion::Phase::shrinking);
    swipe.begin(300);  // a press on a leaving view changes nothing
    // Once it is off to the side, the view loses its height over 300 ms. Halfway the factor is
    // 0.5, and the callback waits for the end.
    clock.advance(Millis(150));
    EXPECT_DOUBLE_EQ(swipe.heightFactor(), 0.5);
    EXPECT_EQ(dismissed, 0);
    clock.advance(Millis(150));
    EXPECT_EQ(swipe.phase(), SwipeDismissMotion::Phase::gone);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(swipe.animating());
  }
}

TEST(SwipeDismissMotion, AViewSlidingBackIsCaughtWhereItIs) {
  async::VirtualScheduler clock;
  int dismissed = 0;
  SwipeDismissMotion swipe(clock, [&] { ++dismissed; });
  // A width of 0 gives no distance to measure against, so the drag after it is ignored and the
  // motion stays at rest.
  swipe.begin(0);  // not laid out yet: no drag
  swipe.drag(50);
  EXPECT_EQ(swipe.phase(), SwipeDismissMotion::Phase::rest);
  swipe.begin(300);
  // 90 pixels is under the limit of 120 and 30 pixels per 100 ms is slow, so the release sends the
  // view back.
  for (double dx : {30, 60, 90}) {
    clock.advance(Millis(100));
    swipe.drag(dx);
  }
  swipe.end();
  clock.advance(Millis(30));  // half of its 60 ms way back
  EXPECT_DOUBLE_EQ(swipe.offset(), 45);
  // The new drag starts from the 45 pixels still showing, so 80 more make 125 and pass the limit.
  // Counted from 0, the 80 would not be enough.
  swipe.begin(300);
  for (double dx : {40, 80}) {  // 45 + 80: past 40 %
    clock.advance(Millis(100));
    swipe.drag(dx);
  }
  swipe.end();
  // Covers the rest of the slide, 200 * 175 / 300 or about 117 ms, and the 300 ms of shrinking.
  clock.advance(Millis(1000));
  EXPECT_EQ(dismissed, 1);
}

// The letter n stands for a listener and c for the callback given at construction. Three writes
// give three pairs, each with the listener first, although the third write repeats the value 12.
TEST(ScrollShadowModel, EveryWriteNotifiesThenCallsBack) {
  std::string events;
  models::ScrollShadowModel model([&] { events += "c"; });
  model.addListener([&] { events += "n"; });
  EXPECT_DOUBLE_EQ(model.verticalOffset(), 0);
  EXPECT_DOUBLE_EQ(model.horizontalOffset(), 0);
  model.setHorizontalOffset(30);
  model.setVerticalOffset(12);
  model.setVerticalOffset(12);
  EXPECT_EQ(events, "ncncnc") << "an unchanged value still notifies and calls back";
  EXPECT_DOUBLE_EQ(model.horizontalOffset(), 30);
  EXPECT_DOUBLE_EQ(model.verticalOffset(), 12);
  // Without a callback the model still tells its listeners.
  models::ScrollShadowModel quiet;
  int heard = 0;
  quiet.addListener([&] { ++heard; });
  quiet.setHorizontalOffset(5);
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace tw::ui::widgets
