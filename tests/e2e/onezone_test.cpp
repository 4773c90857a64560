// End to end over HTTP against the release service: the seven-of-30 and
// five-of-15 games filter a pasted compound through every condition of their
// module tables, each count worked out here from the rules of the game; the
// five-of-15 draw-history condition reads a small valid history written into
// the service's folder beforehand; the module lists name every key.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <functional>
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
using tw::testing::Service;
using tw::testing::TempDir;
using tw::testing::Ac;
using tw::testing::In;
using tw::testing::Prime;
using tw::testing::Sum;
using tw::testing::SumIf;

const std::string kRelease = TALLYCORE_BIN;

using Single = std::vector<int>;

// Pads to two digits and joins with single spaces, the form in which the compound is pasted into
// the request.
std::string Text(const std::vector<int>& n) {
  std::string s;
  for (int v : n) {
    if (!s.empty()) s += ' ';
    if (v < 10) s += '0';
    s += std::to_string(v);
  }
  return s;
}

void Choose(const std::vector<int>& from, std::size_t k, std::size_t at, Single& pick, std::vector<Single>& out) {
  if (pick.size() == k) {
    out.push_back(pick);
    return;
  }
  // Branches with too few numbers left run out of the list and return without adding anything, so
  // they cost time but give no short singles.
  for (std::size_t i = at; i < from.size(); ++i) {
    pick.push_back(from[i]);
    Choose(from, k, i + 1, pick, out);
    pick.pop_back();
  }
}

// Lists the singles in the order of the compound. An ascending compound therefore gives ascending
// singles, which the position rules depend on. Eleven numbers taken seven at a time give 330; a
// compound shorter than k gives none.
std::vector<Single> Singles(const std::vector<int>& compound, std::size_t k) {
  std::vector<Single> out;
  Single pick;
  Choose(compound, k, 0, pick, out);
  return out;
}

int CountIf(const Single& s, const std::function<bool(int)>& f) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), f));
}
// Largest minus smallest, whatever the order of the numbers; the single must not be empty because
// both iterators are dereferenced.
int Span(const Single& s) { return *std::max_element(s.begin(), s.end()) - *std::min_element(s.begin(), s.end()); }
// Both ends count, matching the "n" and "x" bounds sent in the parameters.
bool Between(int v, int n, int x) { return v >= n && v <= x; }
bool Odd(int n) { return n % 2 == 1; }
bool Even(int n) { return n % 2 == 0; }

// Ties the JSON sent to the service to a predicate for the same rule. RunEveryKey compares the two
// by count, so an edit to one needs the same edit in the other.
struct Case {
  std::string key;
  std::string params;
  std::function<bool(const Single&)> keep;
};

std::vector<Case> QlcCases() {
  // Splits 1 to 30 in the middle, with 16 and up as big.
  auto big = [](int n) { return n >= 16; };
  // Where the parameters hold "d":true the predicate is negated, so the listed values are the ones
  // dropped. The average uses whole division: a sum of 118 gives 16 and is kept, 119 gives 17 and
  // is not. Position rules count from 1 in the JSON and from 0 in the code, so positions 1 and 3
  // are s[0] and s[2]. An empty position list puts no limit on that place. The formula case needs
  // its own raw-string delimiter because its text contains a closing bracket followed by a quote.
  return {
      {"jh", R"({"v":[3,4]})", [](const Single& s) { return In(CountIf(s, Odd), {3, 4}); }},
      {"dh", R"({"v":[2,3]})", [big](const Single& s) { return In(CountIf(s, big), {2, 3}); }},
      {"zh", R"({"v":[1,2,3],"d":true})", [](const Single& s) { return !In(CountIf(s, Prime), {1, 2, 3}); }},
      {"hm0lu", R"({"v":[2]})", [](const Single& s) { return CountIf(s, [](int n) { return n % 3 == 0; }) == 2; }},
      {"hm1lu", R"({"v":{"n":4,"x":5}})",
       [](const Single& s) { return Between(CountIf(s, [](int n) { return n % 3 == 1; }), 4, 5); }},
      {"hm2lu", R"({"v":[0,1]})", [](const Single& s) { return In(CountIf(s, [](int n) { return n % 3 == 2; }), {0, 1}); }},
      {"ac", R"({"v":{"n":10,"x":12}})", [](const Single& s) { return Between(Ac(s), 10, 12); }},
      {"jhjj", R"({"v":{"n":20,"x":25}})", [](const Single& s) { return Between(Span(s), 20, 25); }},
      {"hz", R"({"v":{"n":100,"x":120}})", [](const Single& s) { return Between(Sum(s), 100, 120); }},
      {"hzw", R"({"v":[0,5,9]})", [](const Single& s) { return In(Sum(s) % 10, {0, 5, 9}); }},
      {"jhhz", R"({"v":{"n":30,"x":50}})", [](const Single& s) { return Between(SumIf(s, Odd), 30, 50); }},
      {"ohhz", R"({"v":{"n":40,"x":70},"d":true})", [](const Single& s) { return !Between(SumIf(s, Even), 40, 70); }},
      {"zhhz", R"({"v":{"n":20,"x":40}})", [](const Single& s) { return Between(SumIf(s, Prime), 20, 40); }},
      {"pjz", R"({"v":{"n":14,"x":16}})", [](const Single& s) { return Between(Sum(s) / 7, 14, 16); }},
      {"hmpp", R"({"c":[3,7,16,25,30],"t":["03","07","16","25","30"],"v":[2,3]})",
       [](const Single& s) { return In(CountIf(s, [](int n) { return In(n, {3, 7, 16, 25, 30}); }), {2, 3}); }},
      {"s.dw", R"({"v":[[2,3],[],[11,13],[],[],[],[]]})",
       [](const Single& s) { return In(s[0], {2, 3}) && In(s[2], {11, 13}); }},
      {"zygs", R"x({"c":"C(1) + C(7)","r":{"n":30,"x":32}})x", [](const Single& s) { return Between(s[0] + s[6], 30, 32); }},
      {"hz.g", R"({"v":[1,3],"r":{"n":15,"x":25}})", [](const Single& s) { return Between(s[0] + s[2], 15, 25); }},
  };
}

