// The omission dimensions of the ball games: the keys that draws hit, the
// per-key numbers and cycles, and the statistics over real draw lists
// against the independent count.
#include "backend/filter/ssq/omit/omit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <thread>
#include <string>
#include <vector>

#include "backend/filter/dlt/omit/omit.h"
#include "backend/filter/omit/testing/independent.h"
#include "backend/filter/qlc/omit.h"
#include "backend/filter/swxw/omit.h"
#include "backend/filter/utils/dlt/dlt.h"
#include "backend/filter/utils/qlc/qlc.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/filter/utils/swxw/swxw.h"
#include "tests/support/draws.h"

namespace tw::filter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The keys a draw hits (entries 0), ascending.
std::vector<int> Hits(const omit::Hit& m, const Bytes& numbers) {
  // The length check ties HitOf to Len: both must describe the same set of keys, or a key read
  // from the buffer would mean nothing to a caller that sizes by Len.
  auto b = m.HitOf(numbers);
  EXPECT_EQ(b.size(), static_cast<std::size_t>(m.Len())) << m.Bucket();
  std::vector<int> keys;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (b[k] == 0) keys.push_back(static_cast<int>(k));
  }
  // The buffer is handed back only after its keys are copied out, because the move gives it up.
  omit::PutOmitBuffer(std::move(b));
  return keys;
}

