#include "frontend/core/async/task.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/testing/testing.h"

namespace tw::ui::async {
namespace {

using namespace std::chrono_literals;

Task<int> addLater(Scheduler& s, int a, int b) {
  co_await sleep(s, 100ms);
  co_return a + b;
}

Task<int> failLater(Scheduler& s) {
  co_await sleep(s, 10ms);
  throw std::runtime_error("boom");
}

Task<std::string> chain(Scheduler& s, std::vector<std::string>& order) {
  order.push_back("start");
  int x = co_await addLater(s, 1, 2);
  order.push_back("after add");
  try {
    co_await failLater(s);
  } catch (const std::runtime_error& e) {
    order.push_back(e.what());
  }
  co_return std::to_string(x);
}

TEST(Task, StepsRunInOrderOnTheVirtualClock) {
  VirtualScheduler clock;
  std::vector<std::string> order;
  auto t = chain(clock, order);
  EXPECT_EQ(order, (std::vector<std::string>{"start"}));  // eager up to the first wait
  EXPECT_FALSE(t.done());
  clock.advance(99ms);
  EXPECT_FALSE(t.done());
  clock.advance(1ms);
  EXPECT_EQ(order.size(), 2u);
  clock.advance(10ms);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.get(), "3");
  EXPECT_EQ(order.back(), "boom");
  EXPECT_EQ(clock.now(), 110ms);
}

TEST(Task, DroppedTaskRunsToItsEndAndReportsItsError) {
  VirtualScheduler clock;
  std::vector<std::string> errors;
  setUnhandledErrorHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  int finished = 0;
  {
    auto t = [](Scheduler& s, int& f) -> Task<void> {
      co_await sleep(s, 5ms);
      ++f;
    }(clock, finished);
    failLater(clock).detach();
  }
  clock.advance(20ms);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
  setUnhandledErrorHandler({});
}

TEST(Completer, ResumesTheWaiterWithValueOrError) {
  Completer<int> c;
  auto t = c.future();
  EXPECT_FALSE(t.done());
  c.complete(7);
  c.complete(8);  // only the first completion counts
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.get(), 7);

  Completer<int> e;
  auto u = e.future();
  e.completeError(std::make_exception_ptr(std::logic_error("nope")));
  ASSERT_TRUE(u.done());
  EXPECT_THROW(u.get(), std::logic_error);
}

TEST(VirtualScheduler, FiresInDueOrderAndHonoursCancel) {
  VirtualScheduler clock;
  std::vector<int> fired;
  clock.schedule(30ms, [&] { fired.push_back(3); });
  auto id = clock.schedule(10ms, [&] { fired.push_back(1); });
  clock.schedule(20ms, [&] {
    fired.push_back(2);
    clock.schedule(0ms, [&] { fired.push_back(22); });
  });
  clock.cancel(id);
  clock.advance(25ms);
  EXPECT_EQ(fired, (std::vector<int>{2, 22}));
  clock.advance(5ms);
  EXPECT_EQ(fired, (std::vector<int>{2, 22, 3}));
}

TEST(MainLoopScheduler, TimersAndPostsRunOnTheMainContext) {
  MainLoopScheduler s;
  std::vector<std::string> fired;
  s.schedule(20ms, [&] { fired.push_back("timer"); });
  auto cancelled = s.schedule(5ms, [&] { fired.push_back("cancelled"); });
  s.post([&] { fired.push_back("post"); });
  s.cancel(cancelled);
  EXPECT_TRUE(fired.empty());  // never from inside the call
  ASSERT_TRUE(testing::runUntil([&] { return fired.size() == 2; }, 2s));
  EXPECT_EQ(fired, (std::vector<std::string>{"post", "timer"}));
}

// A screen check moves the app's clock: the timers on the way fire in due
// order, each seeing its own due time, and the rest keep their remaining time.
TEST(MainLoopScheduler, AdvancingFiresTheTimersOnTheWayInOrder) {
  MainLoopScheduler s;
  std::vector<std::string> fired;
  const Millis start = s.now();
  int ticks = 0;
  std::function<void()> tick = [&] {
    fired.push_back("tick@" + std::to_string((s.now() - start).count() / 1000));
    if (++ticks < 5) s.schedule(1s, tick);
  };
  s.schedule(1s, tick);
  s.schedule(2500ms, [&] { fired.push_back("half"); });
  auto cancelled = s.schedule(2s, [&] { fired.push_back("cancelled"); });
  s.schedule(10s, [&] { fired.push_back("late"); });
  s.cancel(cancelled);
  s.advance(3s);
  EXPECT_EQ(fired, (std::vector<std::string>{"tick@1", "tick@2", "half", "tick@3"}));
  EXPECT_GE(s.now() - start, 3s);
  // The late timer is left 7 s; moving on by 6 s leaves it about one real second.
  s.advance(6s);
  EXPECT_EQ(fired.size(), 6u);  // ticks at 4 and 5 s
  ASSERT_TRUE(testing::runUntil([&] { return fired.back() == "late"; }, 3s));
}

}  // namespace
}  // namespace tw::ui::async
