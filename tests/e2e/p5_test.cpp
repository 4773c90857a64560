// End to end over HTTP against the release service: the five-digit game
// filters its whole space, pasted as one compound, through every condition
// of its module table, each count worked out here from the rules of the
// game, over the published p5 history written into the service's folder
// beforehand; the module list names every key.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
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
#include "tests/support/vertical_rules.h"

namespace {

namespace json = boost::json;
using tw::testing::Between;
using tw::testing::Breaks;
using tw::testing::CountIf;
using tw::testing::Even;
using tw::testing::Hit;
using tw::testing::Http;
using tw::testing::In;
using tw::testing::Lines;
using tw::testing::Longest;
using tw::testing::Max;
using tw::testing::Min;
using tw::testing::Odd;
using tw::testing::Prime;
using tw::testing::Repeats;
using tw::testing::RunCount;
using tw::testing::Service;
using tw::testing::Sum;
using tw::testing::SumIf;
using tw::testing::TempDir;
using tw::testing::Tree;
using tw::testing::TreeOf;

// The program under test, which SetUpTestSuite hands to Service together with the prepared folder.
const std::string kRelease = TALLYCORE_BIN;
// Five groups of ten digits stand for 10^5 = 100000 singles in a short request. It must describe
// the same set as Space(), or no count would agree.
const std::string kEverything = "0123456789 0123456789 0123456789 0123456789 0123456789";

using Single = std::array<int, 5>;

// Lists every five-digit single once, from 00000 to 99999.
std::vector<Single> Space() {
  std::vector<Single> out;
  for (int v = 0; v < 100000; ++v) {
    Single s{};
    // Takes digits off the right end and fills the positions from last to first. v = 40712 puts 2
    // in position 4, then 1, 7, 0 and 4. A small number keeps its leading zeros, so 7 becomes
    // 00007.
    for (int p = 4, x = v; p >= 0; --p, x /= 10) s[static_cast<std::size_t>(p)] = x % 10;
    out.push_back(s);
  }
  return out;
}

// Expects at least five characters, all of them digits: neither the length nor the characters are
// checked. It is used on codes from the published history only.
Single Digits(const std::string& code) {
  Single s{};
  for (std::size_t p = 0; p < 5; ++p) s[p] = code[p] - '0';
  return s;
}

// The split behind "dh", "dxbl" and "dxxt": 5 and above is big, and the rest is not.
bool Big(int n) { return n >= 5; }

constexpr std::array<bool, 5> kAll = {true, true, true, true, true};

// Holds a condition twice, as parameters for the service and as a rule worked out here. The two
// must state the same numbers, since the test compares only their counts.
struct Case {
  std::string key;
  std::string params;
  std::function<bool(const Single&)> keep;
};

// One service and one set of draws serve all tests of the suite. The tests treat both as
// read-only.
class P5E2E : public ::testing::Test {
 protected:
  // Prepares the folder completely before the service starts: first the history, then the
  // reference lines and their file.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    draws_ = new std::vector<tw::testing::DrawRow>(tw::testing::ReadDrawFile("p5"));  // the published history
    // The sizes are unsigned. With fewer than 170 draws, size() - 170 would wrap to a huge number
    // instead of going negative, so the check has to come before the loops.
    ASSERT_GT(draws_->size(), 200u);
    ASSERT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", tw::lot::kP5, *draws_));
    // Reference lines: the 60 draws before the latest 30, oldest first; and
    // two sets of 40 for the comparison.
    for (std::size_t i = draws_->size() - 90; i < draws_->size() - 30; ++i) refs_.push_back((*draws_)[i].code);
    // With 300 draws this takes indexes 130 to 169, and the next loop takes 170 to 209. The sets
    // touch but share no draw, and neither overlaps the reference lines from 210 on.
    for (std::size_t i = draws_->size() - 170; i < draws_->size() - 130; ++i) setA_.push_back((*draws_)[i].code);
    for (std::size_t i = draws_->size() - 130; i < draws_->size() - 90; ++i) setB_.push_back((*draws_)[i].code);
    std::filesystem::create_directories(*dir_ / "X");
    // The lambda needs no capture because refs_ is static, but refs_ must already be filled. The
    // first line is a remark that the service has to pass over. The temporary stream closes at the
    // end of the statement, so the file is complete before the service starts.
    std::ofstream(*dir_ / "X/refs.txt") << [] {
      std::string s = "// the reference draws\n";
      for (const auto& r : refs_) s += r + "\n";
      return s;
    }();
    service_ = new Service(kRelease, *dir_);
  }
  static void TearDownTestSuite() {
    // The service goes before the folder it was started on. The code lists are plain static
    // objects and need no delete.
    delete service_;
    delete draws_;
    delete dir_;
  }

