// End to end over HTTP against the release service: the keno-type game
// filters a pick-10 compound of 20 numbers over the real kl8 history through
// a tree of the game's conditions, each worked out here from the rules of
// the game, then thins the result to a cover and orders it by hot/cold weight
// at the root; a compound at or above the machine's bet cap is refused with that
// cap; the module list names every key.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backend/lot/lot.h"
#include "tests/support/draws.h"
#include "tests/support/number_rules.h"
#include "tests/support/process.h"
#include "tests/support/service.h"

namespace {

namespace json = boost::json;
using tw::testing::Http;
using tw::testing::In;
using tw::testing::Service;
using tw::testing::Sum;
using tw::testing::TempDir;

const std::string kRelease = TALLYCORE_BIN;

using Bet = std::vector<int>;

// Writes two digits per number with one space between, so {3, 12} becomes "03 12". NumbersOf reads
// the same layout back; an empty list gives an empty string.
std::string Text(const std::vector<int>& n) {
  std::string s;
  for (int v : n) {
    if (!s.empty()) s += ' ';
    if (v < 10) s += '0';
    s += std::to_string(v);
  }
  return s;
}

// Collects the k-number subsets by recursion, in the order of the positions in the source list.
// The pick is shared by all levels, so each push is undone after the recursive call.
void Choose(const std::vector<int>& from, std::size_t k, std::size_t at, Bet& pick, std::vector<Bet>& out) {
  if (pick.size() == k) {
    out.push_back(pick);
    return;
  }
  // The bound stops once too few numbers remain to complete the pick. With 20 numbers and k = 10
  // the first position runs from 0 to 10 and no further.
  for (std::size_t i = at; i + (k - pick.size()) <= from.size(); ++i) {
    pick.push_back(from[i]);
    Choose(from, k, i + 1, pick, out);
    pick.pop_back();
  }
}

std::vector<int> NumbersOf(const std::string& text) {
  std::vector<int> s;
  // Steps over two digits and a separator at a time and checks neither, so the text must have that
  // fixed layout. "03 07 12" is read at offsets 0, 3 and 6.
  for (std::size_t p = 0; p + 1 < text.size(); p += 3) s.push_back((text[p] - '0') * 10 + (text[p + 1] - '0'));
  return s;
}

int CountIf(const Bet& s, const std::function<bool(int)>& f) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), f));
}

// The neighbour gaps of an ascending bet on the circle 1-80.
std::vector<int> Gaps(const Bet& s) {
  std::vector<int> g;
  for (std::size_t i = 1; i < s.size(); ++i) g.push_back(s[i] - s[i - 1] - 1);
  // The last gap wraps from the largest number past 80 to the smallest: a bet from 3 to 80 gives
  // 80 - 80 + 3 - 1 = 2, for the numbers 1 and 2. The gaps of ten numbers therefore add up to 70.
  // The bet must not be empty.
  g.push_back(80 - s.back() + s.front() - 1);
  return g;
}

// MemAvailable in bytes, -1 when it cannot be read.
std::int64_t MemInfo(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string k, unit;
  std::int64_t kb = 0;
  while (in >> k >> kb) {
    // The rest of the line has to be swallowed here, or the unit would be taken for the next key
    // and the number read after it would fail, ending the loop early.
    std::getline(in, unit);
    if (k == key + ":") return kb * 1024;
  }
  return -1;
}

// Turns an amount of memory into the largest bet count the service is expected to accept. The
// upper bounds are inclusive, so exactly 8 GiB gives 20,000,000 and 16 GiB gives 50,000,000;
// unreadable memory (-1) falls to the lowest cap.
std::int64_t Cap(std::int64_t bytes) {
  const double gib = static_cast<double>(bytes) / (1 << 30);
  if (bytes < 0 || gib <= 6) return 10'000'000;
  if (gib <= 8) return 20'000'000;
  if (gib <= 32) return 50'000'000;
  if (gib <= 64) return 180'000'000;
  if (gib <= 128) return 800'000'000;
  return 1'000'000'000;
}

std::string Grouped(std::int64_t n) {
  std::string d = std::to_string(n), out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three, but not at the front:
    // 10000000 has eight digits, so commas fall before positions 2 and 5, giving 10,000,000.
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return out;
}

