// The shape, ratio, group and digit-set omission dimensions of the
// three-digit games: the keys that known draws hit, every code of the 1000
// against the rule worked out here, the per-key figures, and the store's
// statistics over the real "p3" history.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/omit/testing/hits.h"
#include "backend/filter/omit/testing/independent.h"
#include "backend/filter/p3/omit_group.h"
#include "backend/filter/p3/omit_models.h"
#include "backend/filter/p3/omit_shape.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/lot/his.h"
#include "tests/support/draws.h"

namespace tw::filter::p3 {
namespace {

using Keys = std::vector<int>;

using filter::omit::testing::Hits;

// Returns a reference into the list's own object, so the list must outlive its use. An unknown key
// records a failure but still returns a usable dimension, which lets the test run on instead of
// crashing.
const filter::omit::Hit& Model(const std::vector<OmitModel>& list, const std::string& key) {
  for (const auto& m : list) {
    if (m.Key == key) return *m.Model;
  }
  ADD_FAILURE() << "no item " << key;
  // Static, because the reference returned must stay valid after the function ends.
  static const HitC3t none;
  return none;
}

// The place of each text in a list.
int At(const std::vector<std::string>& list, const std::string& text) {
  auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Sets of n digits from the bit masks of 0-9, sorted as texts.
std::vector<std::string> SetsByMask(int n) {
  std::vector<std::string> out;
  // Bit d of the mask stands for digit d, so the 1024 masks cover every subset of the ten digits
  // once.
  for (unsigned m = 0; m < 1024; ++m) {
    if (std::popcount(m) != n) continue;
    std::string t;
    for (int d = 0; d <= 9; ++d) {
      if (m & (1u << d)) t.push_back(static_cast<char>('0' + d));
    }
    out.push_back(t);
  }
  // Mask order is not text order: masks 3, 5, 6, 9 give "01", "02", "12", "03", so the sort is
  // needed before places can serve as keys.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(P3OmitLists, SetAndGroupListsInTextOrder) {
  // The ways to choose n of ten digits, for n from 1 to 10.
  const std::vector<std::size_t> sizes{10, 45, 120, 210, 252, 210, 120, 45, 10, 1};
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(DigitSets(n).size(), sizes[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(DigitSets(n), SetsByMask(n));
  }
  EXPECT_EQ(DigitSets(2).front(), "01");
  EXPECT_EQ(DigitSets(9).back(), "123456789");
  const auto pairs = DigitPairs();
  ASSERT_EQ(pairs.size(), 55u);
  EXPECT_EQ(pairs[1], "01");
  // Ten pairs start with 0 and take places 0 to 9, so "11" opens the next run at 10.
  EXPECT_EQ(pairs[10], "11");
  EXPECT_EQ(pairs.back(), "99");
  EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
  const auto groups = GroupTexts();
  ASSERT_EQ(groups.size(), 210u);
  EXPECT_EQ(groups.front(), "001");
  // "001" to "009" fill places 0 to 8 and "011" place 9, because the triple "000" is left out.
  EXPECT_EQ(groups[10], "012");
  // Of the 55 ascending texts that start with 0, "000" is dropped, which leaves 54 before the 1s.
  // "111" is dropped too, so "112" comes first among them.
  EXPECT_EQ(groups[54], "112");
  EXPECT_EQ(groups.back(), "899");
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
  const auto g3 = Group3Texts();
  ASSERT_EQ(g3.size(), 90u);
  EXPECT_EQ(g3[9], "011");
  // Nine texts "001" to "009" and nine "011" to "099" come before it. "112" to "119" then take 18
  // to 25, which puts "122" at 26.
  EXPECT_EQ(g3[18], "112");
  EXPECT_EQ(g3[26], "122");
  EXPECT_EQ(g3.back(), "899");
}

// The draws the dimensions' own descriptions name, with the keys they hit.
TEST(P3OmitDimensions, KeysThatKnownDrawsHit) {
  const auto list = OmitModels();
  auto m = [&](const char* key) -> const filter::omit::Hit& { return Model(list, key); };
  // These instances are built directly with the size and num the item list uses. The zu3m and zu2m
  // objects are of the families that accept any draw but a triple; zu31m and zu32m are of the
  // family that accepts group-3 draws alone.
  const HitZu4m zu3m(3, 7, DigitSets(3));
  const HitZx4m zx3m(3, 27, DigitSets(3));
  const HitZu6m zu63m(3, 1, DigitSets(3));
  const HitZu2m zu2m(2, 10, DigitSets(2));
  const HitZu3m zu31m(1, 1, DigitSets(1));
  const HitZu3m zu32m(2, 6, DigitPairs());
  const auto c3 = DigitSets(3);
  const auto c2 = DigitSets(2);
  const auto p55 = DigitPairs();
  // Keys of the three-digit sets that contain every listed digit. A repeated draw digit is listed
  // once, because membership is all that counts for these sets.
  auto sets3With = [&](std::initializer_list<char> digits) {
    Keys k;
    for (std::size_t i = 0; i < c3.size(); ++i) {
      bool all = true;
      for (char d : digits) all = all && c3[i].find(d) != std::string::npos;
      if (all) k.push_back(static_cast<int>(i));
    }
    return k;
  };
  // Keys of the texts in which the digit occurs, in ascending order. Its parameter hides the outer
  // list of models.
  auto pairsWith = [&](const std::vector<std::string>& list, char d) {
    Keys k;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].find(d) != std::string::npos) k.push_back(static_cast<int>(i));
    }
    return k;
  };
  // With 0 drawn twice, each pair that holds a 0 reaches the needed 2: "01" scores 2 and "02"
  // scores 3.
  Keys zu32mFor200 = pairsWith(p55, '0');
  zu32mFor200.push_back(At(p55, "22"));  // "00" scores 4, "22" 2; "12" only 1
  std::sort(zu32mFor200.begin(), zu32mFor200.end());

