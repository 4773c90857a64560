// The five-digit omission dimensions: the keys that draws hit, buckets,
// cycles and per-key numbers, and their statistics over the real history.
#include "backend/filter/p5/omit.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "backend/filter/omit/testing/hits.h"
#include "backend/filter/omit/testing/independent.h"
#include "backend/filter/utils/p5/p5.h"
#include "tests/support/draws.h"

namespace tw::filter::p5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

using omit::testing::Hits;

// Every group of n distinct digits, ascending ("01", "02" ... "89").
std::vector<std::string> Groups(int n) {
  std::vector<std::string> out;
  // Each mask is one subset of the ten digits, with bit d standing for digit d, so a group's
  // digits come out distinct and ascending. For n = 2, mask 10 has bits 1 and 3 set and gives
  // "13".
  for (int mask = 0; mask < 1024; ++mask) {
    if (__builtin_popcount(static_cast<unsigned>(mask)) != n) continue;
    std::string g;
    for (int d = 0; d < 10; ++d) {
      if (mask & (1 << d)) g += static_cast<char>('0' + d);
    }
    out.push_back(g);
  }
  // Mask order is not text order: mask 6 ("12") comes before mask 9 ("03"). After sorting, a
  // group's index, which serves as its key, follows the text.
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the expected result for Hits: the indexes of the groups that satisfy the predicate, in
// ascending order. The predicate is a plain function pointer, so a lambda passed here must not
// capture anything.
std::vector<int> KeysOf(const std::vector<std::string>& groups, bool (*hit)(const std::string&)) {
  std::vector<int> keys;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (hit(groups[k])) keys.push_back(static_cast<int>(k));
  }
  return keys;
}

TEST(FiveDigitOmission, PositionsSumsAndLastTwo) {
  const OmitHitDw third(2);
  EXPECT_EQ(Hits(third, {1, 2, 7, 4, 5}), std::vector<int>{7});
  EXPECT_EQ(third.Bucket(), "dw2");
  EXPECT_EQ(third.Len(), 10);
  EXPECT_EQ(third.Cycle(3), 10);
  EXPECT_EQ(third.Num(9), 10000);
  EXPECT_EQ(third.Key(-2024), "-2024");
  // The digit at each position equals the position's index, so a dimension that reads the wrong
  // position reports a wrong key.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(PositionHit(i).Bucket(), "dw" + std::to_string(i));
    EXPECT_EQ(Hits(PositionHit(i), {0, 1, 2, 3, 4}), std::vector<int>{i});
  }

  const HitHz hz;
  // Sums 0 to 9 share key 0, sums 36 to 45 share key 27, and a sum s between them has key s - 9:
  // 1+2+3+4+5 = 15 gives 6. A one-byte draw is taken as the sum itself, so 22 gives 13.
  const struct {
    Bytes draw;
    int key;
  } sums[] = {
      {{0, 0, 0, 0, 9}, 0}, {{9, 9, 9, 9, 0}, 27}, {{1, 2, 3, 4, 5}, 6}, {{0, 0, 0, 0, 0}, 0},
      {{9, 9, 9, 9, 9}, 27}, {{1, 0, 0, 0, 9}, 1},  {{9, 9, 9, 8, 0}, 26}, {{22}, 13}, {{36}, 27},
  };
  for (const auto& s : sums) {
    EXPECT_EQ(Hits(hz, s.draw), std::vector<int>{s.key}) << s.key;
    // Index reads a five-byte buffer, so the one-byte sums are left out. EXPECT_EQ does not leave
    // the function on a failure, so the buffer still goes back.
    if (s.draw.size() == 5) {
      auto b = utils::GetBuffer(5);
      std::copy(s.draw.begin(), s.draw.end(), b.B.begin());
      EXPECT_EQ(hz.Index(b), s.key);
      utils::PutBuffer(b);
    }
  }
  EXPECT_EQ(hz.Bucket(), "hz");
  EXPECT_EQ(hz.Len(), 28);
  // 13 is no digit, so the draw has no hit at all, although its plain total of 25 would map to key
  // 16.
  EXPECT_TRUE(Hits(hz, {1, 2, 13, 4, 5}).empty());
  // Combinations per sum key counted here: the number of five-digit
  // combinations with sum s is the coefficient of x^s in (1 + x + ... + x^9)^5.
  std::vector<std::int64_t> poly = {1};
  // Each round adds one more digit: the count for sum a is carried to the sums a + 0 to a + 9.
  // Five rounds grow the list from 1 entry to 46, one for each sum 0 to 45.
  for (int i = 0; i < 5; ++i) {
    std::vector<std::int64_t> next(poly.size() + 9, 0);
    for (std::size_t a = 0; a < poly.size(); ++a) {
      for (std::size_t d = 0; d < 10; ++d) next[a + d] += poly[a];
    }
    poly = next;
  }
  std::int64_t total = 0;
  for (int k = 0; k < 28; ++k) {
    std::int64_t want = 0;
    // Folds the sums into keys as the table above does. Key 1 holds only sum 10 with 996
    // combinations, while key 0 collects sums 0 to 9 with 2002.
    for (int s = 0; s <= 45; ++s) want += (s <= 9 ? 0 : s <= 35 ? s - 9 : 27) == k ? poly[static_cast<std::size_t>(s)] : 0;
    EXPECT_EQ(hz.Num(k), want) << k;
    EXPECT_DOUBLE_EQ(hz.Cycle(k), 100000.0 / static_cast<double>(want)) << k;
    total += hz.Num(k);
  }
  EXPECT_EQ(total, 100000);
  EXPECT_EQ(hz.Num(0), 2002);
  EXPECT_EQ(hz.Num(1), 996);
  EXPECT_EQ(hz.Num(2), 1340);
  EXPECT_EQ(hz.Num(13), 6000);
  EXPECT_EQ(hz.Num(14), 6000);
  EXPECT_EQ(hz.Num(27), 2002);

  const HitH2 h2;
  // The key is the number formed by the last two digits, so 0 and 7 give 7. A draw that is one
  // digit short gives no key.
  EXPECT_EQ(Hits(h2, {1, 2, 3, 4, 5}), std::vector<int>{45});
  EXPECT_EQ(Hits(h2, {9, 9, 9, 0, 7}), std::vector<int>{7});
  EXPECT_TRUE(Hits(h2, {1, 2, 3, 4}).empty());
  EXPECT_EQ(h2.Bucket(), "h2");
  EXPECT_EQ(h2.Len(), 100);
  for (int k : {0, 45, 99}) {
    EXPECT_EQ(h2.Cycle(k), 100);
    EXPECT_EQ(h2.Num(k), 1000);
  }
}

