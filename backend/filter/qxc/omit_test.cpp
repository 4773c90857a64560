// The seven-position omission dimensions, the omission value condition and
// the hot/cold sort over the last twelve published qxc draws, each value
// worked out here from the draw texts.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/omit/testing/store_env.h"
#include "backend/filter/qxc/omit.h"
#include "backend/filter/qxc/omit_dw.h"
#include "backend/filter/qxc/filter.h"
#include "backend/filter/qxc/register.h"
#include "backend/filter/qxc/sort.h"
#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/group.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::qxc {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
auto Single = t::Single<utils::qxc::code>;

constexpr std::size_t kDraws = 12;

// The last twelve published draws, oldest first: at most twelve of the
// fifteen seventh numbers occur, so some never do.
const std::vector<Draw>& Draws() {
  static const auto* draws = [] {
    auto all = t::ReadDraws("qxc.csv");
    return new std::vector<Draw>(all.end() - static_cast<std::ptrdiff_t>(kDraws), all.end());
  }();
  return *draws;
}

const auto* const history = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_qxc_omit_", [] { return t::HistoryEnv::Fill{{lot::kQxc, Draws()}}; }));
const auto* const omitdb = ::testing::AddGlobalTestEnvironment(new omit::testing::StoreEnv("tw_filter_qxc_omitdb_"));


// Draws of the first n (oldest first) since number k was last at position p.
std::uint32_t Gap(std::size_t n, std::size_t p, int k) {
  std::uint32_t gap = 0;
  for (std::size_t i = 0; i < n; ++i) gap = tw::testing::DrawNumbers(Draws()[i].code)[p] == k ? 0 : gap + 1;
  return gap;
}
// How often number k was at position p in the first n draws.
std::uint32_t Hits(std::size_t n, std::size_t p, int k) {
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; ++i) h += tw::testing::DrawNumbers(Draws()[i].code)[p] == k;
  return h;
}

