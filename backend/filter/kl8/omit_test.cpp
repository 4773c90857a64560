// The keno omission dimensions (keys hit by edge-case draws, their store
// figures, statistics over the first published draws worked out here) and
// the hot/cold sort over the same history.
#include "backend/filter/kl8/omit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "backend/filter/kl8/sort.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/omit/testing/store_env.h"
#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/kl8/kl8.h"

namespace tw::filter::kl8 {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDraws = 300;

// The first published draws, oldest first.
const std::vector<Draw>& Draws() {
  static const auto* draws = [] {
    auto all = t::ReadDraws("kl8.csv");
    if (all.size() > kDraws) all.resize(kDraws);
    return new std::vector<Draw>(std::move(all));
  }();
  return *draws;
}

const auto* const history = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_kl8_omit_", [] { return t::HistoryEnv::Fill{{lot::kKl8, Draws()}}; }));
const auto* const omitdb = ::testing::AddGlobalTestEnvironment(new omit::testing::StoreEnv("tw_filter_kl8_omitdb_"));

std::vector<int> Numbers(std::size_t draw) { return tw::testing::DrawNumbers(Draws()[draw].code); }

// The pair's key counted out: the pairs of every smaller first number, then
// the place of b after a.
int PairKey(int a, int b) {
  int k = 0;
  for (int i = 1; i < a; ++i) k += 80 - i;
  return k + (b - a - 1);
}

std::vector<int> Hits(const omit::Hit& m, const Bytes& numbers) {
  auto b = m.HitOf(numbers);
  EXPECT_EQ(b.size(), static_cast<std::size_t>(m.Len())) << m.Bucket();
  std::vector<int> keys;
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (b[k] == 0) keys.push_back(static_cast<int>(k));
  }
  omit::PutOmitBuffer(std::move(b));
  return keys;
}

Bytes Range(int from, int to) {
  Bytes v;
  for (int n = from; n <= to; ++n) v.push_back(static_cast<std::uint8_t>(n));
  return v;
}

