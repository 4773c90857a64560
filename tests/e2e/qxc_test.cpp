// End to end over HTTP against the release service: the seven-position game
// filters a pasted compound through every condition of its module table,
// each count worked out here from the rules of the game, over the published
// qxc history written into the service's folder beforehand; the module
// lists name every key, and the other games keep their shared rows.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backend/lot/lot.h"
#include "tests/support/draws.h"
#include "tests/support/filter_request.h"
#include "tests/support/number_rules.h"
#include "tests/support/process.h"
#include "tests/support/service.h"

namespace {

namespace json = boost::json;
using tw::testing::Between;
using tw::testing::Breaks;
using tw::testing::CountIf;
using tw::testing::Even;
using tw::testing::Http;
using tw::testing::In;
using tw::testing::Max;
using tw::testing::Min;
using tw::testing::Odd;
using tw::testing::Prime;
using tw::testing::Repeats;
using tw::testing::Service;
using tw::testing::Sum;
using tw::testing::SumIf;
using tw::testing::TempDir;
using tw::testing::Tree;

// The tests here compare two independent calculations of one result: predicates in C++ that decide
// which singles a condition keeps, and the count the running service reports for the same compound
// and condition. A compound is held as one number list per position, expanded into singles for the
// local count and turned into text or JSON for the request. The suite writes the draw history
// first and then starts a single service, which all the tests share along with its folder. That is
// why the refusal test compares stored lists before and after instead of expecting them to be
// empty.
const std::string kRelease = TALLYCORE_BIN;

using Single = std::vector<int>;

// Every single of per-position number lists, position 1 slowest.
std::vector<Single> Expand(const std::vector<std::vector<int>>& positions) {
  // Starts from one empty single, because every pass multiplies the singles so far by the numbers
  // of one position; starting from no singles would give none at the end. {1,2} then {0,4} grows
  // from {} to {1},{2} and then {1,0},{1,4},{2,0},{2,4}. A position with an empty list makes the
  // whole result empty.
  std::vector<Single> out{{}};
  for (const auto& numbers : positions) {
    std::vector<Single> next;
    for (const auto& s : out) {
      for (int n : numbers) {
        next.push_back(s);
        next.back().push_back(n);
      }
    }
    out = std::move(next);
  }
  return out;
}

// Writes the compound in the pasted form. Digits of the first six positions are run together, and
// the seventh comes after a plus with spaces between its numbers, because it can hold two-digit
// ones. kCompound becomes "125 047 346 29 038 56+0 6 10 13".
std::string Text(const std::vector<std::vector<int>>& positions) {
  std::string s;
  for (std::size_t p = 0; p < positions.size(); ++p) {
    if (p > 0) s += p == 6 ? "+" : " ";
    for (std::size_t i = 0; i < positions[p].size(); ++i) {
      if (p == 6 && i > 0) s += ' ';
      s += std::to_string(positions[p][i]);
    }
  }
  return s;
}

// The position is needed as well as the number, since 5 and 6 are big at the first six positions
// but not at the seventh.
bool Big(std::size_t p, int n) { return p < 6 ? n >= 5 : n >= 7; }
int CountBig(const Single& s) {
  int n = 0;
  for (std::size_t p = 0; p < s.size(); ++p) n += Big(p, s[p]);
  return n;
}
// Big 7-9 / middle 3-6 / small 0-2 at positions 1-6; 10-14 / 5-9 / 0-4 at the seventh.
int Class(std::size_t p, int n) {
  // The result indexes the counters of the "dzx" case, in the same order as the three lists in its
  // parameters: big, middle, small.
  if (p < 6) return n >= 7 ? 0 : n >= 3 ? 1 : 2;
  return n >= 10 ? 0 : n >= 5 ? 1 : 2;
}

// One row ties a condition as the service receives it to the local rule it must agree with; key
// and params go into the request, keep gives the expected count.
struct Case {
  std::string key;
  std::string params;
  std::function<bool(const Single&)> keep;
};

// Builds the table that both the counts and the module list are checked against, so a key the
// service lists for this game needs a row here. latest30 must be the same draws the "kjgl"
// parameters select in the service, or the two counts differ.
std::vector<Case> QxcCases(const std::vector<Single>& latest30) {
  // The parameter forms can be read off the predicates. "d":true turns a condition round. In
  // "jobl" and "dxbl" the index of a true entry is the accepted count, so true at 3 and 4 means
  // three or four odd numbers. In "xt.012lu" 0 leaves a position free and k asks for remainder k -
  // 1; in "joxt" 1 is odd and 2 even, in "dxxt" 1 is big and 2 small. An empty list in "s.dw"
  // leaves its position free.
  return {
      {"jh", R"({"v":[3,4]})", [](const Single& s) { return In(CountIf(s, Odd), {3, 4}); }},
      {"dh", R"({"v":[2,3]})", [](const Single& s) { return In(CountBig(s), {2, 3}); }},
      {"zh", R"({"v":[3,4],"d":true})", [](const Single& s) { return !In(CountIf(s, Prime), {3, 4}); }},
      {"hz", R"({"v":{"n":30,"x":38}})", [](const Single& s) { return Between(Sum(s), 30, 38); }},
      {"jhhz", R"({"v":{"n":10,"x":20}})", [](const Single& s) { return Between(SumIf(s, Odd), 10, 20); }},
      {"ohhz", R"({"v":{"n":10,"x":18},"d":true})", [](const Single& s) { return !Between(SumIf(s, Even), 10, 18); }},
      {"zhhz", R"({"v":{"n":12,"x":20}})", [](const Single& s) { return Between(SumIf(s, Prime), 12, 20); }},
      {"hz.g", R"({"v":[1,7],"r":{"n":8,"x":14}})", [](const Single& s) { return Between(s[0] + s[6], 8, 14); }},
      {"zd", R"({"v":[9,10,11]})", [](const Single& s) { return In(Max(s), {9, 10, 11}); }},
      {"zx", R"({"v":{"n":1,"x":2}})", [](const Single& s) { return Between(Min(s), 1, 2); }},
      // Spans of 10-14 lie outside the shared table: never chosen.
      {"jhjj", R"({"v":{"n":7,"x":12}})", [](const Single& s) { return Between(Max(s) - Min(s), 7, 9); }},
      {"hzw", R"({"v":[0,3,7]})", [](const Single& s) { return In(Sum(s) % 10, {0, 3, 7}); }},
      {"dd", R"({"v":[6]})", [](const Single& s) { return Breaks(s) == 6; }},
      {"wjh", R"({"v":{"n":120,"x":150}})",
       [](const Single& s) {
         // Each number is weighted by its position counted from 1, so 1 0 3 2 0 5 0 gives 1 + 9 +
         // 8 + 30 = 48, which is below the range.
         int w = 0;
         for (std::size_t p = 0; p < s.size(); ++p) w += static_cast<int>(p + 1) * s[p];
         return Between(w, 120, 150);
       }},
      {"ch", R"({"v":[1]})", [](const Single& s) { return Repeats(s) == 1; }},
      {"hm012lu", R"({"v":[[2,3],[],[]]})",
       [](const Single& s) { return In(CountIf(s, [](int n) { return n % 3 == 0; }), {2, 3}); }},
      {"dzx", R"({"v":[[1],[3,4],[]],"r":{"n":2,"x":2}})",
       [](const Single& s) {
         // The small count needs no test of its own: with seven numbers, one big and three or four
         // middle leave three or two small.
         int c[3] = {};
         for (std::size_t p = 0; p < s.size(); ++p) ++c[Class(p, s[p])];
         return c[0] == 1 && In(c[1], {3, 4});
       }},
      {"s.dw", R"({"v":[[1],[],[4,6],[],[],[],[0,13]]})",
       [](const Single& s) { return s[0] == 1 && In(s[2], {4, 6}) && In(s[6], {0, 13}); }},
      {"s.qj", R"({"z":{"t":"4分区","i":4},"v":[1],"t":["a","b","c","d"]})",
       [](const Single& s) {
         // Reads the first six digits as one number and cuts 0 to 999999 into four equal parts, of
         // which index 1 is 250000 to 499999. From kCompound only singles beginning 2 7 fall
         // there: 273205 / 250000 is 1, while 247205 gives 0 and 503205 gives 2.
         int v = 0;
         for (std::size_t p = 0; p < 6; ++p) v = v * 10 + s[p];
         return v / 250000 == 1;
       }},
      {"xt.012lu", R"({"v":[0,2,0,0,1,0,2]})", [](const Single& s) { return s[1] % 3 == 1 && s[4] % 3 == 0 && s[6] % 3 == 1; }},
      {"joxt", R"({"v":[0,0,1,2,0,0,2]})", [](const Single& s) { return Odd(s[2]) && Even(s[3]) && Even(s[6]); }},
      {"jobl", R"({"v":[false,false,false,true,true,false,false,false]})",
       [](const Single& s) { return In(CountIf(s, Odd), {3, 4}); }},
      {"dxbl", R"({"v":[false,false,true,false,false,false,false,true],"d":true})",
       [](const Single& s) { return !In(CountBig(s), {2, 7}); }},
      {"dxxt", R"({"v":[1,0,0,2,0,0,1]})",
       [](const Single& s) { return Big(0, s[0]) && !Big(3, s[3]) && Big(6, s[6]); }},
      {"kjgl", R"({"q":{"by":0,"limit":30},"vr":[1],"vb":[0,1],"c":{"n":9,"x":30}})",
       [latest30](const Single& s) {
         // Counts the draws that match the single at exactly one of the first six positions,
         // comparing place by place. The seventh position is not compared, because "vb" accepts
         // both 0 and 1 hits there. The draws are captured by value, so the predicate does not
         // depend on the caller's vector.
         int n = 0;
         for (const auto& d : latest30) {
           int f = 0;
           for (std::size_t p = 0; p < 6; ++p) f += s[p] == d[p];
           n += f == 1;
         }
         return Between(n, 9, 30);
       }},
      {"zygs", R"x({"c":"C(2) + C(7)","r":{"n":10,"x":14}})x", [](const Single& s) { return Between(s[1] + s[6], 10, 14); }},
  };
}

class QxcE2E : public ::testing::Test {
 protected:
  // The history has to be in the folder before the service is started on it. Failures here are
  // recorded without stopping, so the pointers are set in any case.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    draws_ = new std::vector<tw::testing::DrawRow>(tw::testing::ReadDrawFile("qxc"));  // the published history
    EXPECT_FALSE(draws_->empty());
    EXPECT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", tw::lot::kQxc, *draws_));
    service_ = new Service(kRelease, *dir_);
  }
  // The service is deleted while the folder object it was started with still exists.
  static void TearDownTestSuite() {
    delete service_;
    delete draws_;
    delete dir_;
  }