// One service and one copy of the draws serve the whole suite. The tests compute their
// expectations from draws_, the same rows that were written to the service's folder, so both sides
// work on identical data.
class Kl8E2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    draws_ = new std::vector<tw::testing::DrawRow>(tw::testing::ReadDrawFile("kl8"));
    EXPECT_GT(draws_->size(), 2000u);
    // The history is written before the service starts, so it is in place when the first filter
    // asks for it. A false return value is the success case here.
    EXPECT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", tw::lot::kKl8, *draws_));
    service_ = new Service(kRelease, *dir_);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete draws_;
    delete dir_;
  }

  // Sends a compound and a condition tree to the filter of game 22. The whole answer comes back,
  // so a caller has to check for "result" or "error" before reading inside it.
  static json::value Run(const std::string& co, const json::value& tree) {
    json::object p{{"fi", json::object{{"b", ""}}}, {"co", co}, {"cn", tree}};
    return service_->Post("/v1/tools/filter/22", json::object{{"m", "f"}, {"p", p}});
  }

  static TempDir* dir_;
  static Service* service_;
  static std::vector<tw::testing::DrawRow>* draws_;
};

TempDir* Kl8E2E::dir_ = nullptr;
Service* Kl8E2E::service_ = nullptr;
std::vector<tw::testing::DrawRow>* Kl8E2E::draws_ = nullptr;

// Holds the parameters sent to the service next to a predicate that states the same rule in C++.
// Change both together, or the expected count no longer matches the request.
struct Cond {
  std::string key, params;
  std::function<bool(const Bet&)> keep;
};

// Must stay ascending, because Choose keeps this order and the predicates take s.back() as the
// largest number and measure gaps between neighbours. Twenty numbers taken ten at a time give
// 184,756 bets.
const std::vector<int> kCompound = {3, 7, 12, 16, 19, 24, 28, 33, 37, 41, 45, 50, 54, 58, 63, 67, 71, 74, 77, 80};

// The element conditions of the tree, one group each, and the rule of each
// worked out here; "kjgl" reads the latest 30 draws.
std::vector<Cond> Conditions(const std::vector<tw::testing::DrawRow>& draws) {
  std::vector<std::set<int>> latest30;
  for (std::size_t i = 0; i < 30; ++i) {
    // The rows run from oldest to newest, so the latest draws are taken from the end. At least 30
    // rows are needed, or the index would wrap below zero.
    const auto n = NumbersOf(draws[draws.size() - 1 - i].code);
    latest30.emplace_back(n.begin(), n.end());
  }
  return {
      {"jh", R"({"v":[4,5,6]})", [](const Bet& s) { return In(CountIf(s, [](int n) { return n % 2; }), {4, 5, 6}); }},
      {"dh", R"({"v":{"n":3,"x":7}})",
       [](const Bet& s) {
         // Numbers 41 to 80 count as big, and both ends of the range 3 to 7 are kept.
         const int big = CountIf(s, [](int n) { return n > 40; });
         return big >= 3 && big <= 7;
       }},
      {"hz", R"({"v":{"n":330,"x":480}})", [](const Bet& s) { return Sum(s) >= 330 && Sum(s) <= 480; }},
      {"zd", R"({"v":[74,77,80]})", [](const Bet& s) { return In(s.back(), {74, 77, 80}); }},
      {"lhjj.max", R"({"v":{"n":0,"x":20}})",
       [](const Bet& s) {
         const auto g = Gaps(s);
         return *std::max_element(g.begin(), g.end()) <= 20;
       }},
      {"lhjj", R"({"c":[2,3],"v":[2,3,4,5,6]})",
       [](const Bet& s) {
         // Counts the gaps of size 2 or 3, the wrap gap included. The bet 3 7 12 16 19 24 28 33 37
         // 41 has gaps 3 4 3 2 4 3 4 3 3 and 41, so six count and this rule keeps it, while the
         // largest gap of 41 fails the limit of 20 above.
         const auto g = Gaps(s);
         return In(static_cast<int>(std::count_if(g.begin(), g.end(), [](int x) { return x == 2 || x == 3; })),
                   {2, 3, 4, 5, 6});
       }},
      {"kjgl", R"({"q":{"by":0,"limit":30},"v":[5,6,7,8,9,10],"c":{"n":0,"x":2}})",
       [latest30](const Bet& s) {
         // Counts the draws in which the bet hits at least five numbers and keeps the bet when
         // there are at most two of them. The comparison is evaluated before the addition, so a
         // draw adds 0 or 1. The draws are captured by value because the local vector is gone once
         // the function returns.
         int counted = 0;
         for (const auto& d : latest30) counted += CountIf(s, [&d](int n) { return d.count(n) > 0; }) >= 5;
         return counted <= 2;
       }},
  };
}