  // Returns the whole reply without judging it, as some tests expect a result and others an error.
  static json::value Run(const json::value& co, const json::value& tree) {
    return tw::testing::RunFilter(*service_, tw::lot::kP5, co, tree);
  }
  static std::vector<Single> Parsed(const std::vector<std::string>& codes) {
    std::vector<Single> out;
    for (const auto& c : codes) out.push_back(Digits(c));
    return out;
  }

  static TempDir* dir_;
  static std::vector<tw::testing::DrawRow>* draws_;
  static Service* service_;
  // Filled once in the set-up, oldest draw first. The same lines go to the service as JSON or as a
  // file and are parsed here for the rules, so both sides work from one source.
  static std::vector<std::string> refs_, setA_, setB_;
};

TempDir* P5E2E::dir_ = nullptr;
std::vector<tw::testing::DrawRow>* P5E2E::draws_ = nullptr;
Service* P5E2E::service_ = nullptr;
std::vector<std::string> P5E2E::refs_, P5E2E::setA_, P5E2E::setB_;

TEST_F(P5E2E, EveryModuleKeyOverTheWholeSpace) {
  ASSERT_GT(service_->port(), 0);
  const auto singles = Space();
  std::vector<Single> latest30;
  // Runs from the newest draw backwards. The order has no effect, since the "kjgl" rule only
  // counts matching draws.
  for (std::size_t i = 0; i < 30; ++i) latest30.push_back(Digits((*draws_)[draws_->size() - 1 - i].code));
  // The rules below capture these by reference, so they must be declared before cases and stay in
  // this scope.
  const auto refs = Parsed(refs_), a = Parsed(setA_), b = Parsed(setB_);
  const json::array refLines = Lines(refs_);
  const std::string refFile = *dir_ / "X/refs.txt";

  // Positions in the parameters count from 1, while the arrays count from 0: "hz.g" with [1,5]
  // adds s[0] and s[4], and "C(2) + C(5)" adds s[1] and s[4]. "jobl" has six flags for 0 to 5 odd
  // digits, so true at places 2 and 3 allows those counts. A row with "d":true keeps what its
  // condition would otherwise drop.
  const std::vector<Case> cases = {
      {"jh", R"({"v":[2,3]})", [](const Single& s) { return In(CountIf(s, Odd), {2, 3}); }},
      {"dh", R"({"v":[1,2]})", [](const Single& s) { return In(CountIf(s, Big), {1, 2}); }},
      {"zh", R"({"v":[3],"d":true})", [](const Single& s) { return CountIf(s, Prime) != 3; }},
      {"hz", R"({"v":{"n":20,"x":25}})", [](const Single& s) { return Between(Sum(s), 20, 25); }},
      {"jhhz", R"({"v":{"n":10,"x":15}})", [](const Single& s) { return Between(SumIf(s, Odd), 10, 15); }},
      {"ohhz", R"({"v":{"n":8,"x":12},"d":true})", [](const Single& s) { return !Between(SumIf(s, Even), 8, 12); }},
      {"zhhz", R"({"v":{"n":12,"x":18}})", [](const Single& s) { return Between(SumIf(s, Prime), 12, 18); }},
      {"dd", R"({"v":[4]})", [](const Single& s) { return Breaks(s) == 4; }},
      {"wjh", R"({"v":{"n":60,"x":80}})",
       [](const Single& s) {
         int w = 0;
         // The weights run from 1 to 5, from left to right. 23456 gives 2 + 6 + 12 + 20 + 30 = 70
         // and is kept, while 12345 gives 55 and is not.
         for (std::size_t p = 0; p < s.size(); ++p) w += static_cast<int>(p + 1) * s[p];
         return Between(w, 60, 80);
       }},
      {"ch", R"({"v":[1]})", [](const Single& s) { return Repeats(s) == 1; }},
      {"hm012lu", R"({"v":[[2,3],[],[]]})",
       [](const Single& s) { return In(CountIf(s, [](int n) { return n % 3 == 0; }), {2, 3}); }},
      {"dzx", R"({"v":[[1],[2,3],[]],"r":{"n":2,"x":2}})",
       [](const Single& s) {
         // Both filled lists must match, as "r" asks for two. 83461 passes: 8 is the only digit
         // from 7 up, and 3, 4 and 6 make three digits from 3 to 6.
         return CountIf(s, [](int n) { return n >= 7; }) == 1 &&
                In(CountIf(s, [](int n) { return n >= 3 && n <= 6; }), {2, 3});
       }},
      {"s.dw", R"({"v":[[1],[],[4,6],[],[0,9]]})",
       [](const Single& s) { return s[0] == 1 && In(s[2], {4, 6}) && In(s[4], {0, 9}); }},
      {"s.qj", R"({"z":{"t":"4分区","i":4},"v":[1,3],"t":["a","b","c","d"]})",
       [](const Single& s) {
         // Reads the digits as one number and cuts 0 to 99999 into four zones of 25000, numbered
         // from 0. Zones 1 and 3 are kept: 31250 falls in zone 1, and 20000 in zone 0 is dropped.
         int v = 0;
         for (int d : s) v = v * 10 + d;
         return In(v / 25000, {1, 3});
       }},
      {"xt.012lu", R"({"v":[0,2,0,0,1]})", [](const Single& s) { return s[1] % 3 == 1 && s[4] % 3 == 0; }},
      {"joxt", R"({"v":[0,0,1,2,0]})", [](const Single& s) { return Odd(s[2]) && Even(s[3]); }},
      {"jobl", R"({"v":[false,false,true,true,false,false]})", [](const Single& s) { return In(CountIf(s, Odd), {2, 3}); }},
      {"dxbl", R"({"v":[true,false,false,false,false,true],"d":true})",
       [](const Single& s) { return !In(CountIf(s, Big), {0, 5}); }},
      {"dxxt", R"({"v":[1,0,0,2,0]})", [](const Single& s) { return Big(s[0]) && !Big(s[3]); }},
      {"zxlx",
       json::serialize(json::object{
           {"c", json::array{true, true, true, true, true}},
           {"h", json::parse(R"([{"id":1,"c":true,"hit":{"e":{"n":3,"x":9}}}])")},
           {"f", json::array{json::object{{"c", refLines}}}}}),
       [&refs](const Single& s) { return Between(Longest(s, refs, 1, kAll), 3, 9); }},
      {"zxzs",
       json::serialize(json::object{
           {"ck", json::array{true, true, true, true, true}},
           {"hit", json::parse(R"([{"id":0,"c":true,"hit":{"e":{"n":2,"x":3},"s":{"n":3,"x":9}}}])")},
           {"f", json::array{json::object{{"c", refLines}}}}}),
       [&refs](const Single& s) { return Between(RunCount(s, refs, 0, 2, 3), 3, 9); }},
      {"zxzsdb",
       json::serialize(json::object{
           {"c", json::array{true, true, true, true, true}},
           {"h", json::parse(R"([{"id":1,"c":true,"hit":{"e":{"n":1,"x":1},"s":{"n":1,"x":9}}}])")},
           {"fa", json::array{json::object{{"c", Lines(setA_)}}}},
           {"fb", json::array{json::object{{"c", Lines(setB_)}}}}}),
       [&a, &b](const Single& s) { return Between(RunCount(s, a, 1, 1, 1) - RunCount(s, b, 1, 1, 1), 1, 9); }},
      {"kjgl", R"({"q":{"by":0,"limit":30},"v":[1],"c":{"n":10,"x":30}})",
       [&latest30](const Single& s) {
         // A single needs at least 10 of the 30 draws for which Hit gives exactly 1. Draws with
         // more hits do not count.
         int n = 0;
         for (const auto& d : latest30) n += Hit(s, d, kAll) == 1;
         return Between(n, 10, 30);
       }},
      {"zygs", R"x({"c":"C(2) + C(5)","r":{"n":10,"x":14}})x", [](const Single& s) { return Between(s[1] + s[4], 10, 14); }},
      // The rows the seven-position table shares with this game.
      {"hz.g", R"({"v":[1,5],"r":{"n":8,"x":14}})", [](const Single& s) { return Between(s[0] + s[4], 8, 14); }},
      {"zd", R"({"v":[7,8]})", [](const Single& s) { return In(Max(s), {7, 8}); }},
      {"zx", R"({"v":{"n":1,"x":2}})", [](const Single& s) { return Between(Min(s), 1, 2); }},
      {"jhjj", R"({"v":{"n":7,"x":8}})", [](const Single& s) { return Between(Max(s) - Min(s), 7, 8); }},
      {"hzw", R"({"v":[0,3,7]})", [](const Single& s) { return In(Sum(s) % 10, {0, 3, 7}); }},
  };
  std::set<std::string> keys;
  for (const auto& c : cases) {
    keys.insert(c.key);
    const auto want = std::count_if(singles.begin(), singles.end(), c.keep);
    // The count must lie strictly between nothing and the whole space, or a filter that ignored
    // its parameters could still agree with it.
    EXPECT_GT(want, 0) << c.key;
    EXPECT_LT(want, static_cast<std::int64_t>(singles.size())) << c.key;
    auto r = Run(json::value(kEverything), Tree(c.key, c.params));
    // Ends the test at the first key without a result, because the next line would throw on the
    // missing member.
    ASSERT_TRUE(r.is_object() && r.as_object().contains("result")) << c.key << ": " << json::serialize(r);
    EXPECT_EQ(r.at("result").at("no").as_int64(), want) << c.key;
  }

  // The module list holds every key; the hot/cold sort among the whole-set ones.
  auto list = Http(service_->port(), "GET", "/v1/tools/filter/5/module");
  ASSERT_TRUE(list);
  const json::value v = json::parse(list->body);
  std::set<std::string> listed, groups;
  for (const auto& m : v.at("i").as_array()) listed.insert(std::string(m.at("k").as_string()));
  for (const auto& m : v.at("g").as_array()) groups.insert(std::string(m.at("k").as_string()));
  // The sets must be equal, so a module added to the table also needs a row above, and a row for a
  // key that is not listed fails too.
  EXPECT_EQ(listed, keys);
  EXPECT_TRUE(groups.count("sort.hot"));

  // "zxlx" over the same lines read from a file in the service's folder, on
  // the first, second and last positions.
  json::object fromFile{{"c", json::array{true, true, false, false, true}},
                        {"h", json::parse(R"([{"id":0,"c":true,"hit":{"e":{"n":4,"x":20}}}])")},
                        {"f", json::array{json::object{{"f", refFile}}}}};
  // Repeats the "c" flags of the request. Both must name the same positions for the two counts to
  // agree.
  const std::array<bool, 5> ends = {true, true, false, false, true};
  const auto wantFile = std::count_if(singles.begin(), singles.end(),
                                      [&refs, &ends](const Single& s) { return Between(Longest(s, refs, 0, ends), 4, 20); });
  // A count of 0 on both sides would agree without showing that the file had been read.
  EXPECT_GT(wantFile, 0);
  auto f = Run(json::value(kEverything), TreeOf("zxlx", json::value(fromFile)));
  ASSERT_TRUE(f.is_object() && f.as_object().contains("result")) << json::serialize(f);
  EXPECT_EQ(f.at("result").at("no").as_int64(), wantFile);

  // The whole-set sort at the root keeps the group's result and orders it.
  const auto& kjgl = *std::find_if(cases.begin(), cases.end(), [](const Case& c) { return c.key == "kjgl"; });
  json::value tree = Tree(kjgl.key, kjgl.params);
  // The sort joins the condition in the root's list. It may change only the order, so the count
  // must stay what the "kjgl" rule gives.
  tree.as_object()["p"].as_array().push_back(json::object{{"m", "sort.hot"}});
  auto sorted = Run(json::value(kEverything), tree);
  ASSERT_TRUE(sorted.is_object() && sorted.as_object().contains("result")) << json::serialize(sorted);
  EXPECT_EQ(sorted.at("result").at("no").as_int64(), std::count_if(singles.begin(), singles.end(), kjgl.keep));
}