  // Returns the whole answer, holding either "result" or "error"; callers check which before
  // reading further.
  static json::value Run(const json::value& co, const json::value& tree) {
    return tw::testing::RunFilter(*service_, tw::lot::kQxc, co, tree);
  }
  // Collects the keys of the "i" array, which holds the conditions; the "g" array is not looked
  // at. A failed request is recorded and gives an empty set.
  static std::set<std::string> Listed(int game) {
    auto list = Http(service_->port(), "GET", "/v1/tools/filter/" + std::to_string(game) + "/module");
    EXPECT_TRUE(list);
    std::set<std::string> keys;
    if (!list) return keys;
    const json::value v = json::parse(list->body);
    for (const auto& m : v.at("i").as_array()) keys.insert(std::string(m.at("k").as_string()));
    return keys;
  }

  static TempDir* dir_;
  static std::vector<tw::testing::DrawRow>* draws_;
  static Service* service_;
};

TempDir* QxcE2E::dir_ = nullptr;
std::vector<tw::testing::DrawRow>* QxcE2E::draws_ = nullptr;
Service* QxcE2E::service_ = nullptr;

// Gives 1296 singles, few enough to count one by one for every case. The seventh position mixes
// one-digit and two-digit numbers, so both forms are parsed.
const std::vector<std::vector<int>> kCompound = {{1, 2, 5}, {0, 4, 7}, {3, 4, 6}, {2, 9}, {0, 3, 8}, {5, 6}, {0, 6, 10, 13}};