json::value Tree(const std::vector<Cond>& conds) {
  json::array groups;
  for (const auto& c : conds) {
    // Every condition gets a group of its own under the root. Kept requires all conditions at
    // once, so the groups have to act together as an "and".
    groups.push_back(json::object{{"m", ""}, {"p", json::array{json::object{{"m", c.key}, {"p", json::parse(c.params)}}}}});
  }
  return json::object{{"m", ""}, {"p", groups}};
}

// The singles of the compound that every condition keeps, in split order.
std::vector<Bet> Kept(const std::vector<Cond>& conds) {
  std::vector<Bet> bets, kept;
  Bet pick;
  Choose(kCompound, 10, 0, pick, bets);
  // Guards the enumeration itself: a wrong bet count here would make every later expectation wrong
  // as well.
  EXPECT_EQ(bets.size(), 184756u);
  for (const auto& b : bets) {
    if (std::all_of(conds.begin(), conds.end(), [&b](const Cond& c) { return c.keep(b); })) kept.push_back(b);
  }
  return kept;
}

TEST_F(Kl8E2E, PickTenCompoundThroughATreeOfConditions) {
  ASSERT_GT(service_->port(), 0);
  const auto conds = Conditions(*draws_);
  const auto want = static_cast<std::int64_t>(Kept(conds).size());
  // The conditions must keep some bets but fewer than a quarter, 46,189. Otherwise a service that
  // ignored the tree or dropped everything could still look right.
  EXPECT_GT(want, 100);
  EXPECT_LT(want, 184756 / 4);
  auto a = Run("10|" + Text(kCompound), Tree(conds));
  // Checked first because at() throws on a missing key; the failure also prints the error the
  // service sent.
  ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << json::serialize(a);
  EXPECT_EQ(a.at("result").at("no").as_int64(), want);
}

// The cover of pick 10 with n = 1 as the rules state it: a xorshift32
// shuffle from the seed (Fisher-Yates from the end, j = (i + 1) x next / 2^32),
// then each kept bet in turn removes the later bets sharing 9 or more numbers.
std::vector<Bet> Cover(std::vector<Bet> bets, std::uint32_t seed) {
  // The seed must not be zero, since xorshift maps zero to zero and the shuffle would then use the
  // same value throughout.
  std::uint32_t x = seed;
  // Runs i from the last index down to 1. With zero or one bet the test fails at once, so nothing
  // is swapped.
  for (std::size_t i = bets.size(); i-- > 1;) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Scales the 32-bit value to an index from 0 to i, using 64 bits so the product does not
    // overflow. With i = 9 and x = 2^31 it gives 10 * 2^31 / 2^32 = 5.
    const auto j = static_cast<std::size_t>((static_cast<std::uint64_t>(i + 1) * x) >> 32);
    std::swap(bets[i], bets[j]);
  }
  // Number n as bit n of a 128-bit set, so shared numbers are a bit count.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bits;
  for (const auto& b : bets) {
    std::pair<std::uint64_t, std::uint64_t> m{0, 0};
    // Numbers below 64 go to the first word and the rest to the second, so 80 is bit 16 there. The
    // 64-bit one matters: shifting a plain int this far would be undefined.
    for (int n : b) (n < 64 ? m.first : m.second) |= std::uint64_t{1} << (n % 64);
    bits.push_back(m);
  }
  std::vector<bool> removed(bets.size(), false);
  std::vector<Bet> kept;
  for (std::size_t i = 0; i < bets.size(); ++i) {
    // A removed bet is skipped before it can remove others, so the result depends on the shuffled
    // order and, through it, on the order in which Kept lists the bets.
    if (removed[i]) continue;
    kept.push_back(bets[i]);
    for (std::size_t j = i + 1; j < bets.size(); ++j) {
      removed[j] = removed[j] || std::popcount(bits[i].first & bits[j].first) +
                                         std::popcount(bits[i].second & bits[j].second) >=
                                     9;
    }
  }
  return kept;
}