std::vector<int> PairKeysOf(Bytes numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<int> keys;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    for (std::size_t j = i + 1; j < numbers.size(); ++j) keys.push_back(PairKey(numbers[i], numbers[j]));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(Kl8Omission, KeysThatEdgeCaseDrawsHit) {
  const HitKl8 single;
  const HitKl8Em pairs;
  std::vector<int> keys(20);
  std::iota(keys.begin(), keys.end(), 0);
  EXPECT_EQ(Hits(single, Range(1, 20)), keys);
  const auto first = Hits(pairs, Range(1, 20));
  ASSERT_EQ(first.size(), 190u);
  EXPECT_EQ(first, PairKeysOf(Range(1, 20)));
  EXPECT_EQ(first[0], 0);                     // 1.2
  EXPECT_EQ(first[1], 1);                     // 1.3
  EXPECT_TRUE(std::count(first.begin(), first.end(), 79));  // 2.3
  EXPECT_EQ(first.back(), PairKey(19, 20));
  EXPECT_EQ(Hits(pairs, Range(61, 80)).back(), 3159);  // 79.80
  EXPECT_EQ(Hits(single, Range(61, 80)).back(), 79);

  // Only the first 20 numbers count.
  EXPECT_EQ(Hits(single, Range(1, 25)).size(), 20u);
  EXPECT_EQ(Hits(pairs, Range(1, 25)), first);
  // Unsorted, repeated or out-of-range numbers: the pairs of the distinct
  // numbers 1-80 among them, never a key the table lacks.
  Bytes reversed = Range(1, 20);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(Hits(pairs, reversed), first);
  EXPECT_EQ(Hits(single, reversed), Hits(single, Range(1, 20)));
  Bytes repeated = Range(1, 19);
  repeated.insert(repeated.begin(), 1);
  EXPECT_EQ(Hits(pairs, repeated), PairKeysOf(Range(1, 19)));
  const Bytes outside = {0, 81, 5, 200, 7};
  EXPECT_EQ(Hits(pairs, outside), std::vector<int>{PairKey(5, 7)});
  EXPECT_EQ(Hits(single, outside), (std::vector<int>{4, 6}));
  EXPECT_TRUE(Hits(pairs, {}).empty());
}

TEST(Kl8Omission, StoreFiguresAndCode2M) {
  const HitKl8 single;
  const HitKl8Em pairs;
  EXPECT_EQ(single.Bucket(), "kl8_2");
  EXPECT_EQ(pairs.Bucket(), "kl8_2m");
  EXPECT_EQ(single.Len(), 80);
  EXPECT_EQ(pairs.Len(), 3160);
  for (int k : {0, 41, 79}) {
    EXPECT_EQ(single.Cycle(k), 4.0);
    EXPECT_EQ(single.Num(k), 1);
  }
  for (int k : {0, 1580, 3159}) {
    EXPECT_EQ(pairs.Cycle(k), 1.0);
    EXPECT_EQ(pairs.Num(k), 3160);
  }
  EXPECT_EQ(single.Key(2024001), "2024001");
  EXPECT_EQ(pairs.Key(-1), "-1");

  const auto all = Code2M(2, 80);
  ASSERT_EQ(all.size(), 3160u);
  EXPECT_EQ(all.front(), "01 02");
  EXPECT_EQ(all[79], "02 03");
  EXPECT_EQ(all.back(), "79 80");
  // The k-th text names pair key k.
  for (int k : {0, 1, 79, 1269, 3159}) {
    const std::string& s = all[static_cast<std::size_t>(k)];
    EXPECT_EQ(PairKey(std::stoi(s.substr(0, 2)), std::stoi(s.substr(3, 2))), k) << s;
  }
  EXPECT_EQ(Code2M(3, 4), (std::vector<std::string>{"01 02 03", "01 02 04", "01 03 04", "02 03 04"}));
  EXPECT_TRUE(Code2M(0, 5).empty());
  EXPECT_TRUE(Code2M(6, 5).empty());
  EXPECT_EQ(Code2M(1, 1), std::vector<std::string>{"01"});
}

// Per key after the first n draws: hits, draws since the last hit, and the
// mean of the gaps that ended in a hit (0 without a hit).
struct Counted {
  std::vector<std::uint32_t> count, value;
  std::vector<double> mean;
};
Counted CountOut(std::size_t n, int keys, const std::function<std::vector<int>(std::size_t)>& hitKeys) {
  Counted c{std::vector<std::uint32_t>(keys, 0), std::vector<std::uint32_t>(keys, 0), std::vector<double>(keys, 0)};
  std::vector<std::size_t> last(keys, 0), gaps(keys, 0);
  for (std::size_t p = 1; p <= n; ++p) {
    for (int k : hitKeys(p - 1)) {
      const auto i = static_cast<std::size_t>(k);
      gaps[i] += p - last[i] - 1;
      last[i] = p;
      ++c.count[i];
    }
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(keys); ++i) {
    c.value[i] = static_cast<std::uint32_t>(n - last[i]);
    c.mean[i] = c.count[i] == 0 ? 0 : static_cast<double>(gaps[i]) / c.count[i];
  }
  return c;
}

std::vector<int> SingleKeys(std::size_t draw) {
  std::vector<int> k;
  for (int n : Numbers(draw)) k.push_back(n - 1);
  return k;
}

TEST(Kl8Omission, StoredStatisticsAtAKnownIssue) {
  auto db = omit::leveldb::InstalledDB(lot::kKl8);
  ASSERT_TRUE(db) << db.error().message();
  const auto codec = utils::kl8::Driver().NewCode();
  const HitKl8 single;
  for (std::size_t at : {std::size_t{3}, std::size_t{150}, kDraws}) {
    SCOPED_TRACE(Draws()[at - 1].issue);
    auto item = (*db)->QueryHit(single, Draws()[at - 1].issue, codec.get());
    ASSERT_TRUE(item) << item.error().message();
    const Counted want = CountOut(at, 80, SingleKeys);
    EXPECT_EQ(item->Count, want.count);
    EXPECT_EQ(item->Value, want.value);
    ASSERT_EQ(item->Mean.size(), 80u);
    for (std::size_t k = 0; k < 80; ++k) EXPECT_DOUBLE_EQ(item->Mean[k], want.mean[k]) << k;
  }

  // The pairs, counted draw by draw as the store does, over 150 draws.
  const HitKl8Em pairs;
  const std::size_t n = 150;
  std::vector<omit::CodeItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    auto ds = codec->NewDs(Draws()[i].code);
    ASSERT_TRUE(ds) << Draws()[i].code;
    items.push_back({*ds, Draws()[i].issue, Draws()[i].issue});
  }
  auto got = omit::CalcOmitByCode(items, pairs);
  ASSERT_TRUE(got);
  const Counted want = CountOut(n, 3160, [](std::size_t d) {
    const auto v = Numbers(d);
    return PairKeysOf(Bytes(v.begin(), v.end()));
  });
  EXPECT_EQ(got->Count, want.count);
  EXPECT_EQ(got->Value, want.value);
  EXPECT_EQ(std::accumulate(got->Count.begin(), got->Count.end(), std::uint64_t{0}), 190u * n);
  EXPECT_EQ(got->Num, std::vector<std::int64_t>(3160, 3160));
}

