/*
 * Checks the group dimensions with hand-made draws, looking at which keys are hit, the bucket
 * names and the numbers derived from the constructor arguments. Hits() reduces a buffer to the
 * list of its zero entries, so each expectation reads as a list of key indexes. The last test
 * covers a group text that the codec refuses and a table first built by several threads at once.
 */
#include "backend/filter/qxc/omit/zu.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tw::filter::qxc::omit {
namespace {

std::vector<int> Hits(const filter::omit::Hit& dim, const std::vector<std::uint8_t>& draw) {
  auto b = dim.HitOf(draw);
  std::vector<int> keys;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (b[k] == 0) keys.push_back(static_cast<int>(k));
  }
  // The buffer has one entry per group text, even where the table holds fewer rows.
  EXPECT_EQ(b.size(), static_cast<std::size_t>(dim.Len()));
  filter::omit::PutOmitBuffer(std::move(b));
  return keys;
}

TEST(QxcGroupDimensions, PositionGroups) {
  const HitDwZu one(0, 1, 1500000, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  // 15000000 / 1500000 gives 10, whatever the key.
  EXPECT_EQ(one.Cycle(0), 10);
  EXPECT_EQ(one.Bucket(), "dw.zu.0.m.1");
  EXPECT_EQ(Hits(one, {3, 1, 4, 1, 5, 9, 12}), std::vector<int>{3});
  const HitDwZu three(2, 3, 4500000, {"012", "345", "678", "459"});
  EXPECT_EQ(three.Bucket(), "dw.zu.2.m.3");
  EXPECT_EQ(three.Num(1), 4500000);
  EXPECT_DOUBLE_EQ(three.Cycle(1), 15000000.0 / 4500000);
  EXPECT_EQ(three.Key(3), "3");
  // The third number, 4, is in both "345" and "459", so one draw can hit several keys.
  EXPECT_EQ(Hits(three, {0, 0, 4, 0, 0, 0, 0}), (std::vector<int>{1, 3}));
  EXPECT_EQ(Hits(three, {0, 0, 9, 0, 0, 0, 0}), std::vector<int>{3});
  // The seventh position's 10-14 is in no digit group; a short draw hits nothing.
  EXPECT_TRUE(Hits(HitDwZu(6, 3, 1, {"012"}), {1, 1, 1, 1, 1, 1, 12}).empty());
  EXPECT_TRUE(Hits(three, {0, 0}).empty());
}

TEST(QxcGroupDimensions, LeadingPositionGroups) {
  const HitQ4Zu q4(4, 1, {"0123", "4567", "0189"});
  EXPECT_EQ(q4.Bucket(), "v2.q4.m.4");
  EXPECT_EQ(Hits(q4, {3, 2, 2, 0, 9, 9, 14}), std::vector<int>{0});
  // The fourth number, 4, is outside "0123", so the counters add up to 3 instead of 4.
  EXPECT_TRUE(Hits(q4, {3, 2, 2, 4, 9, 9, 14}).empty());
  EXPECT_EQ(Hits(q4, {8, 9, 0, 1, 5, 5, 0}), std::vector<int>{2});
  const HitQ5Zu q5(5, 1, {"01234"});
  EXPECT_EQ(q5.Bucket(), "v2.q5.m.5");
  EXPECT_EQ(Hits(q5, {4, 3, 2, 1, 0, 9, 1}), std::vector<int>{0});
  EXPECT_TRUE(Hits(q5, {4, 3, 2, 1, 5, 0, 1}).empty());
  const HitQ6Zu q6(7, 1, {"0123456", "3456789"});
  EXPECT_EQ(q6.Bucket(), "v1.q6.m.7");
  EXPECT_EQ(Hits(q6, {3, 4, 5, 6, 3, 4, 14}), (std::vector<int>{0, 1}));
  EXPECT_EQ(q6.Index(utils::ByteBuffer{}).error().message(), "implement me");
}

TEST(QxcGroupDimensions, TableStopsAtTheFirstUnreadableGroupAndBuildsOnce) {
  const HitDwZu dim(0, 2, 1, {"01", "23", "4x", "56"});
  EXPECT_EQ(dim.Len(), 4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&dim] { dim.Init(); });
  for (auto& t : threads) t.join();
  // Number 3 is in "23", the second and last group read before the table ends.
  EXPECT_EQ(Hits(dim, {3, 0, 0, 0, 0, 0, 0}), std::vector<int>{1});
  EXPECT_TRUE(Hits(dim, {5, 0, 0, 0, 0, 0, 0}).empty());  // after the refused "4x"
}

}  // namespace
}  // namespace tw::filter::qxc::omit