  // The dimension is held by plain pointer, so the model list and the local instances must stay
  // alive until the loop ends. The wanted keys are written in ascending order, because whole
  // vectors are compared.
  struct Case {
    const filter::omit::Hit* dim;
    std::vector<std::uint8_t> draw;
    Keys want;
  };
  // The pattern keys can be checked by hand: 0 1 2 is small throughout, so "dxxt" gives 4 + 2 + 1
  // = 7, while only the 0 is not prime, so "zhxt" gives 4. Draws 8 9 0 and 9 0 1 pin that tractors
  // do not wrap past 9.
  const std::vector<Case> cases = {
      {&m("joxt"), {0, 1, 2}, {5}},
      {&m("dxxt"), {0, 1, 2}, {7}},
      {&m("zhxt"), {0, 1, 2}, {4}},
      {&m("jobl"), {0, 1, 2}, {2}},
      {&m("dxbl"), {0, 1, 2}, {0}},
      {&m("zhbl"), {0, 1, 2}, {2}},
      {&m("c3t"), {0, 1, 2}, {1}},
      {&m("cjo"), {0, 1, 2}, {}},
      {&m("tlj.c"), {0, 1, 2}, {0}},
      {&m("tlj"), {0, 1, 2}, {0}},
      {&m("bz"), {0, 1, 2}, {}},
      {&m("tlj"), {2, 1, 0}, {2}},
      {&m("tlj.c"), {1, 0, 2}, {1}},
      {&m("tlj"), {1, 0, 2}, {}},
      {&m("tlj.c"), {8, 9, 0}, {1}},
      {&m("tlj.c"), {9, 0, 1}, {1}},
      {&m("tlj"), {9, 8, 7}, {15}},
      {&m("tlj"), {2, 2, 3}, {}},
      {&m("c3t"), {5, 5, 5}, {0}},
      {&m("cjo"), {5, 5, 5}, {0}},
      {&m("bz"), {5, 5, 5}, {5}},
      {&m("bz"), {0, 0, 0}, {0}},
      {&m("bz"), {5, 5, 6}, {}},
      {&m("dxbl"), {5, 5, 5}, {3}},
      {&m("zhbl"), {5, 5, 5}, {3}},
      {&m("zhbl"), {1, 1, 1}, {3}},
      {&m("zhxt"), {1, 1, 1}, {0}},
      {&m("joxt"), {1, 1, 1}, {0}},
      {&m("cjo"), {0, 4, 8}, {1}},
      {&m("zhxt"), {0, 4, 8}, {7}},
      {&m("jobl"), {0, 4, 8}, {3}},
      {&m("zu"), {1, 2, 1}, {54}},
      {&m("zu"), {2, 1, 1}, {54}},
      {&m("zu"), {1, 1, 2}, {54}},
      {&m("zu"), {0, 1, 2}, {10}},
      {&m("zu"), {0, 0, 0}, {}},
      {&m("zu3"), {1, 2, 1}, {18}},
      {&m("zu3"), {1, 2, 2}, {26}},
      {&m("zu3"), {0, 1, 2}, {}},
      {&m("zu3"), {3, 3, 3}, {}},
      {&zu3m, {1, 2, 2}, sets3With({'1', '2'})},
      {&zu3m, {1, 2, 3}, {At(c3, "123")}},
      {&zu3m, {2, 2, 2}, {}},
      {&zx3m, {2, 2, 2}, sets3With({'2'})},
      {&zx3m, {5, 5, 5}, sets3With({'5'})},
      {&zu63m, {1, 2, 3}, {At(c3, "123")}},
      {&zu63m, {1, 2, 2}, {}},
      {&zu3m, {5, 5, 5}, {}},
      {&zu63m, {5, 5, 5}, {}},
      {&zu2m, {1, 2, 3}, {At(c2, "12"), At(c2, "13"), At(c2, "23")}},
      {&zu2m, {1, 1, 5}, pairsWith(c2, '1')},
      // "12" and every other set holding 2.
      {&zu2m, {1, 2, 2}, pairsWith(c2, '2')},
      {&zu31m, {1, 1, 2}, {1}},
      {&zu32m, {2, 0, 0}, zu32mFor200},
  };
  for (const Case& c : cases) {
    // Names the dimension by its bucket, since the instances built by hand have no item key.
    SCOPED_TRACE(c.dim->Bucket() + " draw " + std::to_string(c.draw[0]) + std::to_string(c.draw[1]) +
                 std::to_string(c.draw[2]));
    EXPECT_EQ(Hits(*c.dim, c.draw), c.want);
  }
  // These sizes guard the helper lists as well. A set with 1 and 2 has 8 choices for its third
  // digit, a set with 2 has 36 choices for the other two, and a pair with 1 has 9 partners.
  EXPECT_EQ(Hits(zu3m, {1, 2, 2}).size(), 8u);
  EXPECT_EQ(Hits(zx3m, {2, 2, 2}).size(), 36u);
  EXPECT_EQ(Hits(zu2m, {1, 1, 5}).size(), 9u);
  // A short draw hits nothing.
  for (const auto& item : list) EXPECT_TRUE(Hits(*item.Model, {1, 2}).empty()) << item.Key;
}

TEST(P3OmitDimensions, BucketsLengthsNumbersAndCycles) {
  struct Case {
    std::string key, bucket;
    int len;
    std::int64_t num;  // of key 0
    double cycle;      // of key 0
  };
  // One row per item, in the order of the list. Cycle is written out and not derived from Num,
  // because the two are separate figures: "zx" states 1000 for both.
  const std::vector<Case> cases = {
      {"dw1", "dw0", 10, 100, 10},
      {"dw2", "dw1", 10, 100, 10},
      {"dw3", "dw2", 10, 100, 10},
      {"jbhm", "dw012", 10, 271, 1000.0 / 271},
      {"hz", "hz", 28, 1, 1000},
      {"hz.dx", "hz.dx", 2, 165, 6},
      {"hm012lu", "p3_012lu", 27, 64, 15.625},
      {"p3.zdh", "p3_big", 10, 1, 1000},
      {"p3.zxh", "p3_small", 10, 271, 1000.0 / 271},
      {"hzw", "hzw", 10, 100, 10},
      {"pjz", "pjz", 10, 4, 250},
      {"joxt", "joxt", 8, 125, 8},
      {"dxxt", "dxxt", 8, 125, 8},
      {"zhxt", "zhxt", 8, 125, 8},
      {"jhjj", "jhjj", 10, 10, 100},
      {"jobl", "job", 4, 125, 8},
      {"zhbl", "zhbl", 4, 125, 8},
      {"dxbl", "dxbl", 4, 125, 8},
      {"bz", "bz", 10, 1, 1000},
      {"c3t", "c3t", 2, 10, 100},
      {"cjo", "cjo", 2, 125, 8},
      {"tlj.c", "tlj.c", 2, 16, 62.5},
      {"tlj", "tlj.hm", 16, 16, 62.5},
      {"zu", "zu", 210, 3, 1000.0 / 3},
      {"zu.2m", "zu36.m.2", 45, 10, 100},
      {"zu.3m", "zu36.m.2.3", 120, 7, 1000.0 / 7},
      {"zu.4m", "zu36.m.2.4", 210, 16, 62.5},
      {"zu.5m", "zu36.m.2.5", 252, 30, 1000.0 / 30},
      {"zu.6m", "zu36.m.2.6", 210, 50, 20},
      {"zu.7m", "zu36.m.2.7", 120, 77, 1000.0 / 77},
      {"zu.8m", "zu36.m.2.8", 45, 112, 1000.0 / 112},
      {"zu.9m", "zu36.m.2.9", 10, 156, 1000.0 / 156},
      {"zu6.3m", "zu6.m.3", 120, 1, 1000},
      {"zu6.4m", "zu6.m.4", 210, 4, 250},
      {"zu6.5m", "zu6.m.5", 252, 10, 100},
      {"zu6.6m", "zu6.m.6", 210, 20, 50},
      {"zu6.7m", "zu6.m.7", 120, 35, 1000.0 / 35},
      {"zu6.8m", "zu6.m.8", 45, 56, 1000.0 / 56},
      {"zu6.9m", "zu6.m.9", 10, 84, 1000.0 / 84},
      {"zu3", "zu3", 90, 3, 1000.0 / 3},
      {"Zu3.1m", "zu3.m.1", 10, 1, 1000},
      {"Zu3.2m", "zu3.m.2", 55, 6, 1000.0 / 6},
      {"Zu3.3m", "zu3.m.3", 120, 6, 1000.0 / 6},
      {"Zu3.4m", "zu3.m.4", 210, 12, 1000.0 / 12},
      {"Zu3.5m", "zu3.m.5", 252, 20, 50},
      {"Zu3.6m", "zu3.m.6", 210, 30, 1000.0 / 30},
      {"Zu3.7m", "zu3.m.7", 120, 42, 1000.0 / 42},
      {"Zu3.8m", "zu3.m.8", 45, 56, 1000.0 / 56},
      {"Zu3.9m", "zu3.m.9", 10, 72, 1000.0 / 72},
      {"Zu3.10m", "zu3.m.10", 1, 90, 1000.0 / 90},
      {"zx", "p3_zx", 1000, 1000, 1000},
      {"3d.zx2m", "zx2m", 55, 28, 1000.0 / 28},
      {"zx.3m", "zx.m.3", 120, 27, 1000.0 / 27},
      {"zx.4m", "zx.m.4", 210, 64, 15.625},
      {"zx.5m", "zx.m.5", 252, 125, 8},
      {"zx.6m", "zx.m.6", 210, 216, 1000.0 / 216},
      {"zx.7m", "zx.m.7", 120, 343, 1000.0 / 343},
      {"zx.8m", "zx.m.8", 45, 512, 1.953125},
      {"zx.9m", "zx.m.9", 10, 729, 1000.0 / 729},
  };
  const auto list = OmitModels();
  // Must stop the test on a mismatch, because the loop below reads the list at each case's index.
  ASSERT_EQ(list.size(), cases.size());
  std::set<std::string> buckets;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.key);
    EXPECT_EQ(list[i].Key, c.key);
    const auto& m = *list[i].Model;
    EXPECT_EQ(m.Bucket(), c.bucket);
    EXPECT_EQ(m.Len(), c.len);
    EXPECT_EQ(m.Num(0), c.num);
    EXPECT_DOUBLE_EQ(m.Cycle(0), c.cycle);
    // Key is plain decimal text of whatever number it is given, without a range check, so a
    // negative value and one far past Len both pass through.
    EXPECT_EQ(m.Key(-1), "-1");
    EXPECT_EQ(m.Key(2026001), "2026001");
    // The insert reports false when the bucket was seen before. Two dimensions with one bucket
    // would read each other's records within a game.
    EXPECT_TRUE(buckets.insert(m.Bucket()).second) << "shared bucket " << m.Bucket();
  }
  // Figures per key where they differ.
  const auto& jobl = Model(list, "jobl");
  for (const auto& dim : {&jobl, &Model(list, "dxbl"), &Model(list, "zhbl")}) {
    EXPECT_EQ((std::vector<std::int64_t>{dim->Num(0), dim->Num(1), dim->Num(2), dim->Num(3)}),
              (std::vector<std::int64_t>{125, 375, 375, 125}));
    EXPECT_DOUBLE_EQ(dim->Cycle(1), 1000.0 / 375);
  }
  const auto& zu = Model(list, "zu");
  // Key 54 is "112", which can be ordered in 3 ways; key 10 is "012", with 6 orders.
  EXPECT_EQ(zu.Num(54), 3);
  EXPECT_EQ(zu.Num(10), 6);
  EXPECT_DOUBLE_EQ(zu.Cycle(10), 1000.0 / 6);
  // These state one figure for all their keys, even where the keys are not equally likely: "c3t"
  // gives 10 for key 1 too, though that key is every draw without a triple.
  for (const char* key : {"tlj", "bz", "c3t", "tlj.c", "cjo"}) {
    const auto& dim = Model(list, key);
    for (int k = 0; k < dim.Len(); ++k) {
      EXPECT_EQ(dim.Num(k), dim.Num(0)) << key;
      EXPECT_DOUBLE_EQ(dim.Cycle(k), dim.Cycle(0)) << key;
    }
  }
  // A set text the codec refuses ends the rows: later keys are never hit.
  const HitZx4m cut(3, 27, {"012", "01x", "345"});
  // Len counts the texts handed in, not the rows that could be read, so it stays 3 although
  // reading ends at the second text.
  EXPECT_EQ(cut.Len(), 3);
  EXPECT_EQ(Hits(cut, {2, 1, 0}), Keys{0});
  EXPECT_TRUE(Hits(cut, {3, 4, 5}).empty());
}