TEST(QxcOmitDimensions, KeysBucketsCyclesAndCounts) {
  const std::vector<std::uint8_t> draw = {3, 1, 4, 1, 5, 9, 12};
  const OmitHitDw first(0);
  auto b = first.HitOf(draw);
  EXPECT_EQ(b, (omit::OmitBuffer{1, 1, 1, 0, 1, 1, 1, 1, 1, 1}));
  omit::PutOmitBuffer(std::move(b));
  const HitQxcDw7 last;
  auto l = last.HitOf(draw);
  ASSERT_EQ(l.size(), 15u);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(l[static_cast<std::size_t>(k)], k == 12 ? 0 : 1) << k;
  EXPECT_EQ(OmitHitDw(5).HitOf(draw), (omit::OmitBuffer{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  // A 10-14 read at a digit position hits nothing there.
  EXPECT_EQ(OmitHitDw(6).HitOf(draw), omit::OmitBuffer(10, 1));
  EXPECT_EQ(first.Bucket(), "dw0");
  EXPECT_EQ(last.Bucket(), "dw6");
  EXPECT_EQ(first.Len(), 10);
  EXPECT_EQ(last.Len(), 15);
  EXPECT_EQ(first.Cycle(4), 10);
  EXPECT_EQ(last.Cycle(4), 15);
  EXPECT_EQ(first.Num(0), 1500000);
  EXPECT_EQ(last.Num(14), 1000000);
  EXPECT_EQ(first.Key(-1), "-1");
  EXPECT_EQ(last.Key(25), "25");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(PositionHit(i).Bucket(), "dw" + std::to_string(i));
  EXPECT_EQ(PositionHit(6).Len(), 15);
}

TEST(QxcOmitDimensions, StoredGapsAndHitsOfTheRealHistory) {
  auto db = omit::leveldb::Installed()->Get(lot::kQxc);
  ASSERT_TRUE(db) << db.error().message();
  const auto codec = utils::qxc::New();
  const std::size_t at = 8;  // after the eighth draw
  for (int p : {0, 3, 6}) {
    const omit::Hit& dim = PositionHit(p);
    auto item = (*db)->QueryHit(dim, Draws()[at - 1].issue, codec.get());
    ASSERT_TRUE(item) << item.error().message();
    ASSERT_EQ(item->Value.size(), static_cast<std::size_t>(dim.Len()));
    for (int k = 0; k < dim.Len(); ++k) {
      EXPECT_EQ(item->Value[static_cast<std::size_t>(k)], Gap(at, static_cast<std::size_t>(p), k)) << p << " " << k;
      EXPECT_EQ(item->Count[static_cast<std::size_t>(k)], Hits(at, static_cast<std::size_t>(p), k)) << p << " " << k;
    }
  }
}

// The digit at the first position, for the omission value condition.
class FirstDigit : public OmitIndex {
 public:
  std::string Bucket() const override { return dim.Bucket(); }
  double Cycle(int k) const override { return dim.Cycle(k); }
  omit::OmitBuffer HitOf(std::span<const std::uint8_t> n) const override { return dim.HitOf(n); }
  std::string Key(std::int64_t n) const override { return dim.Key(n); }
  int Len() const override { return dim.Len(); }
  std::int64_t Num(int k) const override { return dim.Num(k); }
  // 10-14 (which the codec reads at a digit position) has no key.
  int Index(const utils::ByteBuffer& c) const override { return c.Numbers().empty() ? 0 : c.Numbers()[0]; }
  std::string Title(int k) const override { return std::to_string(k); }

 private:
  OmitHitDw dim{0};
};

class Omit : public FilterOmit {
 public:
  Omit() : FilterOmit(lot::kQxc, std::make_shared<FirstDigit>(), utils::qxc::New()) {}
};

TEST(QxcOmitValue, JudgesTheGapAtTheDrawBeforeTheIssue) {
  const std::int64_t ss = Draws()[9].issue;  // values after the ninth draw
  const struct {
    std::string params;
    std::uint32_t n, x;
    bool remove;
  } cases[] = {
      {R"({"v":{"n":0,"x":2}})", 0, 2, false},
      {R"({})", 0, 0, false},
      {R"({"v":{"n":1,"x":5},"d":true})", 1, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Prepared<Omit> m;
    ASSERT_FALSE(m.Prepare(R"({"m":"yl.dw1","p":)" + c.params + "}", R"({"ss":)" + std::to_string(ss) + "}"));
    ASSERT_EQ(m.m.Values().size(), 10u);
    for (int d = 0; d < 10; ++d) {
      const std::uint32_t gap = Gap(9, 0, d);
      EXPECT_EQ(m.m.Values()[static_cast<std::size_t>(d)], gap) << d;
      const auto b = Single(std::to_string(d) + "234567");
      const bool in = gap >= c.n && gap <= c.x;
      EXPECT_EQ(m.m.Execute(b), in != c.remove) << d;
      const auto dbg = m.m.Debug(b);
      EXPECT_EQ(dbg.Passed, in) << d;
      EXPECT_EQ(t::Json(*dbg.Object).find(R"("v":")" + std::to_string(d) + "[" + std::to_string(gap) + "]\"") !=
                    std::string::npos,
                true)
          << t::Json(*dbg.Object);
    }
    EXPECT_FALSE(m.m.ExecuteFs(*utils::qxc::New()->New("12 3 4 5 6 7+8")));
    // A key the loaded values do not hold is not chosen, in either mode.
    auto wide = Single("1234567");
    wide.B[0] = 14;
    EXPECT_FALSE(m.m.Execute(wide));
  }
  Prepared<Omit> none;
  ASSERT_FALSE(none.Prepare(R"({"m":"yl.dw1"})"));
  EXPECT_TRUE(none.m.Values().empty());
  EXPECT_FALSE(none.m.Execute(Single("1234567")));
  Prepared<Omit> bad;
  auto err = bad.Prepare(R"({"m":"yl.dw1","p":{"v":{"n":1}}})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "缺少必要的范围字段 'n' 或 'x'");
  Prepared<Omit> early;
  err = early.Prepare(R"({"m":"yl.dw1","p":{}})", R"({"ss":)" + std::to_string(Draws()[0].issue) + "}");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("未发现前期数据: ", 0), 0u) << err.message();
}

class SortHot : public FilterSortHot {
 public:
  SortHot() : FilterSortHot(lot::kQxc, 7, PositionHit, utils::qxc::New()) {}
};

// The score of a single from hit counts worked out here.
double Score(const std::vector<int>& s, std::size_t n) {
  std::uint32_t e = 0;
  for (std::size_t p = 0; p < 7; ++p) {
    for (int k = 0; k < (p < 6 ? 10 : 15); ++k) e = std::max(e, Hits(n, p, k));
  }
  double score = 0;
  for (std::size_t p = 0; p < 7; ++p) {
    const double h = static_cast<double>(Hits(n, p, s[p])) / e;
    if (h > 0) score -= h * std::log2(h);
  }
  return score;
}

TEST(QxcSortHot, OrdersByScoreLargestFirst) {
  const std::vector<std::string> texts = {"1234567", "9 8 7 6 5 4+14", "0000000", "5 5 5 5 5 5+10", "3141592",
                                          "2718281", "1 2 3 4 5 6+13", "8 8 8 8 8 8+11", "4 4 4 4 4 4+12"};
  auto set = utils::qxc::NewFCode();
  for (const auto& s : texts) ASSERT_FALSE(set.AddStr(s)) << s;
  std::vector<std::pair<double, std::size_t>> want;
  for (std::size_t i = 0; i < set.List.size(); ++i) {
    const auto b = set.List.Numbers(i);
    want.emplace_back(Score(std::vector<int>(b.begin(), b.end()), kDraws), i);
  }
  std::vector<std::string> before;
  for (std::size_t i = 0; i < set.List.size(); ++i) before.push_back(set.GetText(i));
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  Prepared<SortHot> m;
  ASSERT_FALSE(m.Prepare(R"({"m":"sort.hot"})"));
  ASSERT_FALSE(m.m.ExecuteMulti(set));
  ASSERT_EQ(set.List.size(), texts.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(set.GetText(i), before[want[i].second]) << i;
  }
  EXPECT_EQ(m.m.Condition()->RemainCount.Value(), static_cast<std::int64_t>(texts.size()));
}

// A set too large for a comparison sort is ordered the same way: largest
// score first, equal scores (many here, twelve draws leave most hit counts
// shared) in set order.
TEST(QxcSortHot, LargeSetsKeepTheOrderOfTheScores) {
  HotBy by;
  ASSERT_FALSE(by.Init(lot::kQxc, 0, *utils::qxc::New(), PositionHit, 7));
  auto set = utils::qxc::NewFCode();
  for (std::uint32_t k = 0; k < 70000; ++k) {
    auto b = utils::GetBuffer(7);
    std::uint32_t x = k * 2654435761u;
    for (std::size_t p = 0; p < 6; ++p, x /= 10) b.B[p] = static_cast<std::uint8_t>(x % 10);
    b.B[6] = static_cast<std::uint8_t>(k % 15);
    set.Add(b);
    utils::PutBuffer(b);
  }
  std::vector<std::pair<double, std::size_t>> want;
  std::vector<std::vector<std::uint8_t>> before;
  for (std::size_t i = 0; i < set.List.size(); ++i) {
    const auto b = set.List.Numbers(i);
    want.emplace_back(by.Score(b), i);
    before.emplace_back(b.begin(), b.end());
  }
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::size_t ties = 0;
  for (std::size_t i = 1; i < want.size(); ++i) ties += want[i].first == want[i - 1].first;
  EXPECT_GT(ties, 1000u);

  Prepared<SortHot> m;
  ASSERT_FALSE(m.Prepare(R"({"m":"sort.hot"})"));
  ASSERT_FALSE(m.m.ExecuteMulti(set));
  ASSERT_EQ(set.List.size(), want.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto b = set.List.Numbers(i);
    wrong += !std::equal(b.begin(), b.end(), before[want[i].second].begin(), before[want[i].second].end());
  }
  EXPECT_EQ(wrong, 0u);
}

// Scores that differ only in their last bits, equal scores, -0 beside 0 and
// a negative one keep the order of a stable sort by score, largest first,
// in small sets and in sets long runs of which cross the workers' parts.
TEST(QxcSortHot, NearlyEqualScoresOrderAsAStableSort) {
  const double base = 0.75;
  const std::vector<double> values = {base,
                                      std::nextafter(base, 1.0),
                                      std::nextafter(std::nextafter(base, 1.0), 1.0),
                                      std::nextafter(base, 0.0),
                                      2.5,
                                      std::nextafter(2.5, 3.0),
                                      0.0,
                                      -0.0,
                                      -1.5,
                                      std::nextafter(-1.5, 0.0)};
  for (std::size_t n : {std::size_t{7}, std::size_t{200000}}) {
    std::vector<double> score(n);
    for (std::size_t i = 0; i < n; ++i) score[i] = values[(i * 2654435761u >> 7) % values.size()];
    std::vector<std::uint32_t> want(n);
    for (std::size_t i = 0; i < n; ++i) want[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) { return score[a] > score[b]; });
    EXPECT_EQ(HotOrder(n, [&](std::size_t i) { return score[i]; }), want) << n;
  }
}

// Over a million scores, most of them apart and some in long runs of
// neighbours, sorted on one worker and on many, with part bounds that fall
// inside runs of equal leading bits.
TEST(QxcSortHot, ManyScoresOnManyWorkersOrderAsAStableSort) {
  const std::size_t n = std::size_t{1} << 20;
  std::vector<double> score(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    double x = static_cast<double>(h >> 8) / 4096.0;
    if ((h >> 12) % 3 == 0) {
      x = 1.25;  // nudged up by 0 to 3 steps: neighbours that the packed words cannot tell apart
      for (std::uint32_t k = 0; k < h % 4; ++k) x = std::nextafter(x, 2.0);
    }
    score[i] = x;
  }
  std::vector<std::uint32_t> want(n);
  for (std::size_t i = 0; i < n; ++i) want[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) { return score[a] > score[b]; });
  for (int workers : {1, 3, 16}) {
    utils::SetWorkers(workers);
    EXPECT_TRUE(HotOrder(n, [&](std::size_t i) { return score[i]; }) == want) << workers;
  }
  utils::SetWorkers(0);
}

// The seven-position entry judges no set, so a run splits the pasted
// compound and filters its singles in one pass: the kept set, its order
// after "sort.hot", its stored form and every count are those of a split
// followed by the tree, on one worker or many.
TEST(QxcSortHot, OnePassRunAsSplitThenTree) {
  static const bool registered = [] {
    utils::qxc::RegisterCodec();
    Register();
    return true;
  }();
  ASSERT_TRUE(registered);
  EXPECT_FALSE(Filter().VerifiesSet());
  const std::string tree = R"({"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":20,"x":45}}},
      {"m":"jh","p":{"v":[2,3,4,5]}},
      {"m":"kjgl","p":{"q":{"by":0,"limit":30},"vr":[0,1],"vb":[0,1],"c":{"n":5,"x":30}}}]},
    {"m":"sort.hot"}]})";
  auto run = [&](bool onePass, int workers) {
    utils::SetWorkers(workers);
    auto set = utils::qxc::NewFCode();
    EXPECT_FALSE(set.AddStr("0123456789 0123456789 0123456789 13579 02468 0123456789+0 3 6 9 12 14"));
    boost::json::value params = {{"cn", boost::json::parse(tree)}};
    utils::FilterParams fp;
    EXPECT_FALSE(fp.Unmarshal(&params));
    utils::FilterRoot root(lot::kQxc);
    root.SetParams(fp.Root);
    EXPECT_FALSE(root.BeforeExecute(*fp.Cond));
    std::int64_t before = 0;
    if (onePass) {
      EXPECT_TRUE(typeid(*root.Child(0)) == typeid(utils::FilterGroup));
      auto singles = root.SplitAndExecute(set);
      EXPECT_TRUE(singles);
      before = singles ? *singles : -1;
    } else {
      EXPECT_FALSE(set.Split());
      before = set.Count;
      EXPECT_FALSE(root.ExecuteMulti(set));
    }
    std::string bytes;
    EXPECT_FALSE(set.WriteTo(bytes).second);
    const std::string counts = boost::json::serialize(*root.Count());
    root.AfterExecute();
    utils::SetWorkers(0);
    return std::tuple{before, set.Count, bytes, counts};
  };
  const auto [before, kept, bytes, counts] = run(false, 1);
  EXPECT_EQ(before, 10 * 10 * 10 * 5 * 5 * 10 * 6);
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, before);
  for (int workers : {1, 5}) {
    const auto [b2, k2, bytes2, counts2] = run(true, workers);
    EXPECT_EQ(b2, before) << workers;
    EXPECT_EQ(k2, kept);
    EXPECT_TRUE(bytes2 == bytes);
    EXPECT_EQ(counts2, counts);
  }
}