TEST_F(P5E2E, CodeValueAsPerPositionLists) {
  // The lists make 2 * 1 * 1 * 1 * 2 = 4 singles. Allowing 0 to 5 odd digits drops none of them,
  // so the count shows only how the lists are expanded.
  auto r = Run(json::parse("[[0,1],[2],[3],[4],[5,6]]"), Tree("jh", R"({"v":[0,1,2,3,4,5]})"));
  ASSERT_TRUE(r.is_object() && r.as_object().contains("result")) << json::serialize(r);
  EXPECT_EQ(r.at("result").at("no").as_int64(), 4);
}

TEST_F(P5E2E, BadInputIsRefusedAndNothingStored) {
  // Good reference lines for the rows whose fault lies elsewhere, such as too few flags or a
  // missing second set.
  const std::string lines = json::serialize(Lines(refs_));
  // A row pairs one faulty request with its exact message. The "zxzs" row has no lines at all and
  // the "zxzsdb" row lacks only the set to compare with, and each gets a message of its own. In
  // the "s.qj" row the number of zones is 0, which leaves nothing to divide by.
  struct Bad {
    json::value co;
    json::value tree;
    std::string want;
  } cases[] = {
      {"1234", Tree("jh", R"({"v":[3]})"), "无效排列5号码: 1234"},
      {"12a45", Tree("jh", R"({"v":[3]})"), "无效排列5号码: 12a45"},
      {json::parse("[[1],[2],[3],[4]]"), Tree("jh", R"({"v":[3]})"), "无效排列5号码: 1 2 3 4 "},
      {json::parse(R"([[1],[2],[3],[4],["5"]])"), Tree("jh", R"({"v":[3]})"),
       "value at index 0 doesn't contain number; it contains string"},
      {"12345", Tree("kjgl", R"({"t":3,"v":[9]})"), "命中范围有误: 9"},
      {"12345", Tree("kjgl", R"({"t":3,"v":"1"})"), "命中范围为空"},
      {"12345", Tree("zxlx", R"({"c":[true,true,true,true,true],"h":[{"id":1,"c":true}],"f":[{"f":"/etc/passwd"}]})"),
       "文件路径不在允许的目录内: /etc/passwd"},
      {"12345", Tree("zxlx", R"({"c":[true,true,true,true,true],"h":[{"id":1,"c":true}],"f":[{"c":["1234x"]}]})"),
       "无效排列5号码: 1234x"},
      {"12345", Tree("zxlx", R"({"c":[true,false],"h":[{"id":1,"c":true}],"f":[{"c":)" + lines + "}]}"), "无效参数设置"},
      {"12345", Tree("zxlx", R"({"c":[true,true,true,true,true],"h":[{"id":16,"c":true}],"f":[{"c":)" + lines + "}]}"),
       "无效参数设置"},
      {"12345", Tree("zxzs", R"({"ck":[true,true,true,true,true],"hit":[{"id":1,"c":true}],"f":[]})"), "号码为空"},
      {"12345", Tree("zxzsdb", R"({"c":[true,true,true,true,true],"h":[{"id":1,"c":true}],"fa":[{"c":)" + lines + "}]}"),
       "对比号码为空"},
      {"12345", Tree("s.qj", R"({"z":{"t":"0分区","i":0},"v":[0],"t":["a"]})"), "无效参数设置"},
  };
  auto lists = [] { return json::serialize(service_->Post("/v1/tools/bucket/5/list", json::object{})); };
  // Taken before the first bad request, so the comparison at the end covers all of them together.
  const std::string before = lists();
  for (const auto& c : cases) {
    auto r = Run(c.co, c.tree);
    ASSERT_TRUE(r.is_object() && r.as_object().contains("error")) << json::serialize(r);
    // The message must match in full, and the tree is printed on failure because several rows
    // share the same message.
    EXPECT_EQ(r.at("error").at("message").as_string(), c.want) << json::serialize(c.tree);
  }
  // A request without "co".
  auto none = service_->Post("/v1/tools/filter/5",
                             json::object{{"m", "f"}, {"p", {{"fi", {{"b", ""}}}, {"cn", Tree("jh", R"({"v":[3]})")}}}});
  // Checks for the error object first, as reading its message with at() would throw if it were
  // absent.
  ASSERT_TRUE(none.is_object() && none.as_object().contains("error")) << json::serialize(none);
  EXPECT_EQ(none.at("error").at("message").as_string(), "无效号码");
  EXPECT_EQ(lists(), before);
}

}  // namespace