// The keys a code of three digits should hit, worked out from the rules as
// written, per item key.
Keys Want(const std::string& key, int a, int b, int c) {
  const int d[3] = {a, b, c};
  auto count = [&](auto pred) { return int(pred(a)) + int(pred(b)) + int(pred(c)); };
  // The digits are listed outright, so the expectation does not lean on IsEvenDigit and a slip
  // there would show up as a difference.
  auto even = [](int x) { return x == 0 || x == 2 || x == 4 || x == 6 || x == 8; };
  auto small = [](int x) { return x <= 4; };
  auto prime = [](int x) { return x == 1 || x == 2 || x == 3 || x == 5 || x == 7; };
  auto pattern = [&](auto pred) { return Keys{4 * pred(a) + 2 * pred(b) + pred(c)}; };
  const bool triple = a == b && b == c;
  const bool group6 = a != b && b != c && a != c;
  const std::string text{char('0' + a), char('0' + b), char('0' + c)};
  std::string sorted = text;
  std::sort(sorted.begin(), sorted.end());
  const int sum = a + b + c;
  const int top = std::max({a, b, c}), bottom = std::min({a, b, c});
  // The last character picks the position: "dw3" gives '3' - '1' = 2, the third digit.
  if (key == "dw1" || key == "dw2" || key == "dw3") return {d[key[2] - '1']};
  if (key == "jbhm") {
    // The set drops repeats and sorts: draw 2 1 2 wants keys 1 and 2.
    std::set<int> in = {a, b, c};
    return Keys(in.begin(), in.end());
  }
  if (key == "hz") return {sum};
  // Sums from 9 to 18 belong to neither key, so such draws hit nothing.
  if (key == "hz.dx") return sum >= 19 ? Keys{0} : sum <= 8 ? Keys{1} : Keys{};
  // The three remainders are read as a base-3 number: 5 7 0 leaves 2, 1, 0 and gives 18 + 3 + 0 =
  // 21.
  if (key == "hm012lu") return {a % 3 * 9 + b % 3 * 3 + c % 3};
  if (key == "p3.zdh") return {top};
  if (key == "p3.zxh") return {bottom};
  if (key == "hzw") return {sum % 10};
  // Whole-number division, so sums 0 to 2 share key 0 and 27 alone gives key 9.
  if (key == "pjz") return {sum / 3};
  if (key == "jhjj") return {top - bottom};
  if (key == "zx") return {100 * a + 10 * b + c};
  if (key == "3d.zx2m") {
    // The place of each unordered pair among those listed smaller digit first.
    auto place = [](int x, int y) {
      if (x > y) std::swap(x, y);
      int k = 0;
      // Skips the runs with a smaller first digit, 10 pairs for 0, 9 for 1 and so on. For 2 and 1
      // the swap gives x = 1, y = 2, hence 10 + 1 = 11.
      for (int i = 0; i < x; ++i) k += 10 - i;
      return k + (y - x);
    };
    // Equal pairs merge: draw 1 1 2 has the pairs 11, 12 and 12, so it wants just keys 10 and 11.
    std::set<int> in = {place(a, b), place(b, c), place(a, c)};
    return Keys(in.begin(), in.end());
  }
  if (key == "joxt") return pattern(even);
  if (key == "dxxt") return pattern(small);
  if (key == "zhxt") return pattern([&](int x) { return !prime(x); });
  if (key == "jobl") return {count(even)};
  if (key == "dxbl") return {count([&](int x) { return !small(x); })};
  if (key == "zhbl") return {count(prime)};
  if (key == "c3t") return {triple ? 0 : 1};
  if (key == "cjo") {
    if (count(even) == 0) return {0};
    if (count(even) == 3) return {1};
    return {};
  }
  static const std::vector<std::string> tractors = {"012", "123", "210", "234", "321", "345", "432", "456",
                                                    "543", "567", "654", "678", "765", "789", "876", "987"};
  if (key == "tlj.c") return {At(tractors, text) >= 0 ? 0 : 1};
  if (key == "tlj") return At(tractors, text) >= 0 ? Keys{At(tractors, text)} : Keys{};
  if (key == "bz") return triple ? Keys{a} : Keys{};
  // Group lists from every ascending text of the 1000 codes.
  static const std::vector<std::string> g210 = [] {
    std::vector<std::string> out;
    for (int x = 0; x < 1000; ++x) {
      std::string t{char('0' + x / 100), char('0' + x / 10 % 10), char('0' + x % 10)};
      // In an ascending text, equal first and last digits force the middle one to match, so this
      // single comparison drops the triples.
      if (std::is_sorted(t.begin(), t.end()) && !(t[0] == t[2])) out.push_back(t);
    }
    return out;
  }();
  // Sorting the digits makes all orders of a group meet: 2 1 1 becomes "112" and gives 54.
  if (key == "zu") return triple ? Keys{} : Keys{At(g210, sorted)};
  // The key in the group-3 list is the number of texts with a pair that come before this one in
  // the full list. For "112", 54 texts come before and 18 of them hold a pair, so the key is 18.
  if (key == "zu3") return triple || group6 ? Keys{} : Keys{static_cast<int>(
                                                       std::count_if(g210.begin(), g210.begin() + At(g210, sorted),
                                                                     [](const std::string& t) {
                                                                       return t[0] == t[1] || t[1] == t[2];
                                                                     }))};
  // The set families: "zu.2m", "zu.Nm", "zu6.Nm", "Zu3.Nm", "zx.Nm".
  const std::size_t dot = key.find('.');
  // What is left here must be a set family. Dotted keys such as "p3.zdh" have to be answered
  // above, because std::stoi throws when no number follows the dot.
  const std::string family = key.substr(0, dot);
  // Parsing stops at the trailing 'm', so "Zu3.10m" gives 10.
  const int n = std::stoi(key.substr(dot + 1));
  static const std::vector<std::string> pairs = [] {
    std::vector<std::string> out;
    for (int x = 0; x <= 9; ++x) {
      for (int y = x; y <= 9; ++y) out.push_back({char('0' + x), char('0' + y)});
    }
    return out;
  }();
  // Kept between calls, since each set item asks for the same lists for all 1000 codes. The map is
  // filled without a lock, so this function must stay on one thread.
  static std::map<int, std::vector<std::string>> byMask;
  if (!byMask.contains(n)) byMask[n] = SetsByMask(n);
  // Only the group-3 family takes pairs with repeats at size 2; "zu.2m" uses the 45 sets of two
  // different digits.
  const std::vector<std::string>& sets = family == "Zu3" && n == 2 ? pairs : byMask[n];
  Keys out;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    // "in" counts the draw's positions whose digit is in the text, "times" adds up how often each
    // occurs there. Draw 2 0 0 against "00" gives in = 2 and times = 4.
    int in = 0, times = 0;
    for (int p = 0; p < 3; ++p) {
      const auto t = std::count(sets[k].begin(), sets[k].end(), char('0' + d[p]));
      in += t > 0 ? 1 : 0;
      times += static_cast<int>(t);
    }
    bool hit = false;
    // Size 2 is looser than the rest of its family: two positions are enough, while larger sets
    // must hold all three digits.
    if (family == "zu" && n == 2) hit = !triple && in >= 2;
    if (family == "zu" && n > 2) hit = !triple && in == 3;
    if (family == "zu6") hit = group6 && in == 3;
    // Draw 1 1 2 meets the set "1" with times = 2 and hits, but "2" with times = 1 and does not.
    if (family == "Zu3") hit = !triple && !group6 && times >= 2;
    if (family == "zx") hit = in == 3;
    if (hit) out.push_back(static_cast<int>(k));
  }
  return out;
}