TEST(FiveDigitOmission, DigitGroups) {
  const auto pairs = Groups(2);
  ASSERT_EQ(pairs.size(), 45u);
  // A pair is hit when the digit at the position is one of its two, which holds for 2 of 10
  // digits: 20000 of 100000 draws, or a cycle of 5. The bucket name shows the position plus 10,
  // then the group size.
  const HitDwZu first(0, 2, 20000, pairs);
  EXPECT_EQ(first.Bucket(), "v8.dw10.m.2");
  EXPECT_EQ(first.Len(), 45);
  EXPECT_EQ(first.Num(3), 20000);
  EXPECT_EQ(first.Cycle(3), 5);
  const auto holds3 = KeysOf(pairs, [](const std::string& g) { return g.find('3') != std::string::npos; });
  ASSERT_EQ(holds3.size(), 9u);
  EXPECT_EQ(Hits(first, {3, 0, 0, 0, 0}), holds3);
  EXPECT_EQ(Hits(HitDwZu(4, 2, 20000, pairs), {0, 0, 0, 0, 3}), holds3);
  EXPECT_EQ(HitDwZu(4, 9, 90000, Groups(9)).Bucket(), "v8.dw14.m.9");
  EXPECT_TRUE(Hits(first, {12, 0, 0, 0, 0}).empty());

  const auto fours = Groups(4);
  ASSERT_EQ(fours.size(), 210u);
  // A group is hit when it contains all of the first four digits. With four digits to choose from,
  // that is 4 x 4 x 4 x 4 fronts times 10 free last digits, or 2560 draws.
  const HitQ4Zu q4(4, 2560, fours);
  EXPECT_EQ(q4.Bucket(), "v2.q4.m.4");
  EXPECT_DOUBLE_EQ(q4.Cycle(0), 100000.0 / 2560);
  EXPECT_EQ(q4.Num(7), 2560);
  EXPECT_EQ(Hits(q4, {1, 2, 3, 4, 9}), KeysOf(fours, [](const std::string& g) { return g == "1234"; }));
  // The front 1, 1, 2, 3 needs only three distinct digits, so the fourth member of the group may
  // be any of the other seven.
  const auto with123 = KeysOf(fours, [](const std::string& g) {
    return g.find('1') != std::string::npos && g.find('2') != std::string::npos && g.find('3') != std::string::npos;
  });
  ASSERT_EQ(with123.size(), 7u);
  EXPECT_EQ(Hits(q4, {1, 1, 2, 3, 0}), with123);
  // A repeated front digit counts each time: 5555 lies in every group with 5.
  EXPECT_EQ(Hits(q4, {5, 5, 5, 5, 0}), KeysOf(fours, [](const std::string& g) { return g.find('5') != std::string::npos; }));
  EXPECT_TRUE(Hits(q4, {1, 2, 3, 12, 0}).empty());
  EXPECT_EQ(Hits(HitQ4Zu(6, 12960, Groups(6)), {0, 1, 2, 3, 4}).size(), 15u);  // 0123 with two of the other six

  // Groups from the first text the codec refuses on stay without a hit; the
  // table is built once under concurrent first use.
  const HitDwZu broken(1, 2, 20000, {"01", "23", "4x", "45"});
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&broken] { broken.Init(); });
  for (auto& t : threads) t.join();
  // Position 1 holds 3, which of these texts only "23" at index 1 contains. The digit 4 occurs in
  // "4x" and in the valid "45" behind it, and neither is hit.
  EXPECT_EQ(Hits(broken, {0, 3, 0, 0, 0}), std::vector<int>{1});
  EXPECT_TRUE(Hits(broken, {0, 4, 0, 0, 0}).empty());
}