// The hot/cold weight of each number over the whole history: hit count,
// mean gap before a hit and current gap, each over the largest of all
// numbers (0.03 for a number of the latest draw), summed as -x log2 x.
std::vector<double> Weights(const std::vector<tw::testing::DrawRow>& draws) {
  // Slot 0 stays unused so that a number is its own index. last holds the 1-based position of a
  // number's latest hit, with 0 for none yet.
  std::vector<double> count(81, 0), gaps(81, 0), last(81, 0);
  for (std::size_t p = 1; p <= draws.size(); ++p) {
    for (int n : NumbersOf(draws[p - 1].code)) {
      // Adds the draws missed since the previous hit. A number hit in draws 4 and 6 collects 3 and
      // then 1, which is a mean gap of 2.
      gaps[n] += static_cast<double>(p) - last[n] - 1;
      last[n] = static_cast<double>(p);
      ++count[n];
    }
  }
  std::vector<double> mean(81, 0), value(81, 0);
  for (int n = 1; n <= 80; ++n) {
    mean[n] = count[n] == 0 ? 0 : gaps[n] / count[n];
    // Draws since the last hit, which is 0 for a number in the newest draw.
    value[n] = static_cast<double>(draws.size()) - last[n];
  }
  const double c = *std::max_element(count.begin(), count.end());
  const double m = *std::max_element(mean.begin(), mean.end());
  const double v = *std::max_element(value.begin(), value.end());
  // Zero is handled apart because log2(0) is infinite and the product would not be a number. A
  // share of 1 gives 0 and a share of 0.5 gives 0.5.
  auto term = [](double x) { return x > 0 ? -x * std::log2(x) : 0.0; };
  std::vector<double> w(81, 0);
  for (int n = 1; n <= 80; ++n) w[n] = term(count[n] / c) + term(mean[n] / m) + term(value[n] == 0 ? 0.03 : value[n] / v);
  return w;
}

TEST_F(Kl8E2E, CoverReductionThenHotColdSortAtTheRoot) {
  ASSERT_GT(service_->port(), 0);
  const auto conds = Conditions(*draws_);
  const std::uint32_t seed = 20221028;
  const auto cover = Cover(Kept(conds), seed);
  ASSERT_GT(cover.size(), 10u);
  json::value tree = Tree(conds);
  // The two root steps come after the condition groups, reduction first, so the cover is taken
  // from the bets the conditions left. The seed is the one given to Cover, as another seed would
  // leave a different set.
  tree.as_object()["p"].as_array().push_back(json::object{{"m", "znbc"}, {"p", json::object{{"n", 1}, {"rs", seed}}}});
  tree.as_object()["p"].as_array().push_back(json::object{{"m", "sort.hot"}});
  auto a = Run("10|" + Text(kCompound), tree);
  ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << json::serialize(a);
  EXPECT_EQ(a.at("result").at("no").as_int64(), static_cast<std::int64_t>(cover.size()));
  const std::string key(a.at("result").at("key").as_string());
  // The filter answer carries a count and a key; the bets themselves are fetched with that key in
  // a second call.
  auto page = service_->Post("/v1/tools/filter/22", json::object{{"m", "x"}, {"p", json::object{{"f", key}, {"c", 0}}}});
  ASSERT_TRUE(page.is_object() && page.as_object().contains("result")) << json::serialize(page);
  const auto& lines = page.at("result").at("co").as_array();
  ASSERT_EQ(lines.size(), cover.size());

  const auto w = Weights(*draws_);
  auto weight = [&w](const Bet& b) {
    double s = 0;
    for (int n : b) s += w[n];
    return s;
  };
  // Bets of equal weight may come in either order, so the content is compared as a multiset and
  // the order is checked apart from it.
  std::multiset<Bet> got, want(cover.begin(), cover.end());
  // Starts below any possible sum: the terms are taken from shares between 0 and 1 and are not
  // negative.
  double before = -1;
  for (const auto& l : lines) {
    const std::string text(l.as_string());
    ASSERT_EQ(text.rfind("10|", 0), 0u) << text;
    const Bet b = NumbersOf(text.substr(3));
    ASSERT_EQ(b.size(), 10u) << text;
    got.insert(b);
    // Smallest weight sum first; equal sums in any order.
    EXPECT_LE(before, weight(b) + 1e-9) << text;
    before = weight(b);
  }
  EXPECT_EQ(got, want);
}