// Every code of the 1000 hits the keys its rule names; where a key's Num
// counts codes, it is the number of codes that hit the key.
TEST(P3OmitDimensions, EveryCodeHitsWhatItsRuleNames) {
  const auto list = OmitModels();
  // "pjz" counts codes by the nearest average and "zx" states 1000 for
  // every key (checked apart); the other digit items count codes.
  const std::set<std::string> countsCodes = {"joxt",   "dxxt",   "zhxt", "jobl", "zhbl",   "dxbl", "bz",
                                             "cjo",    "zu",     "zu3",  "dw1",  "dw2",    "dw3",  "jbhm",
                                             "hz",     "hz.dx",  "hm012lu", "p3.zdh", "p3.zxh", "hzw", "jhjj",
                                             "3d.zx2m"};
  for (const auto& item : list) {
    SCOPED_TRACE(item.Key);
    std::vector<std::int64_t> codes(static_cast<std::size_t>(item.Model->Len()), 0);
    int wrong = 0;
    // Gives up on an item after three wrong codes to keep the output short. The tally is then
    // incomplete, so the Num comparison below may report further differences.
    for (int x = 0; x < 1000 && wrong < 3; ++x) {
      const int a = x / 100, b = x / 10 % 10, c = x % 10;
      const Keys got = Hits(*item.Model, {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)});
      const Keys want = Want(item.Key, a, b, c);
      // Compares the keys with their order, so both sides have to list them ascending.
      if (got != want) {
        ++wrong;
        ADD_FAILURE() << "code " << a << b << c;
      }
      for (int k : got) ++codes[static_cast<std::size_t>(k)];
    }
    // Other items state figures that differ from a tally of codes. "zu6.3m" has Num 1 for a single
    // group that six codes hit, and key 1 of "c3t" repeats the 10 of the triples while 990 codes
    // hit it.
    if (!countsCodes.contains(item.Key)) continue;
    for (int k = 0; k < item.Model->Len(); ++k) EXPECT_EQ(item.Model->Num(k), codes[static_cast<std::size_t>(k)]) << k;
  }
}