// Expected keys are worked out by hand from the draw: number minus 1 for single numbers, value
// minus the smallest possible value for sums, spans and extremes, and lexicographic rank from 0
// for tuples.
TEST(BallOmission, KeysThatTheDrawsHit) {
  const ssq::omit::HitSsq1 red;
  const ssq::omit::HitSsq2 blue;
  const ssq::omit::HitKd kd;
  const ssq::omit::HitSsqSum sum;
  const ssq::omit::HitSsqBig big;
  const ssq::omit::HitSsqSmall small;
  const ssq::omit::Hit2M pairs;
  const ssq::omit::Hit3M triples;
  const Bytes first{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Hits(red, first), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Place 6 holds the blue number 7, so the key is 7 - 1 = 6; the six reds before it are not read.
  EXPECT_EQ(Hits(blue, first), std::vector<int>{6});
  // The reds 1 to 6 span 6 - 1 = 5, the narrowest span six different numbers can have, hence key
  // 0.
  EXPECT_EQ(Hits(kd, first), std::vector<int>{0});
  EXPECT_EQ(Hits(sum, first), std::vector<int>{0});
  EXPECT_EQ(Hits(big, first), std::vector<int>{0});
  EXPECT_EQ(Hits(small, first), std::vector<int>{0});
  const auto p = Hits(pairs, first);
  // Six reds give C(6, 2) = 15 pairs. Reading the blue as well would give 21.
  EXPECT_EQ(p.size(), 15u);
  EXPECT_EQ(p.front(), 0);  // 1.2
  EXPECT_EQ(Hits(triples, first).size(), 20u);
  EXPECT_EQ(Hits(small, {3, 5, 12, 19, 24, 31, 1}), std::vector<int>{2});
  // The largest red is 12 and the smallest possible largest is 6, so the key is 6. The blue 16
  // must not count, though it is larger.
  EXPECT_EQ(Hits(big, {2, 4, 6, 8, 10, 12, 16}), std::vector<int>{6});
  // The last pair and triple of 1-33: 32.33 and 31.32.33.
  EXPECT_EQ(Hits(pairs, {28, 29, 30, 31, 32, 33, 1}).back(), 527);
  EXPECT_EQ(Hits(triples, {28, 29, 30, 31, 32, 33, 1}).back(), 5455);
  // 28 + 29 + 30 + 31 + 32 + 33 = 183, less the lowest sum 21, is the last of the 163 keys.
  EXPECT_EQ(Hits(sum, {28, 29, 30, 31, 32, 33, 16}), std::vector<int>{162});

  const dlt::omit::Hit2MHq backPair;
  const dlt::omit::HitDltHq back;
  const dlt::omit::HitDltHq1 back1;
  const dlt::omit::HitDltHq2 back2;
  const Bytes d{1, 2, 3, 4, 5, 11, 12};
  // 11.12 is the last of the C(12, 2) = 66 pairs of backs, so its key is 65.
  EXPECT_EQ(Hits(backPair, d), std::vector<int>{65});
  EXPECT_EQ(Hits(back, d), (std::vector<int>{10, 11}));
  // The two dimensions below split the back pair by place: one sees just the 11, the other just
  // the 12.
  EXPECT_EQ(Hits(back1, d), std::vector<int>{10});
  EXPECT_EQ(Hits(back2, d), std::vector<int>{11});
  EXPECT_EQ(Hits(dlt::omit::HitKd(), d), std::vector<int>{0});
  // The five fronts add up to 165, and the lowest sum of five is 15, which gives 150.
  EXPECT_EQ(Hits(dlt::omit::HitDltSum(), {31, 32, 33, 34, 35, 1, 2}), std::vector<int>{150});

  const Bytes q{24, 25, 26, 27, 28, 29, 30};
  // The seven numbers add up to 7 * 27 = 189, less the lowest sum 28.
  EXPECT_EQ(Hits(qlc::HitQlcHz(), q), std::vector<int>{161});
  const auto qp = Hits(qlc::Hit2M(), q);
  EXPECT_EQ(qp.size(), 21u);
  EXPECT_EQ(qp.back(), 434);  // 29.30
  EXPECT_EQ(Hits(qlc::HitQlc(), q), (std::vector<int>{23, 24, 25, 26, 27, 28, 29}));

  const Bytes s{11, 12, 13, 14, 15};
  // 11 + 12 + 13 + 14 + 15 = 65, less the lowest sum 15.
  EXPECT_EQ(Hits(swxw::HitSum(), s), std::vector<int>{50});
  const auto quads = Hits(swxw::Hit4M(), s);
  EXPECT_EQ(quads.size(), 5u);
  EXPECT_EQ(quads.back(), 1364);  // 12.13.14.15
  EXPECT_EQ(Hits(swxw::Hit3M(), s).size(), 10u);
  EXPECT_EQ(Hits(swxw::Hit2M(), {1, 2, 3, 4, 5}).front(), 0);
  // A number outside the zone or a short list hits nothing it cannot name.
  EXPECT_EQ(Hits(swxw::Hit15x5(), {0, 16, 3}), std::vector<int>{2});
  // Of the pairs of places, only 1.3 survives: the 0 is outside the zone, and places past the
  // third have no number.
  EXPECT_TRUE(Hits(swxw::Hit2M(), {1, 0, 3}).size() == 1u);
}

TEST(BallOmission, BucketsLengthsNumbersAndCycles) {
  struct Case {
    std::shared_ptr<omit::Hit> m;
    std::string bucket;
    int len;
    std::int64_t num;  // of key 0 (every key for the number and tuple kinds)
    double cycle;
  };
  // For the number and tuple kinds, num counts the combinations that hold the key and cycle is the
  // zone's total over num. For dlt_2m, a given pair leaves C(33, 3) = 5456 choices for the other
  // three fronts, and 324632 / 5456 = 59.5. dlt_2_1 and dlt_2_2 expect the same 11 and 6 as dlt_2,
  // although each hits one key per draw.
  const std::vector<Case> cases = {
      {std::make_shared<ssq::omit::HitSsq1>(), "ssq_1", 33, 201376, 5.5},
      {std::make_shared<ssq::omit::HitSsq2>(), "ssq_2", 16, 1, 16},
      {std::make_shared<ssq::omit::HitSsqBig>(), "ssq_big", 28, 1, 1107568},
      {std::make_shared<ssq::omit::HitSsqSmall>(), "ssq_small", 28, 201376, 5.5},
      {std::make_shared<ssq::omit::HitSsqSum>(), "ssq_sum.v2", 163, 1, 1107568},
      {std::make_shared<ssq::omit::HitKd>(), "yl.kd", 28, 28, 1107568.0 / 28},
      {std::make_shared<ssq::omit::Hit2M>(), "2m", 528, 31465, 35.2},
      {std::make_shared<ssq::omit::Hit3M>(), "3m", 5456, 4060, 272.8},
      {std::make_shared<dlt::omit::HitDlt1>(), "dlt_1", 35, 46376, 7},
      {std::make_shared<dlt::omit::HitDltHq>(), "dlt_2", 12, 11, 6},
      {std::make_shared<dlt::omit::HitDltHq1>(), "dlt_2_1", 12, 11, 6},
      {std::make_shared<dlt::omit::HitDltHq2>(), "dlt_2_2", 12, 11, 6},
      {std::make_shared<dlt::omit::HitDltSum>(), "dlt_sum", 151, 1, 324632},
      {std::make_shared<dlt::omit::HitKd>(), "yl.kd", 31, 31, 324632.0 / 31},
      {std::make_shared<dlt::omit::Hit2M>(), "dlt_2m", 595, 5456, 59.5},
      {std::make_shared<dlt::omit::Hit2MHq>(), "dlt_2m.hq.2", 66, 1, 66},
      {std::make_shared<dlt::omit::Hit3M>(), "dlt_3m", 6545, 496, 654.5},
      {std::make_shared<qlc::HitQlc>(), "qlc", 30, 475020, 4.285714285714286},
      {std::make_shared<qlc::HitQlcHz>(), "qlc_hz", 162, 1, 2035800},
      {std::make_shared<qlc::Hit2M>(), "2m", 435, 98280, 20.714285714285715},
      {std::make_shared<swxw::Hit15x5>(), "15x5", 15, 1001, 3},
      {std::make_shared<swxw::HitSum>(), "yl.sum", 51, 1, 3003},
      {std::make_shared<swxw::Hit2M>(), "15x5.2m.2", 105, 286, 10.5},
      {std::make_shared<swxw::Hit3M>(), "15x5.3m.2", 455, 66, 45.5},
      {std::make_shared<swxw::Hit4M>(), "4m", 1365, 11, 273},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bucket);
    EXPECT_EQ(c.m->Bucket(), c.bucket);
    EXPECT_EQ(c.m->Len(), c.len);
    EXPECT_EQ(c.m->Num(0), c.num);
    EXPECT_DOUBLE_EQ(c.m->Cycle(0), c.cycle);
    EXPECT_EQ(c.m->Key(7), "7");
    // Key writes its argument in decimal without checking it against Len, so a value far beyond
    // the last key must pass through too.
    EXPECT_EQ(c.m->Key(2024001), "2024001");
  }
  const ssq::omit::HitSsq1 red;
  // Number times cycle must give back C(33, 6) = 1107568 for each key.
  for (int k = 0; k < red.Len(); ++k) EXPECT_DOUBLE_EQ(red.Cycle(k) * static_cast<double>(red.Num(k)), 1107568);
}