// ---- hot/cold sort ----

class SortHot : public FilterSortHot {
 public:
  SortHot() : FilterSortHot(lot::kKl8, std::make_shared<HitKl8>(), utils::kl8::Driver().NewCode()) {}
};

double Term(double x) { return x > 0 ? -x * std::log2(x) : 0.0; }

// The weight of each number after the first n draws, from the counts here.
std::vector<double> Weights(std::size_t n) {
  const Counted c = CountOut(n, 80, SingleKeys);
  const double top = *std::max_element(c.count.begin(), c.count.end());
  const double mean = *std::max_element(c.mean.begin(), c.mean.end());
  const double value = *std::max_element(c.value.begin(), c.value.end());
  std::vector<double> w(81, 0);
  for (std::size_t k = 0; k < 80; ++k) {
    const double v = c.value[k] == 0 ? 0.03 : c.value[k] / value;
    w[k + 1] = Term(c.count[k] / top) + Term(c.mean[k] / mean) + Term(v);
  }
  return w;
}

double Weight(const std::vector<double>& w, const utils::ByteBuffer& b) {
  double s = 0;
  for (std::uint8_t n : b.Numbers()) s += w[n];
  return s;
}

const std::vector<std::string> kBets = {
    "10|01 02 03 04 05 06 07 08 09 10", "10|71 72 73 74 75 76 77 78 79 80", "5|03 17 29 44 61",
    "3|02 40 80",                       "10|05 12 19 26 33 40 47 54 61 68", "1|80",
    "10|02 05 13 19 23 26 29 32 35 42", "7|11 22 33 44 55 66 77",           "2|01 80",
    "6|06 08 15 27 28 30",              "4|37 38 39 44",                     "9|46 49 51 52 59 70 75 77 78"};

TEST(Kl8SortHot, SmallestWeightSumFirst) {
  // Request issues: none (the newest statistics), and the fourth draw's, so
  // the weights come from three draws and many numbers were never hit.
  const struct {
    std::int64_t ss;
    std::size_t draws;
  } cases[] = {{0, kDraws}, {Draws()[3].issue, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ss);
    auto set = utils::kl8::NewFCode();
    for (const auto& s : kBets) ASSERT_FALSE(set.AddStr(s)) << s;
    const auto w = Weights(c.draws);
    Prepared<SortHot> m;
    ASSERT_FALSE(m.Prepare(R"({"m":"sort.hot"})", R"({"ss":)" + std::to_string(c.ss) + "}"));
    ASSERT_FALSE(m.m.ExecuteMulti(set));
    ASSERT_EQ(set.List.size(), kBets.size());
    std::vector<std::string> got;
    for (std::size_t i = 0; i < set.List.size(); ++i) {
      got.push_back(set.GetText(i));
      if (i > 0) {
        EXPECT_LE(Weight(w, set.List.Get(i - 1)), Weight(w, set.List.Get(i)) + 1e-12) << i;
      }
    }
    std::sort(got.begin(), got.end());
    auto want = kBets;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(m.m.Condition()->RemainCount.Value(), static_cast<std::int64_t>(kBets.size()));
  }
}