// The first callers of fresh dimensions race to build their tables: every
// caller gets the same keys.
TEST(P3OmitDimensions, TablesBuiltOnceUnderConcurrentFirstUse) {
  // OmitModels makes new instances on each call, so no set table here was filled by an earlier
  // test.
  const auto list = OmitModels();
  // Sized before the threads start, so each thread writes to its own element and the outer vector
  // is never reallocated under them.
  std::vector<std::vector<Keys>> got(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      // Init is not called first, which leaves the building of tables to whichever thread asks
      // first. Draw 1 2 2 has a pair, so the "zu", "zu3" and "Zu3" items all have keys to find.
      for (const auto& item : list) got[i].push_back(Hits(*item.Model, {1, 2, 2}));
    });
  }
  // All threads must be finished before the results are read; the join also makes their writes
  // visible here.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
}

// The omission store keeps every dimension's statistics over the real "p3"
// history: at a known issue and at the newest draw they equal the count
// worked out from the hit positions.
TEST(P3OmitStore, StatisticsOverTheRealHistoryEqualTheIndependentCount) {
  namespace sfs = std::filesystem;
  // The process id keeps runs at the same time apart, and the removal below clears what an earlier
  // run with the same id may have left.
  const sfs::path root = sfs::temp_directory_path() / ("tw_p3_omit_" + std::to_string(::getpid()));
  sfs::remove_all(root);
  sfs::create_directories(root / "his");
  sfs::create_directories(root / "omit");
  // Points the draw history at the temporary folder before any draw is added, so the test's rows
  // go there.
  db::SetDir((root / "his").string());
  auto rows = tw::testing::ReadDrawFile("p3");
  // Checked before the resize, which would otherwise pad a short history with empty rows.
  ASSERT_GT(rows.size(), 300u);
  rows.resize(300);
  ASSERT_FALSE(tw::testing::AddDraws(lot::Registry(), lot::kP3, rows));
  std::vector<filter::omit::testing::Draw> draws;
  for (const auto& r : rows) draws.push_back({r.issue, {}, r.code, r.issue});

  const utils::p3::code codec;
  auto list = filter::omit::leveldb::DBList::New((root / "omit").string());
  auto h = list->Get(lot::kP3);
  ASSERT_TRUE(h) << h.error().message();
  const std::size_t known = 200;  // the statistics after the 200th draw
  // Rows count from 0, so the 200th draw is at index 199.
  const std::int64_t issue = rows[known - 1].issue;
  for (const auto& item : OmitModels()) {
    SCOPED_TRACE(item.Key);
    // Issue 0 asks for the newest draw, which is compared with a count over all 300 rows; the
    // known issue is compared with a count over the first 200.
    for (auto [at, n] : {std::pair{issue, known}, std::pair{std::int64_t{0}, rows.size()}}) {
      auto got = (*h)->QueryHit(*item.Model, at, &codec);
      ASSERT_TRUE(got) << got.error().message();
      // The same hit function and codec feed both sides, so this checks the store's bookkeeping
      // and not the dimensions' rules.
      const auto want = filter::omit::testing::Independent(draws, n, *item.Model, codec);
      EXPECT_EQ(got->Count, want.Count);
      EXPECT_EQ(got->Value, want.Value);
      EXPECT_EQ(got->Max, want.Max);
      EXPECT_EQ(got->Previous, want.Previous);
      EXPECT_EQ(got->Issue, want.Issue);
      EXPECT_EQ(got->LcMax, want.LcMax);
      EXPECT_EQ(got->Lc, want.Lc);
      EXPECT_EQ(got->Num, want.Num);
      EXPECT_EQ(got->Cycle, want.Cycle);
    }
  }
  // Read straight off the draw texts: the draws since the last triple, and
  // since the last draw with all three digits in 789.
  auto since = [&](auto pred) {
    // Walks back from the 200th draw. The result is 0 when that draw itself matches and 200 when
    // none does. The unsigned p ends the loop at 0 before it could wrap.
    for (std::size_t p = known; p >= 1; --p) {
      if (pred(rows[p - 1].code)) return static_cast<std::uint32_t>(known - p);
    }
    return static_cast<std::uint32_t>(known);
  };
  auto triple = [](const std::string& t) { return t[0] == t[1] && t[1] == t[2]; };
  // The temporary list lives until the end of this full expression, so the reference from Model is
  // valid for the whole query.
  auto c3t = (*h)->QueryHit(Model(OmitModels(), "c3t"), issue, &codec);
  ASSERT_TRUE(c3t);
  EXPECT_EQ(c3t->Value[0], since(triple));
  // The two keys split all draws, so one of these two values is 0 and the other is not.
  EXPECT_EQ(c3t->Value[1], since([&](const std::string& t) { return !triple(t); }));
  auto zx3 = (*h)->QueryHit(Model(OmitModels(), "zx.3m"), issue, &codec);
  ASSERT_TRUE(zx3);
  EXPECT_EQ(zx3->Value[static_cast<std::size_t>(At(DigitSets(3), "789"))], since([](const std::string& t) {
    // Checking the lower bound is enough, as no digit is above 9.
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '7'; });
  }));
  // The store is closed before its folder is deleted, so no open database is left with its files
  // gone.
  list->Close();
  sfs::remove_all(root);
}

}  // namespace
}  // namespace tw::filter::p3