std::vector<Case> SwxwCases(const std::vector<Single>& latest5) {
  // With numbers from 1 to 15 the big half starts at 8 and so holds eight numbers.
  auto big = [](int n) { return n >= 8; };
  // The bounds are chosen for five numbers out of nine, and RunEveryKey fails if a condition keeps
  // none or all of the singles. The table also has to name each key that the module list of game
  // 11 reports.
  return {
      {"hz", R"({"v":{"n":30,"x":40}})", [](const Single& s) { return Between(Sum(s), 30, 40); }},
      {"swhz", R"({"v":[14,16]})", [](const Single& s) { return In(s.front() + s.back(), {14, 16}); }},
      {"jhhz", R"({"v":{"n":15,"x":30}})", [](const Single& s) { return Between(SumIf(s, Odd), 15, 30); }},
      {"ohhz", R"({"v":{"n":6,"x":14},"d":true})", [](const Single& s) { return !Between(SumIf(s, Even), 6, 14); }},
      {"zhhz", R"({"v":{"n":10,"x":20}})", [](const Single& s) { return Between(SumIf(s, Prime), 10, 20); }},
      {"jh", R"({"v":[3,4]})", [](const Single& s) { return In(CountIf(s, Odd), {3, 4}); }},
      {"dh", R"({"v":[2,3]})", [big](const Single& s) { return In(CountIf(s, big), {2, 3}); }},
      {"zh", R"({"v":[2],"d":true})", [](const Single& s) { return CountIf(s, Prime) != 2; }},
      {"hm0lu", R"({"v":[1,2]})", [](const Single& s) { return In(CountIf(s, [](int n) { return n % 3 == 0; }), {1, 2}); }},
      {"hm1lu", R"({"v":{"n":1,"x":1}})", [](const Single& s) { return CountIf(s, [](int n) { return n % 3 == 1; }) == 1; }},
      {"hm2lu", R"({"v":[0]})", [](const Single& s) { return CountIf(s, [](int n) { return n % 3 == 2; }) == 0; }},
      {"ac", R"({"v":{"n":5,"x":6}})", [](const Single& s) { return Between(Ac(s), 5, 6); }},
      {"jhjj", R"({"v":{"n":8,"x":11}})", [](const Single& s) { return Between(Span(s), 8, 11); }},
      {"kjgl", R"({"t":5,"v":[0,1],"c":{"n":3,"x":5}})",
       [latest5](const Single& s) {
         // Counts the draws in which the single hits at most one number and asks for three to five
         // of them. The single 01 03 04 06 08 hits 04 and 08 in the draw 04 05 08 14 15, so that
         // draw does not count. The draws are captured by value because the predicate outlives the
         // parameter it was built from.
         int counted = 0;
         for (const auto& d : latest5) {
           const int h = CountIf(s, [&d](int n) { return std::count(d.begin(), d.end(), n) > 0; });
           counted += h <= 1;
         }
         return Between(counted, 3, 5);
       }},
      {"hmpp", R"({"c":[1,4,9,13],"v":[2]})",
       [](const Single& s) { return CountIf(s, [](int n) { return In(n, {1, 4, 9, 13}); }) == 2; }},
      {"s.dw", R"({"v":[[1],[],[],[],[13,15]]})", [](const Single& s) { return s[0] == 1 && In(s[4], {13, 15}); }},
      {"zygs", R"x({"c":"C(1) + C(5)","r":{"n":14,"x":16}})x", [](const Single& s) { return Between(s[0] + s[4], 14, 16); }},
      {"hz.g", R"({"v":[2,4],"r":{"n":10,"x":16}})", [](const Single& s) { return Between(s[1] + s[3], 10, 16); }},
  };
}