TEST(FiveDigitOmission, StatisticsOverTheRealHistory) {
  auto rows = tw::testing::ReadDrawFile("p5");
  // This must stop the test: with fewer than 300 rows, end() - 300 below would point before the
  // beginning.
  ASSERT_GT(rows.size(), 300u);
  rows.erase(rows.begin(), rows.end() - 300);
  const utils::p5::code codec;
  std::vector<omit::testing::Draw> draws;
  std::vector<omit::CodeItem> items;
  for (const auto& r : rows) {
    draws.push_back({r.issue, {}, r.code, r.issue});
    auto ds = codec.NewDs(r.code);
    // A refused code leaves no value to dereference two lines on, so the test stops here and names
    // the code.
    ASSERT_TRUE(ds) << r.code;
    items.push_back({*ds, r.issue, r.issue});
  }
  // The numbers follow from the group sizes: 3 of 10 digits at one position give 30000, and 5 x 5
  // x 5 x 5 x 10 gives 6250. Each dimension is then compared with a second calculation that starts
  // from the draw texts.
  std::vector<std::shared_ptr<omit::Hit>> dims = {
      std::make_shared<OmitHitDw>(0), std::make_shared<OmitHitDw>(4), std::make_shared<HitHz>(),
      std::make_shared<HitH2>(),      std::make_shared<HitDwZu>(2, 3, 30000, Groups(3)),
      std::make_shared<HitQ4Zu>(5, 6250, Groups(5))};
  for (const auto& m : dims) {
    SCOPED_TRACE(m->Bucket());
    auto got = omit::CalcOmitByCode(items, *m);
    ASSERT_TRUE(got);
    const omit::Item want = omit::testing::Independent(draws, draws.size(), *m, codec);
    EXPECT_EQ(got->Count, want.Count);
    EXPECT_EQ(got->Value, want.Value);
    EXPECT_EQ(got->Max, want.Max);
    EXPECT_EQ(got->Previous, want.Previous);
    EXPECT_EQ(got->Num, want.Num);
    EXPECT_EQ(got->Cycle, want.Cycle);
  }
  // The units digit's current gaps, straight from the draw texts.
  auto got = omit::CalcOmitByCode(items, OmitHitDw(4));
  ASSERT_TRUE(got);
  for (int d = 0; d < 10; ++d) {
    std::uint32_t gap = 0;
    // The gap returns to 0 on a draw with the digit and grows by 1 on each other draw, so the last
    // row decides the final value. A digit last seen in the third row from the end has a gap of 2.
    for (const auto& r : rows) gap = r.code[4] - '0' == d ? 0 : gap + 1;
    EXPECT_EQ(got->Value[static_cast<std::size_t>(d)], gap) << d;
  }
}

}  // namespace
}  // namespace tw::filter::p5
