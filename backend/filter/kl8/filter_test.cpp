// The keno entry's bet cap, the game's value and pattern functions, the
// neighbour-gap conditions and the draw-history condition over the real
// kl8 history.
#include "backend/filter/kl8/filter.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backend/filter/kl8/func.h"
#include "backend/filter/kl8/kjgl.h"
#include "backend/filter/kl8/lhjj.h"
#include "backend/filter/kl8/mzfb.h"
#include "backend/filter/kl8/shrink.h"
#include "backend/filter/utils/random.h"
#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/kl8/shrink.h"
#include "backend/filter/utils/ssq/codec_testing.h"

namespace tw::filter::kl8 {
namespace {

namespace t = ssq::twozone_testing;
using t::Draw;
using t::Prepared;
using utils::ssq::testing::Numbers;

// The 64-bit type matters: products such as 200 * kGiB below would overflow a 32-bit int.
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

// A global, because the memory source is installed as a plain function pointer and a capturing
// lambda could not be passed as one.
std::int64_t gFakeBytes = 0;
std::int64_t FakeMemory() { return gFakeBytes; }

// Text that does not parse marks the test as failed but still returns a buffer, so the calling
// test runs on and reports its other checks.
utils::ByteBuffer Bet(const std::string& text) {
  auto r = utils::kl8::code{}.NewDs(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : utils::GetBuffer(1);
}

// Widening to int makes lists comparable with literals and keeps failure output readable as
// numbers rather than characters.
std::vector<int> Ints(const utils::ByteBuffer& b) { return {b.Numbers().begin(), b.Numbers().end()}; }

// The bands are closed at the top: exactly 6 GiB still gives 10,000,000 and one byte more gives
// 20,000,000. A reading of 0 or -1 falls into the lowest band, so an unknown amount of memory gets
// the strictest cap.
TEST(Kl8Entry, BetCapByAvailableMemory) {
  const struct {
    std::int64_t bytes;
    std::int64_t cap;
  } bands[] = {
      {-1, 10'000'000},         {0, 10'000'000},
      {6 * kGiB, 10'000'000},   {6 * kGiB + 1, 20'000'000},
      {8 * kGiB, 20'000'000},   {16 * kGiB, 50'000'000},
      {32 * kGiB, 50'000'000},  {32 * kGiB + 1024, 180'000'000},
      {64 * kGiB, 180'000'000}, {100 * kGiB, 800'000'000},
      {128 * kGiB, 800'000'000}, {129 * kGiB, 1'000'000'000},
  };
  for (const auto& b : bands) EXPECT_EQ(BetCap(b.bytes), b.cap) << b.bytes;
  // Exactly the cap is refused: the count must be strictly smaller.
  EXPECT_FALSE(CheckBets(9'999'999, 10'000'000));
  EXPECT_EQ(CheckBets(10'000'000, 10'000'000).message(), "请减少选号个数，最大支持过滤总注数为10,000,000");
  // 1646492110120 is C(80,10), the number of ten-number bets that 80 numbers give. It is the same
  // count as the "10|" line over 1 to 80 in the table below.
  EXPECT_EQ(CheckBets(boost::multiprecision::cpp_int("1646492110120"), 1'000'000'000).message(),
            "请减少选号个数，最大支持过滤总注数为1,000,000,000");

  // Through the entry, with the memory statistics replaced.
  Filter f;
  // The same line can pass or fail by memory alone. Ten out of 30 numbers is 30,045,015 bets: over
  // the 10,000,000 of 6 GiB, under the 50,000,000 of 16 GiB.
  const struct {
    std::int64_t bytes;
    std::string co;
    std::string error;  // empty: accepted
  } cases[] = {
      {6 * kGiB, "10|" + Numbers(1, 20), ""},  // 184,756 bets pass anywhere
      {-1, "10|" + Numbers(1, 20), ""},
      {6 * kGiB, "10|" + Numbers(1, 30), "请减少选号个数，最大支持过滤总注数为10,000,000"},
      {-1, "10|" + Numbers(1, 30), "请减少选号个数，最大支持过滤总注数为10,000,000"},
      {16 * kGiB, "10|" + Numbers(1, 30), ""},  // 30,045,015 below 50,000,000
      {200 * kGiB, "10|" + Numbers(1, 80), "请减少选号个数，最大支持过滤总注数为1,000,000,000"},
      {0, Numbers(1, 80), ""},                 // no pick size: one bet
      {0, "20|" + Numbers(1, 10), ""},         // more picks than numbers: no bet
      {0, "10|81 01", "无效快乐8开奖号码: 10|81 01"},
  };
  utils::SetAvailableMemorySource(&FakeMemory);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.co);
    // Must be set before NewFile, since the cap is checked inside that call.
    gFakeBytes = c.bytes;
    const auto params = boost::json::parse(R"({"co":")" + c.co + R"("})");
    auto set = f.NewFile(&params);
    if (c.error.empty()) {
      ASSERT_TRUE(set) << set.error().message();
      // The set holds the line as it was given: 184,756 bets are counted for the cap, but the
      // compound is still one entry.
      EXPECT_EQ(set->Len(), 1u);
    } else {
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error().message(), c.error);
    }
  }
  // Ends the use of FakeMemory, so that later tests do not depend on the last value of gFakeBytes.
  utils::SetAvailableMemorySource(nullptr);
  const auto missing = boost::json::parse("{}");
  EXPECT_FALSE(f.NewFile(&missing));
}

TEST(Kl8Entry, ValueAndPatternFunctions) {
  const auto b = Bet("40 41 80 01");
  EXPECT_EQ(CountBig(b.Numbers()), 2);
  const std::vector<std::string> titles = {"全部", "大号", "小号"};
  EXPECT_EQ(FCountDxXt.DsValue(Bet("40 41").Numbers(), titles), (std::vector<std::string>{"小号", "大号"}));
  // One choice per position, 1 for big and 2 for small: 40 is small, 41 and 80 are big. The 0 in
  // the last place raises no miss, although 01 is small.
  const std::int64_t choices[] = {2, 1, 1, 0};
  EXPECT_EQ(FCountDxXt.Ds(b.Numbers(), choices), 0);
  // Ds returns the number of mismatches: 40 is not big and 41 is not small, which makes 2. The two
  // positions without a choice add nothing.
  const std::int64_t wrong[] = {1, 2};
  EXPECT_EQ(FCountDxXt.Ds(b.Numbers(), wrong), 2);
  // Width 20 and index 3 cover 61 to 80, so 61, 70 and 80 count while 60 belongs to the zone
  // before.
  EXPECT_EQ(ZoneCount(Bet("60 61 70 80 01").Numbers(), 20, 3), 3);
  // Index 0 of width 16 covers 1 to 16: the upper edge 16 is in and 17 is out.
  EXPECT_EQ(ZoneCount(Bet("01 16 17").Numbers(), 16, 0), 2);
}

// The last gap closes the circle as first - last + 79. For 1 to 10 that is 1 - 10 + 79 = 70 after
// nine gaps of 0; for "01 80" it is 0, as 80 and 1 are neighbours on the circle.
TEST(Kl8Lhjj, GapsAndTheirConditions) {
  const struct {
    std::string bet;
    std::vector<int> gaps;
  } cases[] = {
      {Numbers(1, 10), {0, 0, 0, 0, 0, 0, 0, 0, 0, 70}},
      {"01 80", {78, 0}},
      {"33", {0}},
      {"05 10 80", {4, 69, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bet);
    GapBuffer g;
    const auto b = Bet(c.bet);
    const std::size_t n = Gaps(b.Numbers(), g);
    // Gaps fills just the first n entries and leaves the rest of the buffer uninitialised, so the
    // comparison must stop at n.
    EXPECT_EQ(std::vector<int>(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(n)), c.gaps);
    EXPECT_EQ(LhjjMax(b.Numbers()), *std::max_element(c.gaps.begin(), c.gaps.end()));
    EXPECT_EQ(LhjjMin(b.Numbers()), *std::min_element(c.gaps.begin(), c.gaps.end()));
  }

  const auto ten = Bet(Numbers(1, 10));
  Prepared<FilterLhJj> keep;
  // Prepare returns an error object that is false on success. The condition wants exactly nine
  // gaps of size 0.
  ASSERT_FALSE(keep.Prepare(R"({"m":"lhjj","p":{"c":[0],"v":[9]}})"));
  EXPECT_TRUE(keep.m.Execute(ten));
  // Nine numbers in a row have eight gaps of 0 and a closing gap of 71, so the count is 8 and not
  // 9.
  EXPECT_FALSE(keep.m.Execute(Bet(Numbers(1, 9))));
  Prepared<FilterLhJj> drop;
  ASSERT_FALSE(drop.Prepare(R"({"m":"lhjj","p":{"c":[0],"v":[9],"d":true}})"));
  EXPECT_FALSE(drop.m.Execute(ten));
  const auto d = drop.m.Debug(ten);
  // Passed is the verdict before "d" is applied: the count 9 matches, which is exactly why Execute
  // removes the bet.
  EXPECT_TRUE(d.Passed);
  EXPECT_EQ(t::Json(*d.Object), R"({"m":"lhjj","f":"滤除|9","v":9})");
  Prepared<FilterLhJj> text;
  ASSERT_FALSE(text.Prepare(R"({"m":"lhjj","p":{"c":[70],"v":[0,1,2,5]}})"));
  EXPECT_EQ(text.m.Param.String(), "保留|0~2,5");
  EXPECT_TRUE(text.m.Execute(ten));  // one gap of 70
  // Repeats and unsorted numbers give gaps no table holds: never chosen,
  // never read past a table; more than 20 numbers give counts beyond 20.
  Prepared<FilterLhJj> any;
  ASSERT_FALSE(any.Prepare(R"({"m":"lhjj","p":{"c":[0,1,2,3,4,5,6,7,8,9,10],"v":[0,1,2,3,4,5,6,7,8,9,10]}})"));
  EXPECT_EQ(any.m.Param.Num(Bet("05 05 03").Numbers()), 1);  // gaps -1, 1, 81
  // Thirty-nine gaps of 0 are chosen and the closing gap of 40 is not. A count of 39 lies beyond
  // the 21 entries of the table and is refused.
  EXPECT_FALSE(any.m.Execute(Bet(Numbers(1, 40))));

  // "v" is read before "c", so a condition lacking both reports the range message. 21 and 81 are
  // the first values past the two tables.
  const struct {
    std::string condition;
    std::string message;
  } bad[] = {
      {R"({"m":"lhjj"})", "命中范围为空"},
      {R"({"m":"lhjj","p":{"c":[0]}})", "命中范围为空"},
      {R"({"m":"lhjj","p":{"v":[1]}})", "命中号码为空"},
      {R"({"m":"lhjj","p":{"v":[21],"c":[0]}})", "命中范围有误: 21"},
      {R"({"m":"lhjj","p":{"v":[1],"c":[81]}})", "命中号码有误: 81"},
  };
  for (const auto& c : bad) {
    Prepared<FilterLhJj> p;
    EXPECT_EQ(p.Prepare(c.condition).message(), c.message) << c.condition;
  }
}

// The real history, oldest first.
const std::vector<Draw>& Draws() {
  // Read once on first use and never freed, so the draws stay valid for whatever still refers to
  // them while the program shuts down.
  static const auto* draws = new std::vector<Draw>(t::ReadDraws("kl8.csv"));
  return *draws;
}

// Registration happens during static initialisation, because GoogleTest needs its environments
// before the tests start. GoogleTest owns the object. The lambda puts off reading the history
// until the environment asks for it.
const auto* const env = ::testing::AddGlobalTestEnvironment(
    new t::HistoryEnv("tw_filter_kl8_", [] { return t::HistoryEnv::Fill{{lot::kKl8, Draws()}}; }));

std::set<int> DrawSet(const std::string& code) {
  std::set<int> s;
  // Codes are two-digit numbers with one separator character between them, hence the step of 3.
  // The bound i + 1 < size keeps a lone last character from being read as a number.
  for (std::size_t i = 0; i + 1 < code.size(); i += 3) s.insert(std::stoi(code.substr(i, 2)));
  return s;
}

// Checks the window and its counts against a slow recount over sets. The first two cases name no
// usable limit ("t" missing or 0) and so fall back to three draws; the second also ends the window
// before a past issue.
TEST(Kl8KjGl, WindowsOverTheRealHistory) {
  const auto& all = Draws();
  ASSERT_GT(all.size(), 100u);
  const std::int64_t mid = all[all.size() / 2].issue;
  const struct {
    std::string params;
    std::string request;
    std::vector<Draw> window;
    std::string text;
  } cases[] = {
      {R"({"v":[0,1],"c":{"n":1,"x":3}})", "{}", t::Latest(all, 3), "保留|近3期|0,1|1~3"},
      {R"({"t":0,"v":[0]})", R"({"ss":)" + std::to_string(mid) + "}", t::Latest(all, 3, mid), "保留|近3期|0|0~0"},
      {R"({"q":{"by":0,"limit":30},"v":[3,4,5],"c":{"n":2,"x":30}})", "{}", t::Latest(all, 30),
       "保留|近30期|3,4,5|2~30"},
      {R"({"t":100000,"v":[10],"c":{"n":1,"x":100000},"d":true})", "{}", t::Latest(all, 100000),
       "滤除|近100000期|10|1~100000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Prepared<FilterKjGl> p;
    ASSERT_FALSE(p.Prepare(R"({"m":"kjgl","p":)" + c.params + "}", c.request));
    // Must hold before the counts are compared, because the recount below runs over the expected
    // window and not over the filter's own rows.
    ASSERT_EQ(p.m.Param.Rows().size(), c.window.size());
    EXPECT_EQ(p.m.Param.String(), c.text);
    std::vector<std::set<int>> rows;
    for (const auto& d : c.window) rows.push_back(DrawSet(d.code));
    // Bets made from past draws (fully covered, partly covered) and a
    // sliding run of numbers.
    std::vector<std::string> bets;
    // Ten two-digit numbers and nine separators take 29 characters, so this is the first ten
    // numbers of a past draw, which that draw covers with 10 hits.
    for (std::size_t i = 0; i < 6 && i < c.window.size(); ++i) bets.push_back(c.window[i].code.substr(0, 29));
    // Starts at 1, 8, 15 and so on up to 71, whose run ends exactly at 80.
    for (int from = 1; from <= 71; from += 7) bets.push_back(Numbers(from, from + 9));
    for (const auto& bet : bets) {
      const auto b = Bet(bet);
      std::int64_t n = 0;
      for (const auto& row : rows) {
        int h = 0;
        for (int x : Ints(b)) h += row.count(x) > 0;
        // Adds at most 1 per draw, even if an accepted hit count were listed twice, which matches
        // the flag table the filter uses.
        n += std::count(p.m.Param.Value.begin(), p.m.Param.Value.end(), h) > 0;
      }
      EXPECT_EQ(p.m.Param.Num(b.Numbers()), n) << bet;
      // With "d" the verdict is turned round: a count inside the range then removes the bet.
      EXPECT_EQ(p.m.Execute(b), p.m.Param.Count.In(n) != p.m.Param.Delete) << bet;
    }
  }
  Prepared<FilterKjGl> bad;
  EXPECT_EQ(bad.Prepare(R"({"m":"kjgl","p":{"v":[21]}})").message(), "命中范围有误: 21");
  Prepared<FilterKjGl> none;
  EXPECT_EQ(none.Prepare(R"({"m":"kjgl","p":{"t":3}})").message(), "命中范围为空");
}

// The singles of a compound, as the codec splits them.
utils::FCode SinglesOf(const std::string& text) {
  utils::FCode set = utils::kl8::NewFCode();
  EXPECT_FALSE(set.AddStr(text));
  EXPECT_FALSE(set.Split());
  return set;
}

// Keeps the order in which the set yields its bets. The comparisons below depend on it, because
// the reduction's result is defined as a sequence.
std::vector<std::vector<int>> Lists(const utils::FCode& set) {
  std::vector<std::vector<int>> out;
  set.Loop([&](const utils::ByteBuffer& b) { out.push_back(Ints(b)); });
  return out;
}

// Equals the size of the intersection as long as neither list repeats a number, which holds for
// the singles used here.
int Shared(const std::vector<int>& a, const std::vector<int>& b) {
  int n = 0;
  for (int x : a) n += std::count(b.begin(), b.end(), x) > 0;
  return n;
}

// The reduction as written: the seeded shuffle of the engine's generator,
// then the greedy pass over plain lists.
std::vector<std::vector<int>> Reference(std::vector<std::vector<int>> bets, int pick, int n, std::uint32_t seed) {
  utils::Rand r;
  // The same seed gives the same permutation only if the generator is fresh and the list has the
  // same length and starting order.
  r.Seed(seed);
  r.Shuffle(static_cast<std::int64_t>(bets.size()),
            [&bets](std::int64_t a, std::int64_t b) { std::swap(bets[static_cast<std::size_t>(a)], bets[static_cast<std::size_t>(b)]); });
  std::vector<std::vector<int>> kept;
  // A bet is dropped by an earlier kept bet, never by one that was itself dropped. With pick 5 and
  // n = 2, a later bet goes once it shares 3 or more numbers with a kept one.
  std::vector<bool> gone(bets.size(), false);
  for (std::size_t i = 0; i < bets.size(); ++i) {
    if (gone[i]) continue;
    kept.push_back(bets[i]);
    for (std::size_t j = i + 1; j < bets.size(); ++j) gone[j] = gone[j] || Shared(bets[i], bets[j]) >= pick - n;
  }
  // Sorts the numbers inside the bets but leaves the sequence of bets alone.
  for (auto& k : kept) std::sort(k.begin(), k.end());
  return kept;
}

// Runs the filter and the plain greedy pass on the same singles and seed, and demands the same
// bets in the same order. The sizes range from C(8,3) = 56 singles to C(23,5) = 33,649.
TEST(Kl8Znbc, CoverReductionKeepsTheSequentialList) {
  const struct {
    std::string compound;
    int pick, n;
    std::uint32_t seed;
  } cases[] = {
      {"10|" + Numbers(1, 13), 10, 1, 7},
      {"5|" + Numbers(1, 14), 5, 2, 99},
      {"5|" + Numbers(1, 23), 5, 2, 12345},  // long enough to share the passes out
      {"3|" + Numbers(1, 8), 3, 0, 3},       // n = 0: only equal bets go
      {"4|" + Numbers(1, 8), 4, 4, 5},       // threshold 0: one bet stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compound);
    utils::FCode set = SinglesOf(c.compound);
    // Must be worked out before ExecuteMulti, which reduces the set in place.
    const auto want = Reference(Lists(set), c.pick, c.n, c.seed);
    const std::string params = R"({"n":)" + std::to_string(c.n) + R"(,"rs":)" + std::to_string(c.seed) + "}";
    const auto p = boost::json::parse(params);
    utils::Condition cond;
    cond.Method = "znbc";
    cond.Params = &p;
    FilterShrink m;
    ASSERT_FALSE(m.BeforeExecute(cond));
    ASSERT_FALSE(m.ExecuteMulti(set));
    EXPECT_EQ(Lists(set), want);
    // The reduced set has to come back in number form with its pick size, as later readers go by
    // both.
    EXPECT_FALSE(set.At(0).IsBin);
    EXPECT_EQ(set.At(0).Style, c.pick);
    // Pick 4 less n = 4 gives a threshold of 0. Two bets share at least 0 numbers, so the first
    // one kept removes the others.
    if (c.n == 4) {
      EXPECT_EQ(set.Len(), 1u);
    }
    // The threshold is 3 - 0 = 3, and two different triples share at most 2 numbers, so the 56
    // singles all remain.
    if (c.n == 0) {
      EXPECT_EQ(set.Len(), 56u);
    }
  }
  // Pick 10, n = 1: no two kept bets share 9 numbers; the same seed twice
  // gives the same list.
  utils::FCode a = SinglesOf("10|" + Numbers(1, 14));
  utils::FCode b = SinglesOf("10|" + Numbers(1, 14));
  // These direct calls run on the binary form. The sets are turned back before Lists reads their
  // numbers.
  a.ToBin();
  b.ToBin();
  utils::kl8::Shrink(a, 1, 2026);
  utils::kl8::Shrink(b, 1, 2026);
  a.ToDec();
  b.ToDec();
  const auto kept = Lists(a);
  EXPECT_EQ(kept, Lists(b));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The threshold is 10 - 1 = 9, so two survivors share at most 8.
    for (std::size_t j = i + 1; j < kept.size(); ++j) EXPECT_LT(Shared(kept[i], kept[j]), 9);
  }
  // A set of one bet, or none, and a negative or missing "n".
  utils::FCode one = SinglesOf("10|" + Numbers(1, 10));
  utils::kl8::Shrink(one, 1, 1);
  EXPECT_EQ(one.Len(), 1u);
  const auto neg = boost::json::parse(R"({"n":-3})");
  utils::Condition cond;
  cond.Params = &neg;
  FilterShrink m;
  EXPECT_FALSE(m.BeforeExecute(cond));
  // The count -3 is replaced by 1 instead of being refused.
  EXPECT_EQ(m.num, 1);
  EXPECT_EQ(m.x, 0u);
}

// A hit value: hit count h, normal range n~x, wider range sn~sx.
std::string HitJson(int h, int n, int x, int sn, int sx, bool active = true) {
  // "id" carries the hit count and "c" tells whether the value takes part. "hit" nests the normal
  // range as "e" and the wider one as "s".
  return R"({"t":"x","c":)" + std::string(active ? "true" : "false") + R"(,"id":)" + std::to_string(h) +
         R"(,"hit":{"e":{"n":)" + std::to_string(n) + R"(,"x":)" + std::to_string(x) + R"(},"s":{"n":)" +
         std::to_string(sn) + R"(,"x":)" + std::to_string(sx) + "}}}";
}

// A count outside its normal range is a miss, and one outside the wider range as well is also a
// wide miss. The condition's own "e" then limits both totals; without it the tolerance is 0~0 and
// a single miss drops the bet.
TEST(Kl8Mzfb, HitDistributionAndItsTolerance) {
  // Four reference bets; the candidate 1-10 shares 10, 10, 5 and 0 numbers.
  const std::string files = R"("f":[{"c":["10|01 02 03 04 05 06 07 08 09 10","10|10 09 08 07 06 05 04 03 02 01"]},)"
                            R"({"c":["10|01 02 03 04 05 41 42 43 44 45","10|71 72 73 74 75 76 77 78 79 80"]}])";
  const auto cand = Bet("10|" + Numbers(1, 10));
  // Misses of the candidate: 10 -> 2 refs, 5 -> 1, 0 -> 1.
  const std::string miss10 = HitJson(10, 0, 1, 0, 2);   // 2: miss inside the wider range
  const std::string miss10far = HitJson(10, 0, 0, 0, 1);  // 2: miss outside the wider range
  const std::string miss5 = HitJson(5, 2, 3, 0, 3);     // 1: miss inside the wider range
  const std::string hit0 = HitJson(0, 1, 1, 0, 9);      // 1: in range
  // The text reads as allowed misses, allowed wide misses, then the two totals found:
  // "0~1,0~0=1,1" is one miss that also left the wider range.
  const struct {
    std::string e, hits;
    bool keep;
    std::string text;  // Debug's "f"
  } cases[] = {
      {"", hit0, true, "0~0,0~0=0,0"},
      {"", miss10 + "," + hit0, false, "0~0,0~0=1,0"},
      {R"("e":{"e":{"n":0,"x":1},"s":{"n":0,"x":0}},)", miss10 + "," + hit0, true, "0~1,0~0=1,0"},
      {R"("e":{"e":{"n":0,"x":1},"s":{"n":0,"x":0}},)", miss10 + "," + miss5, false, "0~1,0~0=2,0"},
      {R"("e":{"e":{"n":0,"x":1},"s":{"n":0,"x":0}},)", miss10far, false, "0~1,0~0=1,1"},
      // A minimum of 2: one verdict over all counts, so two misses pass and
      // one does not, in Execute and Debug alike.
      {R"("e":{"e":{"n":2,"x":3},"s":{"n":0,"x":0}},)", miss10 + "," + miss5 + "," + hit0, true, "2~3,0~0=2,0"},
      {R"("e":{"e":{"n":2,"x":3},"s":{"n":0,"x":0}},)", miss10 + "," + hit0, false, "2~3,0~0=1,0"},
      // Inactive hit values are ignored.
      {"", hit0 + "," + HitJson(10, 0, 0, 0, 0, false), true, "0~0,0~0=0,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e + c.hits);
    FilterMzFb m(&utils::kl8::NewFCode);
    const auto p = boost::json::parse("{" + c.e + R"("h":[)" + c.hits + "]," + files + "}");
    utils::Condition cond;
    cond.Method = "mzfb";
    cond.Params = &p;
    m.SetArena({});
    ASSERT_FALSE(m.BeforeExecute(cond));
    // The first two lines hold the same ten numbers in different order and still count as two
    // references, which is why the counter for 10 is 2.
    EXPECT_EQ(m.limit.File.Len(), 4u);
    EXPECT_EQ(m.Execute(cand), c.keep);
    const auto d = m.Debug(cand);
    EXPECT_EQ(d.Passed, c.keep);
    EXPECT_EQ(std::string(d.Object->at("f").as_string()), c.text);
    // Counting must not convert the caller's candidate.
    EXPECT_FALSE(cand.IsBin);
  }
  // The debug items: the counter of each active hit value, "k" when in range.
  FilterMzFb m(&utils::kl8::NewFCode);
  const auto p = boost::json::parse(R"({"h":[)" + miss10 + "," + hit0 + "]," + files + "}");
  utils::Condition cond;
  cond.Method = "mzfb";
  cond.Params = &p;
  m.SetArena({});
  ASSERT_FALSE(m.BeforeExecute(cond));
  EXPECT_EQ(t::Json(*m.Debug(cand).Object),
            R"({"m":"mzfb","v":[{"i":{"t":"命中10"},"f":"0~1 0~2","v":2},{"i":{"t":"命中0"},"f":"1~1 0~9","v":1,"k":true}],)"
            R"("f":"0~0,0~0=1,0"})");

  // 520 is the first hit count refused. The activity check comes before the reference lines are
  // read, so the second case reports no active value although it has no lines either.
  const struct {
    std::string params;
    std::string message;
  } bad[] = {
      {R"({"h":[)" + HitJson(3, 0, 1, 0, 1, false) + "]," + files + "}", "未激活命中参数"},
      {R"({"h":[]})", "未激活命中参数"},
      {R"({"h":[)" + HitJson(520, 0, 1, 0, 1) + "]," + files + "}", "命中范围有误: 520"},
      {R"({"h":[)" + hit0 + R"(],"f":[]})", "号码为空"},
      {R"({"h":[)" + hit0 + R"(],"f":[{"c":["10|01 02 81"]}]})", "无效快乐8开奖号码: 10|01 02 81"},
      {R"({"e":{"e":{"n":3,"x":1}},"h":[)" + hit0 + "]," + files + "}", "范围无效: 最小值 3 大于最大值 1"},
  };
  for (const auto& c : bad) {
    FilterMzFb f(&utils::kl8::NewFCode);
    const auto bp = boost::json::parse(c.params);
    utils::Condition bc;
    bc.Params = &bp;
    EXPECT_EQ(f.BeforeExecute(bc).message(), c.message) << c.params;
  }
  utils::Condition none;
  FilterMzFb f(&utils::kl8::NewFCode);
  EXPECT_EQ(f.BeforeExecute(none).message(), "未激活命中参数");
}

// The counters of random candidates, in either form, against references of
// every size (compounds too, and numbers on both sides of 64/65), counted
// here by intersecting the number lists.
TEST(Kl8Mzfb, CountersOfRandomCandidates) {
  // A fixed seed repeats the same candidates and references, so a failure can be reproduced with
  // the same library.
  std::mt19937 rng(2022);
  auto draw = [&rng](int k) {
    std::vector<int> all(80);
    std::iota(all.begin(), all.end(), 1);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<std::size_t>(k));
    // The order is required by std::set_intersection below, which expects sorted input.
    std::sort(all.begin(), all.end());
    return all;
  };
  auto text = [](const std::vector<int>& v) {
    std::string s;
    for (int n : v) {
      if (!s.empty()) s += ' ';
      s += static_cast<char>('0' + n / 10);
      s += static_cast<char>('0' + n % 10);
    }
    return s;
  };
  std::vector<std::vector<int>> refs = {{64, 65}, {1, 80}, draw(80)};
  // Sizes run from 1 to 40 and then start again, which makes 63 references with the three fixed
  // ones.
  for (int i = 0; i < 60; ++i) refs.push_back(draw(1 + i % 40));
  std::string lines;
  for (const auto& r : refs) {
    if (!lines.empty()) lines += ',';
    lines += '"';
    lines += text(r);
    lines += '"';
  }
  // One active hit value is needed only because a condition without any is refused. Its range does
  // not affect Count.
  const auto p = boost::json::parse(R"({"h":[)" + HitJson(0, 0, 80, 0, 80) + R"(],"f":[{"c":[)" + lines + "]}]}");
  FilterMzFb m(&utils::kl8::NewFCode);
  utils::Condition cond;
  cond.Params = &p;
  ASSERT_FALSE(m.BeforeExecute(cond));
  for (int i = 0; i < 200; ++i) {
    const auto c = draw(1 + i % 20);
    // Slot k counts the references that share k numbers, from 0 to 80, so the slots add up to the
    // number of references.
    std::vector<std::int64_t> want(81, 0);
    for (const auto& r : refs) {
      std::vector<int> both;
      std::set_intersection(c.begin(), c.end(), r.begin(), r.end(), std::back_inserter(both));
      ++want[both.size()];
    }
    auto cand = Bet(std::to_string(c.size()) + "|" + text(c));
    const auto dec = m.limit.Count(cand);
    EXPECT_EQ(std::vector<std::int64_t>(dec.begin(), dec.end()), want) << text(c);
    // Converts the same candidate in place, so the second count must match the same expected slots
    // from the other form.
    utils::kl8::code{}.ToBin(cand);
    const auto bin = m.limit.Count(cand);
    EXPECT_EQ(std::vector<std::int64_t>(bin.begin(), bin.end()), want) << text(c);
  }
}

}  // namespace
}  // namespace tw::filter::kl8