TEST_F(Kl8E2E, CompoundAtTheCapIsRefusedWithThatCap) {
  ASSERT_GT(service_->port(), 0);
  // A count at or above every cap this machine can reach, so a run that read
  // more memory than the test did still refuses rather than splits.
  const std::int64_t top = Cap(MemInfo("MemTotal"));
  std::vector<int> numbers;
  std::uint64_t c = 0;
  // Adds numbers from 1 upward until the count of ten-number bets reaches the cap or all 80 are
  // used. For a cap of 10,000,000 it stops at 28 numbers, which give 13,123,110 bets.
  while (numbers.size() < 80 && c < static_cast<std::uint64_t>(top)) {
    numbers.push_back(static_cast<int>(numbers.size()) + 1);
    const auto n = static_cast<std::uint64_t>(numbers.size());
    c = n < 10 ? 0 : 1;
    // Builds the binomial step by step. After step i the value is a whole binomial itself, so the
    // division leaves no remainder: for n = 11 it runs 2, 3, 4 and so on up to 11.
    for (std::uint64_t i = 1; i <= 10 && n >= 10; ++i) c = c * (n - 10 + i) / i;
  }
  ASSERT_GE(c, static_cast<std::uint64_t>(top));
  // Available memory can cross a step of the cap while the request runs, so it is read before and
  // after, and either cap is accepted in the message.
  const std::int64_t before = Cap(MemInfo("MemAvailable"));
  auto a = Run("10|" + Text(numbers), json::object{{"m", ""}, {"p", json::array{}}});
  const std::int64_t after = Cap(MemInfo("MemAvailable"));
  ASSERT_TRUE(a.is_object() && a.as_object().contains("error")) << json::serialize(a);
  const std::string message(a.at("error").at("message").as_string());
  EXPECT_TRUE(message == "请减少选号个数，最大支持过滤总注数为" + Grouped(before) ||
              message == "请减少选号个数，最大支持过滤总注数为" + Grouped(after))
      << message;
}

TEST_F(Kl8E2E, ModuleListAndBadInput) {
  ASSERT_GT(service_->port(), 0);
  auto list = Http(service_->port(), "GET", "/v1/tools/filter/22/module");
  ASSERT_TRUE(list);
  std::set<std::string> listed;
  const json::value modules = json::parse(list->body);
  for (const auto& m : modules.at("i").as_array()) listed.insert(std::string(m.at("k").as_string()));
  const std::set<std::string> keys = {"jh",       "oh",   "dh",       "zh",       "hm0lu",   "hm1lu",    "hm2lu",
                                      "ac",       "jhjj", "lhwz",     "hz",       "hzw",     "jhhz",     "ohhz",
                                      "zhhz",     "pjz",  "lh",       "zd",       "zx",      "hm012lu",  "xt.012lu",
                                      "joxt",     "dxxt", "hmpp",     "s.dw",     "lhjj",    "lhjj.max", "lhjj.min",
                                      "kjgl",     "mzfb", "zygs", "hz.g"};
  // Compares whole sets, so a key missing from the list and a key not expected in it both fail.
  // The groups below are only checked for the two root steps used above.
  EXPECT_EQ(listed, keys);
  std::set<std::string> groups;
  for (const auto& m : modules.at("g").as_array()) groups.insert(std::string(m.at("k").as_string()));
  EXPECT_TRUE(groups.count("znbc")) << list->body;
  EXPECT_TRUE(groups.count("sort.hot")) << list->body;

  const json::value empty = json::object{{"m", ""}, {"p", json::array{}}};
  auto tree = [](const std::string& key, const std::string& params) -> json::value {
    return json::object{{"m", ""},
                        {"p", json::array{json::object{{"m", key}, {"p", json::parse(params)}}}}};
  };
  // The first three cases break the numbers themselves: 81 and 00 lie outside 1 to 80, and the
  // last is empty. The other two send a usable compound so that the condition is what fails: a hit
  // count of 21, and gap counts without the gap sizes in "c".
  const struct {
    std::string co;
    json::value tree;
    std::string want;
  } cases[] = {
      {"10|01 02 81", empty, "无效快乐8开奖号码: 10|01 02 81"},
      {"10|00 02 03", empty, "无效快乐8开奖号码: 10|00 02 03"},
      {"", empty, "无效快乐8开奖号码: "},
      {"5|01 02 03 04 05 06", tree("kjgl", R"({"t":3,"v":[21]})"), "命中范围有误: 21"},
      {"5|01 02 03 04 05 06", tree("lhjj", R"({"v":[1]})"), "命中号码为空"},
  };
  auto lists = [] { return json::serialize(service_->Post("/v1/tools/bucket/22/list", json::object{})); };
  const std::string before = lists();
  for (const auto& c : cases) {
    auto a = Run(c.co, c.tree);
    ASSERT_TRUE(a.is_object() && a.as_object().contains("error")) << c.co << json::serialize(a);
    EXPECT_EQ(a.at("error").at("message").as_string(), c.want) << c.co;
  }
  // The stored lists must read the same as before the cases ran, so a refused filter may not leave
  // a result behind.
  EXPECT_EQ(lists(), before);
}

}  // namespace