TEST(Kl8SortHot, NeverHitNumbersLatestDrawAndOwnLengths) {
  auto db = omit::leveldb::InstalledDB(lot::kKl8);
  ASSERT_TRUE(db);
  auto item = (*db)->QueryHit(HitKl8(), Draws()[2].issue, utils::kl8::Driver().NewCode().get());
  ASSERT_TRUE(item);
  HotBy by;
  by.Fill(*item);
  const auto w = Weights(3);
  std::set<int> seen;
  for (std::size_t d = 0; d < 3; ++d) {
    for (int n : Numbers(d)) seen.insert(n);
  }
  std::vector<int> never;
  for (int n = 1; n <= 80; ++n) {
    if (!seen.count(n)) never.push_back(n);
  }
  ASSERT_GE(never.size(), 20u);  // three draws hit at most 60 numbers
  const int latest = Numbers(2)[0];
  EXPECT_EQ(by.Value[static_cast<std::size_t>(latest)], 0.03);
  EXPECT_NEAR(Term(0.03), 0.1518, 1e-4);

  const auto bet = [](const std::vector<int>& v) {
    auto b = utils::GetBuffer(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) b.B[i] = static_cast<std::uint8_t>(v[i]);
    return b;
  };
  const auto a = bet({never[0], latest});
  const auto b = bet({latest});
  EXPECT_TRUE(std::isnan(by.Ratio(never[0])));
  EXPECT_FALSE(by.By(a, b));
  EXPECT_FALSE(by.By(b, a));
  EXPECT_NEAR(by.Score(a.Numbers()), Weight(w, a), 1e-12);
  EXPECT_FALSE(std::isnan(by.Score(a.Numbers())));

  // Each bet over its own numbers: a long bet against a short one.
  const auto hit = [&](int from) {
    std::vector<int> v;
    for (int n = from; v.size() < 10 && n <= 80; ++n) {
      if (!std::isnan(by.Ratio(n))) v.push_back(n);
    }
    return v;
  };
  const auto ten = bet(hit(1));
  const auto one = bet({hit(1).back()});
  ASSERT_EQ(ten.Numbers().size(), 10u);
  EXPECT_EQ(by.By(ten, one), Weight(w, ten) < Weight(w, one));
  EXPECT_EQ(by.By(one, ten), Weight(w, one) < Weight(w, ten));
  EXPECT_NE(by.By(ten, one), by.By(one, ten));
}

// The edge values on a small fixture of statistics.
TEST(Kl8SortHot, WeightsOfEdgeStatistics) {
  omit::Item s;
  s.Count.assign(80, 5);
  s.Mean.assign(80, 2.0);
  s.Value.assign(80, 3);
  s.Count[0] = 10, s.Mean[0] = 4.0, s.Value[0] = 6;  // number 1: every value the largest
  s.Count[1] = 0;                                    // number 2: never hit
  s.Value[2] = 0;                                    // number 3: drawn last
  s.Mean[3] = std::numeric_limits<double>::quiet_NaN();  // number 4: a mean that is not a number
  HotBy by;
  by.Fill(s);
  EXPECT_EQ(by.Ratio(1), 0.0);
  EXPECT_EQ(by.Score(Bytes{1}), 0.0);
  EXPECT_TRUE(std::isnan(by.Ratio(2)));
  EXPECT_DOUBLE_EQ(by.Score(Bytes{2}), Term(0.5) + Term(0.5));
  EXPECT_DOUBLE_EQ(by.Value[3], 0.03);
  EXPECT_DOUBLE_EQ(by.Ratio(3), Term(0.5) + Term(0.5) + Term(0.03));
  EXPECT_DOUBLE_EQ(by.Avg[5], 0.5);  // the NaN mean is passed over for the largest
  EXPECT_DOUBLE_EQ(by.Score(Bytes{1, 3, 3}), 2 * by.Ratio(3));

  // A largest value of 0: every such term is 0/0, counted 0 in the score.
  omit::Item zero = s;
  zero.Mean.assign(80, 0.0);
  by.Fill(zero);
  EXPECT_TRUE(std::isnan(by.Ratio(5)));
  EXPECT_DOUBLE_EQ(by.Score(Bytes{5}), Term(0.5) + Term(0.5));
}

TEST(Kl8SortHot, NoEarlierDrawLeavesTheSetAsItWas) {
  auto set = utils::kl8::NewFCode();
  for (const auto& s : kBets) ASSERT_FALSE(set.AddStr(s));
  Prepared<SortHot> m;
  ASSERT_FALSE(m.Prepare(R"({"m":"sort.hot"})", R"({"ss":)" + std::to_string(Draws()[0].issue) + "}"));
  const auto err = m.m.ExecuteMulti(set);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("未发现前期数据", 0), 0u) << err.message();
  for (std::size_t i = 0; i < kBets.size(); ++i) EXPECT_EQ(set.GetText(i), kBets[i]);
}

}  // namespace
}  // namespace tw::filter::kl8