TEST_F(QxcE2E, EveryModuleKeyOverACompound) {
  ASSERT_GT(service_->port(), 0);
  const auto singles = Expand(kCompound);
  // Checks the local expansion first, since every expected count below rests on it.
  ASSERT_EQ(singles.size(), 3u * 3 * 3 * 2 * 3 * 2 * 4);
  std::vector<Single> latest30;
  // The newest draw is the last row, so this walks back from the end. At least 30 rows are needed,
  // as the index is unsigned.
  for (std::size_t i = 0; i < 30; ++i) latest30.push_back(tw::testing::DrawNumbers((*draws_)[draws_->size() - 1 - i].code));
  std::set<std::string> keys;
  for (const auto& c : QxcCases(latest30)) {
    keys.insert(c.key);
    const auto want = std::count_if(singles.begin(), singles.end(), c.keep);
    // The count must lie strictly between none and all 1296, otherwise a condition that was
    // ignored or refused everything could still agree.
    EXPECT_GT(want, 0) << c.key;
    EXPECT_LT(want, static_cast<std::int64_t>(singles.size())) << c.key;
    auto a = Run(json::value(Text(kCompound)), Tree(c.key, c.params));
    ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << c.key << ": " << json::serialize(a);
    EXPECT_EQ(a.at("result").at("no").as_int64(), want) << c.key;
  }
  // Equality works both ways: a listed key without a case fails, and so does a case whose key is
  // not listed.
  EXPECT_EQ(Listed(10), keys);
  // The whole-set sort at the root reorders the groups' result and keeps
  // every combination; its weights come from the service's omission store.
  const auto cases = QxcCases(latest30);
  const auto& kjgl = *std::find_if(cases.begin(), cases.end(), [](const Case& c) { return c.key == "kjgl"; });
  json::value tree = Tree(kjgl.key, kjgl.params);
  // The sort becomes a further child of the root, beside the condition group and not inside it.
  tree.as_object()["p"].as_array().push_back(json::object{{"m", "sort.hot"}});
  auto sorted = Run(json::value(Text(kCompound)), tree);
  ASSERT_TRUE(sorted.is_object() && sorted.as_object().contains("result")) << json::serialize(sorted);
  EXPECT_EQ(sorted.at("result").at("no").as_int64(), std::count_if(singles.begin(), singles.end(), kjgl.keep));
  // Sorts are listed under "g", which Listed does not read, hence the separate request.
  auto list = Http(service_->port(), "GET", "/v1/tools/filter/10/module");
  ASSERT_TRUE(list);
  const json::value v = json::parse(list->body);
  std::set<std::string> groups;
  for (const auto& m : v.at("g").as_array()) groups.insert(std::string(m.at("k").as_string()));
  EXPECT_TRUE(groups.count("sort.hot"));
}