// Twelve valid five-of-15 draws, oldest first.
const std::vector<tw::testing::DrawRow>& SwxwDraws() {
  // The order matters: the draw-history test takes its five latest rows from the end. The rows are
  // built on the first call and shared by reference afterwards.
  static const std::vector<tw::testing::DrawRow> rows = {
      {2024001, "2024-05-01", "01 02 03 04 05"}, {2024002, "2024-05-02", "03 07 09 12 15"},
      {2024003, "2024-05-03", "02 06 08 11 14"}, {2024004, "2024-05-04", "01 05 10 13 15"},
      {2024005, "2024-05-05", "04 06 07 09 12"}, {2024006, "2024-05-06", "02 03 08 10 14"},
      {2024007, "2024-05-07", "05 06 11 13 15"}, {2024008, "2024-05-08", "01 04 07 12 14"},
      {2024009, "2024-05-09", "03 05 08 09 11"}, {2024010, "2024-05-10", "02 07 10 13 15"},
      {2024011, "2024-05-11", "01 06 09 11 12"}, {2024012, "2024-05-12", "04 05 08 14 15"},
  };
  return rows;
}

Single NumbersOf(const std::string& text) {
  Single s;
  // Reads two digits and skips one separator without checking either, so it fits only text with a
  // fixed two-digit layout.
  for (std::size_t p = 0; p + 1 < text.size(); p += 3) s.push_back((text[p] - '0') * 10 + (text[p + 1] - '0'));
  return s;
}

// Both games run against one service, and the histories are prepared ahead of its start. The
// requests go through Run, while RunEveryKey holds the comparison that the two module tests share.
class OneZoneE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const auto qlc = tw::testing::ReadDrawFile("qlc");  // the published history in data/draws
    EXPECT_FALSE(qlc.empty());
    EXPECT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", tw::lot::kQlc, qlc));
    // The fixed rows are used instead of a draw file so that the expected hits can be worked out
    // from the same table.
    EXPECT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", tw::lot::k15x5, SwxwDraws()));
    service_ = new Service(kRelease, *dir_);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
  }

  // Puts a single condition inside one group under the root, so that the count in the answer shows
  // the effect of that condition alone.
  static json::value Tree(const std::string& key, const std::string& params) {
    json::object cond{{"m", key}, {"p", json::parse(params)}};
    return json::object{{"m", ""}, {"p", json::array{json::object{{"m", ""}, {"p", json::array{cond}}}}}};
  }

  // The game number goes into the path, so one helper serves both games. The answer is returned
  // whole, since the bad-input test needs its error part.
  static json::value Run(int game, const std::string& co, const json::value& tree) {
    json::object p{{"fi", json::object{{"b", ""}}}, {"co", co}, {"cn", tree}};
    return service_->Post("/v1/tools/filter/" + std::to_string(game), json::object{{"m", "f"}, {"p", p}});
  }

  // Takes each case in turn, counts by brute force the singles its predicate keeps, and expects
  // the same number from the service. It returns nothing because the fatal checks need a void
  // function; a failed one ends the remaining cases of that game.
  static void RunEveryKey(int game, const std::vector<int>& compound, std::size_t pick, const std::vector<Case>& cases) {
    ASSERT_GT(service_->port(), 0);
    const auto singles = Singles(compound, pick);
    std::set<std::string> keys;
    for (const auto& c : cases) {
      keys.insert(c.key);
      const auto want = std::count_if(singles.begin(), singles.end(), c.keep);
      // Together with the next check this makes sure the condition keeps something and drops
      // something. Otherwise a service that ignored the condition could pass.
      EXPECT_GT(want, 0) << c.key;
      EXPECT_LT(want, static_cast<std::int64_t>(singles.size())) << c.key;
      auto a = Run(game, Text(compound), Tree(c.key, c.params));
      // A refusal has no "result", and reading through at() would then throw, so the answer is
      // checked and printed first.
      ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << c.key << ": " << json::serialize(a);
      EXPECT_EQ(a.at("result").at("no").as_int64(), want) << c.key;
    }
    auto list = Http(service_->port(), "GET", "/v1/tools/filter/" + std::to_string(game) + "/module");
    ASSERT_TRUE(list);
    auto v = json::parse(list->body);
    std::set<std::string> listed;
    for (const auto& m : v.at("i").as_array()) {
      listed.insert(std::string(m.at("k").as_string()));
      EXPECT_TRUE(m.at("h").as_object().contains("n")) << json::serialize(m);
    }
    // Holds in both directions: a module added to the service without a case in the table fails
    // here, and so does a case whose key is no longer listed.
    EXPECT_EQ(listed, keys);
  }

  static TempDir* dir_;
  static Service* service_;
};