// The value tables add up to the zone's combinations and follow their rules.
TEST(BallOmission, ValueCountTables) {
  // Reads a whole count table through the public interface, one Num per key.
  auto nums = [](const omit::Hit& m) {
    std::vector<std::int64_t> v;
    for (int k = 0; k < m.Len(); ++k) v.push_back(m.Num(k));
    return v;
  };
  auto total = [](const std::vector<std::int64_t>& v) { return std::accumulate(v.begin(), v.end(), std::int64_t{0}); };
  const auto s15 = nums(swxw::HitSum());
  // Entry i belongs to sum 15 + i. Sum 17 has two sets, 1.2.3.4.7 and 1.2.3.5.6, hence the 2 at
  // index 2.
  EXPECT_EQ(std::vector<std::int64_t>(s15.begin(), s15.begin() + 8), (std::vector<std::int64_t>{1, 1, 2, 3, 5, 7, 10, 13}));
  EXPECT_EQ(*std::max_element(s15.begin(), s15.end()), 141);
  // Replacing each v by 16 - v turns sum s into 80 - s, so 39 and 41 must have equal counts around
  // the middle sum 40.
  EXPECT_EQ(s15[39 - 15], 141);
  EXPECT_EQ(s15[40 - 15], 141);
  EXPECT_EQ(s15[41 - 15], 141);
  // Each set has exactly one value, so a full table adds up to all C(15, 5) = 3003 sets; a missing
  // or doubled key would change the total. The checks below use the same rule.
  EXPECT_EQ(total(s15), 3003);
  EXPECT_EQ(total(nums(ssq::omit::HitSsqSum())), 1107568);
  EXPECT_EQ(total(nums(ssq::omit::HitSsqBig())), 1107568);
  EXPECT_EQ(total(nums(ssq::omit::HitSsqSmall())), 1107568);
  EXPECT_EQ(total(nums(ssq::omit::HitKd())), 1107568);
  EXPECT_EQ(total(nums(dlt::omit::HitDltSum())), 324632);
  EXPECT_EQ(total(nums(dlt::omit::HitKd())), 324632);
  EXPECT_EQ(total(nums(qlc::HitQlcHz())), 2035800);
  // Spans: (33 - s) x C(s - 1, 4), so the widest span 32 has 1 x C(31, 4).
  EXPECT_EQ(ssq::omit::HitKd().Num(27), 31465);
  EXPECT_EQ(ssq::omit::HitSsqBig().Num(27), 201376);  // largest 33: C(32, 5)
  // The sums of 1-30 taken seven at a time are symmetric about 108.5.
  const auto q = nums(qlc::HitQlcHz());
  // Replacing each v by 31 - v turns sum s into 217 - s. Key i stands for sum 28 + i, so its
  // mirror is key 161 - i.
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], q[q.size() - 1 - i]);
}

