/*
 * Checks the queue's timing on a virtual clock, which moves only when advanced, so that bar
 * changes can be pinned to the millisecond without real waiting. The other tests check number
 * reading, percentages, titles and colours against fixed values.
 */
#include "frontend/core/alerts/alerts.h"

#include <gtest/gtest.h>

namespace tw::ui::alerts {
namespace {

using namespace std::chrono_literals;

TEST(NotificationQueue, ReplacingBarsLeaveAtOnceQueuedBarsWait) {
  async::VirtualScheduler clock;
  NotificationQueue q(clock);
  q.show({"第一", 3, MessageType::info}, true);
  clock.advance(500ms);
  q.show({"第二", 3, MessageType::warning}, true);
  ASSERT_TRUE(q.current());
  EXPECT_EQ(q.current()->text, "第二");
  // The second one stays for its full time.
  clock.advance(2900ms);
  // The clock stands at 3,400 ms. The first bar's timer, if still running, would have cleared the
  // current bar at 3,000; the second, shown at 500, ends at 3,500.
  EXPECT_TRUE(q.current());
  clock.advance(100ms);
  EXPECT_FALSE(q.current());

  // Nothing is showing, so this bar starts at once although it is queued; the next one's six
  // seconds count only from its own start.
  q.show({"甲", 1, MessageType::info}, false);
  q.show({"乙", 6, MessageType::error}, false);
  EXPECT_EQ(q.current()->text, "甲");
  EXPECT_EQ(q.waiting(), 1u);
  clock.advance(1000ms);
  EXPECT_EQ(q.current()->text, "乙");
  clock.advance(5999ms);
  EXPECT_EQ(q.current()->text, "乙");
  clock.advance(1ms);
  EXPECT_FALSE(q.current());
}

TEST(Alerts, IntegerInputAndPercentages) {
  // A max of 0 or -1 sets no limit, while 100 cuts 150 down to 100. The last text exceeds 64 bits
  // and gives none rather than a clamped number.
  struct Case {
    const char* text;
    std::int64_t max;
    std::optional<std::int64_t> want;
  } cases[] = {{"150", 100, 100}, {"150", 0, 150}, {"7", 100, 7},  {"0", 100, std::nullopt},
               {"-3", 100, std::nullopt}, {"abc", 100, std::nullopt}, {"", 5, std::nullopt},
               {" 12 ", -1, 12}, {"1.5", 0, std::nullopt}, {"99999999999999999999", 0, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(readPositiveInt(c.text, c.max), c.want) << c.text << " max " << c.max;
  EXPECT_EQ(progressPercent(0.374), "37%");
  EXPECT_EQ(progressPercent(0.375), "38%");
  EXPECT_EQ(progressPercent(1), "100%");
  EXPECT_EQ(progressPercent(0.996), "100%");
  EXPECT_EQ(progressPercent(0.004), "0%");
}

TEST(Alerts, KindsGiveTitlesAndSchemeColours) {
  auto s = theme::ColorScheme::fromSeed(0xFFFF5722, false);
  EXPECT_EQ(defaultTitle(MessageType::custom), "提示");
  EXPECT_EQ(defaultTitle(MessageType::info), "信息");
  // 0x96 is the alpha of 150.
  EXPECT_EQ(messageColor(MessageType::warning, s), (s.error & 0xFFFFFFu) | 0x96000000u);
  EXPECT_EQ(messageColor(MessageType::success, s), s.tertiary);
  EXPECT_EQ(notificationStyle(MessageType::error).background, 0xFFD32F2Fu);
  EXPECT_EQ(notificationStyle(MessageType::info).background, 0xFF37474Fu);
}

}  // namespace
}  // namespace tw::ui::alerts