// Sends the compound as an array of seven number arrays instead of text. Only 2 is kept of the
// three numbers at position 1, so a third of the singles remains: 1296 / 3 = 432.
TEST_F(QxcE2E, CodeValueAsPerPositionLists) {
  json::array co;
  for (const auto& p : kCompound) {
    json::array a;
    for (int n : p) a.push_back(n);
    co.push_back(a);
  }
  auto a = Run(co, Tree("s.dw", R"({"v":[[2],[],[],[],[],[],[]]})"));
  ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << json::serialize(a);
  EXPECT_EQ(a.at("result").at("no").as_int64(), static_cast<std::int64_t>(Expand(kCompound).size() / 3));
}

// "zd" has a case in the seven-position table, so finding it under one of these games would mean
// that table had spread to them; "hz.g" shows that their lists did arrive.
TEST_F(QxcE2E, OtherGamesKeepTheirSharedRows) {
  for (int game : {2, 3, 9, 11}) {
    const auto keys = Listed(game);
    EXPECT_TRUE(keys.count("hz.g")) << game;
    EXPECT_FALSE(keys.count("zd")) << game;
  }
}

// The first five rows have a bad compound with a sound condition; the last three have a sound
// compound with bad parameters, so each message can come from one cause only. The texts are
// compared in full, including the quoted input.
TEST_F(QxcE2E, BadInputIsRefusedAndNothingStored) {
  struct Bad {
    json::value co;
    json::value tree;
    std::string want;
  } cases[] = {
      {"1 2 3 4 5 6 7 8 9+15", Tree("jh", R"({"v":[3]})"), "无效七星彩号码: 1 2 3 4 5 6 7 8 9+15"},
      {"123456 78", Tree("jh", R"({"v":[3]})"), "无效七星彩号码: 123456 78"},
      {"abc", Tree("jh", R"({"v":[3]})"), "无效七星彩号码: abc"},
      {json::parse("[[1],[2],[3]]"), Tree("jh", R"({"v":[3]})"), "无效号码参数"},
      {json::parse(R"([[1],[2],[3],[4],[5],[6],["x"]])"), Tree("jh", R"({"v":[3]})"),
       "value at index 0 doesn't contain number; it contains string"},
      {"1234567", Tree("s.qj", R"({"z":{"t":"0分区","i":0},"v":[0],"t":["a"]})"), "无效参数设置"},
      {"1234567", Tree("kjgl", R"({"t":3,"vr":[9],"vb":[0]})"), "命中范围有误: 9"},
      {"1234567", Tree("kjgl", R"({"t":3,"vr":"1","vb":[0]})"), "命中范围为空"},
  };
  // Takes the stored list as text. Earlier tests ran filters on the same service, so it is
  // compared with itself and not with an empty list.
  auto lists = [] { return json::serialize(service_->Post("/v1/tools/bucket/10/list", json::object{})); };
  const std::string before = lists();
  for (const auto& c : cases) {
    auto a = Run(c.co, c.tree);
    ASSERT_TRUE(a.is_object() && a.as_object().contains("error")) << json::serialize(a);
    EXPECT_EQ(a.at("error").at("message").as_string(), c.want);
  }
  EXPECT_EQ(lists(), before);
}

}  // namespace