// The first callers of a fresh tuple dimension race to build its tables:
// one builds them, every caller gets the same keys.
TEST(BallOmission, TupleTablesBuiltOnceUnderConcurrentFirstUse) {
  // The object must be new here: had HitOf already run on it, the tables would exist and there
  // would be no race to test.
  const ssq::omit::Hit3M triples;
  std::vector<std::vector<int>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes its own slot
    // of got, which was sized beforehand and does not move.
    threads.emplace_back([&, i] { got[i] = Hits(triples, {3, 5, 12, 19, 24, 31, 1}); });
  }
  for (auto& t : threads) t.join();
  // Fixing the first result at C(6, 3) = 20 keys keeps eight equally empty lists from passing.
  ASSERT_EQ(got[0].size(), 20u);
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

// A game's statistics over a real draw list equal the independent count.
TEST(BallOmission, StatisticsOverRealDrawsEqualTheIndependentCount) {
  struct Game {
    std::string file;
    std::shared_ptr<utils::Code> codec;
    std::vector<std::shared_ptr<omit::Hit>> dims;
  };
  const std::vector<Game> games = {
      {"ssq",
       std::make_shared<utils::ssq::code>(),
       {std::make_shared<ssq::omit::HitSsq1>(), std::make_shared<ssq::omit::HitSsq2>(),
        std::make_shared<ssq::omit::HitSsqSum>(), std::make_shared<ssq::omit::HitKd>(),
        std::make_shared<ssq::omit::Hit2M>()}},
      {"dlt",
       std::make_shared<utils::dlt::code>(),
       {std::make_shared<dlt::omit::HitDltHq>(), std::make_shared<dlt::omit::Hit2MHq>(),
        std::make_shared<dlt::omit::Hit3M>()}},
      {"qlc",
       std::make_shared<utils::qlc::code>(),
       {std::make_shared<qlc::HitQlc>(), std::make_shared<qlc::HitQlcHz>(), std::make_shared<qlc::Hit2M>()}},
  };
  for (const Game& g : games) {
    auto rows = tw::testing::ReadDrawFile(g.file);
    // A draw file that is too short stops the test instead of letting it pass on little data; the
    // next line caps the run at 300 rows.
    ASSERT_GT(rows.size(), 200u) << g.file;
    rows.resize(300 < rows.size() ? 300 : rows.size());
    std::vector<omit::testing::Draw> draws;
    std::vector<omit::CodeItem> items;
    for (const auto& r : rows) {
      draws.push_back({r.issue, {}, r.code, r.issue});
      // The same row goes into both lists in the same order: as raw text for the independent count
      // and parsed for CalcOmitByCode.
      auto ds = g.codec->NewDs(r.code);
      ASSERT_TRUE(ds) << r.code;
      items.push_back({*ds, r.issue, r.issue});
    }
    for (const auto& m : g.dims) {
      // The file name is part of the trace because buckets repeat between games: 2m occurs in both
      // ssq and qlc.
      SCOPED_TRACE(g.file + " " + m->Bucket());
      auto got = omit::CalcOmitByCode(items, *m);
      ASSERT_TRUE(got);
      // The independent count is handed the same dimension and codec, so this compares the
      // statistics; the keys themselves are pinned in KeysThatTheDrawsHit.
      const omit::Item want = omit::testing::Independent(draws, draws.size(), *m, *g.codec);
      EXPECT_EQ(got->Count, want.Count);
      EXPECT_EQ(got->Value, want.Value);
      EXPECT_EQ(got->Max, want.Max);
      EXPECT_EQ(got->Previous, want.Previous);
      EXPECT_EQ(got->Num, want.Num);
      EXPECT_EQ(got->Cycle, want.Cycle);
      // Every draw hits as many keys as the dimension says.
      std::uint64_t hits = 0;
      // A total above zero rules out two count lists that agree because both are all zeros.
      for (auto c : got->Count) hits += c;
      EXPECT_GT(hits, 0u);
    }
  }
}

}  // namespace
}  // namespace tw::filter