TempDir* OneZoneE2E::dir_ = nullptr;
Service* OneZoneE2E::service_ = nullptr;

TEST_F(OneZoneE2E, QlcEveryModuleKey) {
  // The compound is ascending, and its eleven numbers give 330 singles, few enough to test against
  // each predicate.
  RunEveryKey(9, {2, 3, 7, 11, 13, 16, 19, 22, 25, 28, 30}, 7, QlcCases());
}

TEST_F(OneZoneE2E, SwxwEveryModuleKey) {
  std::vector<Single> latest5;
  const auto& rows = SwxwDraws();
  // The newest row is at the end, so index 0 is the latest draw. The request asks for the same
  // five with "t":5, and the two have to agree.
  for (std::size_t i = 0; i < 5; ++i) latest5.push_back(NumbersOf(rows[rows.size() - 1 - i].code));
  // Nine numbers taken five at a time give 126 singles.
  RunEveryKey(11, {1, 3, 4, 6, 8, 9, 11, 13, 15}, 5, SwxwCases(latest5));
}

TEST_F(OneZoneE2E, BadInputIsRefusedAndNothingStored) {
  // The numbers fail first by range (31 and 16) and by count, six where seven are needed. The
  // later rows use valid compounds to reach the condition: 21 hits, a pick of 16 in a game that
  // ends at 15, and 8 hits from a single of seven numbers. The last names a condition that game 9
  // does not have, although game 11 does.
  struct Bad {
    int game;
    std::string co;
    json::value tree;
    std::string want;
  } cases[] = {
      {9, "01 02 03 04 05 06 31", Tree("jh", R"({"v":[3]})"), "无效七乐彩号码: 01 02 03 04 05 06 31"},
      {9, "01 02 03 04 05 06", Tree("jh", R"({"v":[3]})"), "无效七乐彩号码: 01 02 03 04 05 06"},
      {11, "16 01 02 03 04", Tree("jh", R"({"v":[3]})"), "无效15选5号码: 16 01 02 03 04"},
      {11, "01 02 03 04 05 06", Tree("kjgl", R"({"t":3,"v":[21]})"), "命中范围有误: 21"},
      {11, "01 02 03 04 05 06", Tree("hmpp", R"({"c":[16],"v":[1]})"), "命中号码有误: 16"},
      {9, "01 02 03 04 05 06 07 08", Tree("hmpp", R"({"c":[1],"v":[8]})"), "命中范围有误: 8"},
      {9, "01 02 03 04 05 06 07 08", Tree("kjgl", R"({"t":3,"v":[1]})"), "module not registered: kjgl"},
  };
  // Joins the stored lists of both games into one text, since the cases touch both.
  auto lists = [] {
    return json::serialize(service_->Post("/v1/tools/bucket/9/list", json::object{})) +
           json::serialize(service_->Post("/v1/tools/bucket/11/list", json::object{}));
  };
  const std::string before = lists();
  for (const auto& c : cases) {
    auto a = Run(c.game, c.co, c.tree);
    ASSERT_TRUE(a.is_object() && a.as_object().contains("error")) << json::serialize(a);
    EXPECT_EQ(a.at("error").at("message").as_string(), c.want);
  }
  // Any result stored by a refused run would change one of the two lists and show up here.
  EXPECT_EQ(lists(), before);
}

}  // namespace