TEST(QxcSortHot, NeverDrawnNumbersAndEqualWeights) {
  HotBy by;
  ASSERT_FALSE(by.Init(lot::kQxc, 0, *utils::qxc::New(), PositionHit, 7));
  ASSERT_EQ(by.Hot.size(), 7u);
  ASSERT_EQ(by.Hot[6].size(), 15u);
  std::vector<int> never;
  for (int k = 0; k < 15; ++k) {
    if (Hits(kDraws, 6, k) == 0) never.push_back(k);
  }
  ASSERT_GE(never.size(), 2u);  // twelve draws cannot hold all fifteen
  const auto a = Single("1 2 3 4 5 6+" + std::to_string(never[0]));
  const auto b = Single("1 2 3 4 5 6+" + std::to_string(never[1]));
  EXPECT_EQ(by.Hot[6][static_cast<std::size_t>(never[0])], 0.0);
  EXPECT_FALSE(std::isnan(by.Score(a.Numbers())));
  EXPECT_FALSE(by.By(a, b));
  EXPECT_FALSE(by.By(b, a));
  EXPECT_DOUBLE_EQ(by.Score(a.Numbers()), Score({1, 2, 3, 4, 5, 6, never[0]}, kDraws));

  auto set = utils::qxc::NewFCode();
  ASSERT_FALSE(set.AddStr("1234567"));
  ASSERT_FALSE(set.AddStr("7654321"));
  EXPECT_EQ(HotBy::Index(set, Single("7654321")), 2);
  EXPECT_EQ(HotBy::Index(set, Single("1234567")), 1);
  EXPECT_EQ(HotBy::Index(set, Single("1111111")), 0);

  auto one = utils::qxc::NewFCode();
  ASSERT_FALSE(one.AddStr("1234567"));
  Prepared<SortHot> m;
  ASSERT_FALSE(m.Prepare(R"({"m":"sort.hot"})", R"({"ss":)" + std::to_string(Draws()[5].issue) + "}"));
  ASSERT_FALSE(m.m.ExecuteMulti(one));
  EXPECT_EQ(one.GetText(0), "1 2 3 4 5 6+7");
}

}  // namespace
}  // namespace tw::filter::qxc
