// End to end over HTTP against the release service: the three-digit games
// "p3" (game 4) and "3d" (game 1) filter their whole space, pasted as one
// compound, through every condition of their module tables, each count
// worked out here from the rules of the games over the published p3 and 3d
// histories written into the service's folder beforehand. The conditions
// that read a game's draws or omission store ("kjgl", "yl.*", "sort.hot")
// read that game's own; the module lists name every key.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// The program that Service starts for this suite. The tests reach its filters only through HTTP
// replies, so the rules in Cases stay a second, separate working of the same games.
const std::string kRelease = TALLYCORE_BIN;
// One group of ten digits per position, hundreds first. As a compound it stands for 10 * 10 * 10 =
// 1000 singles, the same set that Space() lists, which is what makes the two counts comparable.
const std::string kEverything = "0123456789 0123456789 0123456789";

using Single = std::array<int, 3>;
using Flags = std::array<bool, 3>;
// Every position takes part in a comparison. The file-based "zxlx" check uses narrower flags of
// its own.
constexpr Flags kAll = {true, true, true};

// Lists 000 to 999 in ascending order with leading zeros kept as digits: v = 407 gives {4, 0, 7}
// and v = 7 gives {0, 0, 7}. Each single occurs once, so counting over the list gives the exact
// size of a filter's result.
std::vector<Single> Space() {
  std::vector<Single> out;
  for (int v = 0; v < 1000; ++v) out.push_back({v / 100, v / 10 % 10, v % 10});
  return out;
}

// Digits 5 to 9 are big and 0 to 4 are not. The "dh", "dxbl" and "dxxt" rules all rest on this one
// split.
bool Big(int n) { return n >= 5; }

// The place of the unordered pair {x, y} among the pairs listed smaller
// digit first, ascending ("00" … "09", "11" … "99").
int PairPlace(int x, int y) {
  // The inner loop starts at b = a, so it meets only pairs with the smaller digit first. Without
  // the swap, (7, 3) would match nothing and come out as -1.
  if (x > y) std::swap(x, y);
  // The place counts pairs across both loops. For {3, 7}, the rows for 0, 1 and 2 hold 10 + 9 + 8
  // = 27 pairs, and 7 is four steps after 3, so the place is 31. {1, 1} follows the ten pairs of
  // row 0 and gets 10.
  int place = 0;
  for (int a = 0; a < 10; ++a) {
    for (int b = a; b < 10; ++b, ++place) {
      if (a == x && b == y) return place;
    }
  }
  // Two digits from 0 to 9 always match inside the loops, so this is reached only for a value
  // outside that range.
  return -1;
}
// The set merges pairs that occur twice: 112 has the pairs 11, 12 and 12 and yields the two places
// 10 and 11, while 111 yields one.
std::set<int> Pairs(const Single& s) { return {PairPlace(s[0], s[1]), PairPlace(s[0], s[2]), PairPlace(s[1], s[2])}; }

// Per key, the draws since it was last hit after the whole history (the
// number of draws for a key never hit).
std::vector<int> Gaps(const std::vector<Single>& draws, int keys, const std::function<int(const Single&)>& key) {
  // Starting each gap at the full number of draws gives the right answer for a key that the loop
  // below never touches.
  std::vector<int> gap(static_cast<std::size_t>(keys), static_cast<int>(draws.size()));
  // Draws run oldest first, so a later hit overwrites an earlier one and the last write wins. With
  // 300 draws, a key last hit at index 290 gets 9, and the key of the latest draw gets 0. The key
  // function must return a value from 0 to keys - 1, as the index is not checked.
  for (std::size_t i = 0; i < draws.size(); ++i) gap[static_cast<std::size_t>(key(draws[i]))] = static_cast<int>(draws.size() - 1 - i);
  return gap;
}

// One row of a module table: the key and the JSON parameters go to the service, while keep states
// the same condition as plain arithmetic. Changing a number in params means changing it in keep
// too, or the counts part.
struct Case {
  std::string key;
  std::string params;
  std::function<bool(const Single&)> keep;
};

// A JSON list of the texts "0" … "n-1".
std::string Titles(int n) {
  // The entries are strings, not numbers. "emc" takes 19 of them, one for each difference from -9
  // to 9, so its place 9 is a difference of 0 and its place 12 a difference of 3. "s.em" takes
  // 100, where the place is the two-digit value itself.
  json::array a;
  for (int i = 0; i < n; ++i) a.push_back(json::value(std::to_string(i)));
  return json::serialize(a);
}

// What one game needs throughout the suite. SetUpTestSuite fills the code lists once, and the
// tests only read them afterwards.
struct Game {
  tw::lot::ID id;
  std::string file;
  std::vector<std::string> codes;  // the published history, oldest first
  // Three slices of codes that do not overlap. With 300 draws, setA is 130 to 169, setB is 170 to
  // 209 and refs is 210 to 269, counted from 0.
  std::vector<std::string> refs, setA, setB;
};

// The tests share one running service and one folder, built once for the suite. They must
// therefore leave stored state alone, which the bad-input test checks for refused requests.
class P3E2E : public ::testing::Test {
 protected:
  // The order matters: the folder comes first, then each game's history and reference file, and
  // the service last, so that it starts with all the data in place.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    games_ = new std::vector<Game>{{tw::lot::kP3, "p3", {}, {}, {}, {}}, {tw::lot::k3d, "3d", {}, {}, {}, {}}};
    // An output file stream does not create missing folders, so "X" has to exist before the
    // reference files are written.
    std::filesystem::create_directories(*dir_ / "X");
    for (Game& g : *games_) {
      const auto rows = tw::testing::ReadDrawFile(g.file);
      // The slices below reach back 170 draws from the end. A shorter history would put their
      // iterators before the start of the list.
      ASSERT_GE(rows.size(), 300u) << g.file;
      ASSERT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", g.id, rows));
      for (const auto& r : rows) g.codes.push_back(r.code);
      const std::size_t n = g.codes.size();
      // Reference lines: the 60 draws before the latest 30, oldest first;
      // and two sets of 40 for the comparisons.
      g.refs.assign(g.codes.begin() + static_cast<std::ptrdiff_t>(n - 90), g.codes.begin() + static_cast<std::ptrdiff_t>(n - 30));
      g.setA.assign(g.codes.begin() + static_cast<std::ptrdiff_t>(n - 170), g.codes.begin() + static_cast<std::ptrdiff_t>(n - 130));
      g.setB.assign(g.codes.begin() + static_cast<std::ptrdiff_t>(n - 130), g.codes.begin() + static_cast<std::ptrdiff_t>(n - 90));
      // The first line is a remark, not a draw. The file-based "zxlx" check expects the count for
      // the 60 draws alone, so the service has to pass over this line.
      std::string text = "// the reference draws\n";
      for (const auto& r : g.refs) text += r + "\n";
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the service is started.
      std::ofstream(RefFile(g)) << text;
    }
    service_ = new Service(kRelease, *dir_);
  }
  // Goes in the reverse order of the set-up: the service ends before the folder it works in.
  // Deleting a null pointer does nothing, so this also holds when the set-up stopped early.
  static void TearDownTestSuite() {
    delete service_;
    delete games_;
    delete dir_;
  }

  static std::string RefFile(const Game& g) { return *dir_ / ("X/" + g.file + "_refs.txt"); }
  // The code value may be pasted text or a list of digits per position. The whole reply comes
  // back, so a caller can look for either "result" or "error".
  static json::value Run(tw::lot::ID game, const json::value& co, const json::value& tree) {
    return tw::testing::RunFilter(*service_, game, co, tree);
  }
  // Filters the whole space and returns how many singles are left. A reply without a result is
  // reported here and gives -1, which no count can equal, so the caller's comparison fails as well
  // and the loop goes on to the next key.
  static std::int64_t Kept(tw::lot::ID game, const json::value& tree) {
    auto r = Run(game, json::value(kEverything), tree);
    EXPECT_TRUE(r.is_object() && r.as_object().contains("result")) << json::serialize(r);
    return r.is_object() && r.as_object().contains("result") ? r.at("result").at("no").as_int64() : -1;
  }

  // Every key of the table with a condition and its rule for the game.
  static std::vector<Case> Cases(const Game& g) {
    // The rules are returned as std::function objects and run after this function has ended. Each
    // lambda holds its own shared pointer, which keeps the parsed draws alive; a reference to a
    // local would dangle.
    const auto draws = std::make_shared<std::vector<Single>>(tw::testing::Parsed<3>(g.codes));
    const auto latest30 = std::make_shared<std::vector<Single>>(draws->end() - 30, draws->end());
    const auto refs = std::make_shared<std::vector<Single>>(tw::testing::Parsed<3>(g.refs));
    const auto a = std::make_shared<std::vector<Single>>(tw::testing::Parsed<3>(g.setA));
    const auto b = std::make_shared<std::vector<Single>>(tw::testing::Parsed<3>(g.setB));
    const json::array refLines = Lines(g.refs);
    // The digits read as a number index the gaps, 0 to 999. The "yl.zx" rule must build its index
    // in the same way.
    const auto zx = std::make_shared<std::vector<int>>(Gaps(*draws, 1000, [](const Single& s) { return s[0] * 100 + s[1] * 10 + s[2]; }));
    std::vector<std::shared_ptr<std::vector<int>>> dw;
    // One table of ten digits per position, for "yl.dw1" to "yl.dw3". Capturing p by value ties
    // each table to its own position.
    for (std::size_t p = 0; p < 3; ++p) dw.push_back(std::make_shared<std::vector<int>>(Gaps(*draws, 10, [p](const Single& s) { return s[p]; })));
    // The three remainders by 3 are read as a base-3 number, which gives 27 keys. For 457 the
    // remainders are 1, 2 and 1, so the key is 9 + 6 + 1 = 16.
    const auto lu = std::make_shared<std::vector<int>>(Gaps(*draws, 27, [](const Single& s) { return s[0] % 3 * 9 + s[1] % 3 * 3 + s[2] % 3; }));
    // Three digits add up to between 0 and 27, hence 28 keys.
    const auto hz = std::make_shared<std::vector<int>>(Gaps(*draws, 28, [](const Single& s) { return Sum(s); }));
    const std::string pair11 = std::to_string(PairPlace(1, 1)), pair37 = std::to_string(PairPlace(3, 7));
    std::string emzx = "[";
    // Builds one flag for each of the 55 unordered pairs, ten doubles and 45 mixed. Only places 10
    // and 31 are true, for the pairs 11 and 37.
    for (int i = 0; i < 55; ++i) emzx += std::string(i > 0 ? "," : "") + (i == PairPlace(1, 1) || i == PairPlace(3, 7) ? "true" : "false");
    emzx += "]";
    // In the rows, "d":true turns a condition round, so keep is negated there. An empty list or a
    // 0 in a pattern leaves that part free. In "xt.012lu" the other values are the remainder plus
    // one, so [0,2,1] asks for remainder 1 in the tens and 0 in the units. In "jobl" and "dxbl"
    // the place of a flag is the count it allows.
    return {
        {"jh", R"({"v":[1,2]})", [](const Single& s) { return In(CountIf(s, Odd), {1, 2}); }},
        {"dh", R"({"v":[0,3]})", [](const Single& s) { return In(CountIf(s, Big), {0, 3}); }},
        {"zh", R"({"v":[2],"d":true})", [](const Single& s) { return CountIf(s, Prime) != 2; }},
        {"hz", R"({"v":{"n":10,"x":14}})", [](const Single& s) { return Between(Sum(s), 10, 14); }},
        {"jhhz", R"({"v":{"n":5,"x":9}})", [](const Single& s) { return Between(SumIf(s, Odd), 5, 9); }},
        {"ohhz", R"({"v":{"n":4,"x":8},"d":true})", [](const Single& s) { return !Between(SumIf(s, Even), 4, 8); }},
        {"zhhz", R"({"v":{"n":7,"x":10}})", [](const Single& s) { return Between(SumIf(s, Prime), 7, 10); }},
        {"wjh", R"({"v":{"n":20,"x":30}})", [](const Single& s) { return Between(s[0] + 2 * s[1] + 3 * s[2], 20, 30); }},
        {"ch", R"({"v":[1]})", [](const Single& s) { return Repeats(s) == 1; }},
        {"hm012lu", R"({"v":[[2,3],[],[]]})",
         [](const Single& s) { return In(CountIf(s, [](int n) { return n % 3 == 0; }), {2, 3}); }},
        {"dzx", R"({"v":[[1],[1,2],[]],"r":{"n":2,"x":2}})",
         [](const Single& s) {
           // The range 2 to 2 in "r" asks for both filled lists to match, hence the "and". 835
           // passes: 8 is the one digit from 7 up, and 3 and 5 are two digits from 3 to 6.
           return CountIf(s, [](int n) { return n >= 7; }) == 1 && In(CountIf(s, [](int n) { return n >= 3 && n <= 6; }), {1, 2});
         }},
        {"s.dw", R"({"v":[[1],[],[4,6]]})", [](const Single& s) { return s[0] == 1 && In(s[2], {4, 6}); }},
        {"zxpp", R"({"v":[false,true,true,true]})",
         [](const Single& s) { return CountIf(s, [](int n) { return n >= 1 && n <= 3; }) == 3; }},
        {"s.qj", R"({"z":{"t":"4分区","i":4},"v":[1,3],"t":["a","b","c","d"]})",
         [](const Single& s) { return In((s[0] * 100 + s[1] * 10 + s[2]) / 250, {1, 3}); }},
        // Group three, written ascending only: 112 and 122, not 121 or 211.
        {"hmlx", R"({"z":{"t":"组选","i":3},"v":[0],"t":["组三","组六"]})",
         [](const Single& s) { return (s[0] == s[1] && s[1] < s[2]) || (s[0] < s[1] && s[1] == s[2]); }},
        // Hundreds minus units of 0 or 3.
        {"emc", R"({"z":{"t":"百个差","i":1},"v":[9,12],"t":)" + Titles(19) + "}",
         [](const Single& s) { return In(s[0] - s[2], {0, 3}); }},
        {"s.em", R"({"z":{"t":"十个位","i":2},"v":[5,37,99],"t":)" + Titles(100) + "}",
         [](const Single& s) { return In(s[1] * 10 + s[2], {5, 37, 99}); }},
        {"emzx", R"({"v":)" + emzx + "}",
         [](const Single& s) { return Pairs(s).count(PairPlace(1, 1)) > 0 || Pairs(s).count(PairPlace(3, 7)) > 0; }},
        {"xt.012lu", R"({"v":[0,2,1]})", [](const Single& s) { return s[1] % 3 == 1 && s[2] % 3 == 0; }},
        {"joxt", R"({"v":[1,2,0]})", [](const Single& s) { return Odd(s[0]) && Even(s[1]); }},
        {"jobl", R"({"v":[false,true,true,false]})", [](const Single& s) { return In(CountIf(s, Odd), {1, 2}); }},
        {"dxbl", R"({"v":[true,false,false,true],"d":true})", [](const Single& s) { return !In(CountIf(s, Big), {0, 3}); }},
        {"dxxt", R"({"v":[1,0,2]})", [](const Single& s) { return Big(s[0]) && !Big(s[2]); }},
        {"zxlx",
         json::serialize(json::object{{"c", json::array{true, true, true}},
                                      {"h", json::parse(R"([{"id":0,"c":true,"hit":{"e":{"n":5,"x":40}}}])")},
                                      {"f", json::array{json::object{{"c", refLines}}}}}),
         [refs](const Single& s) { return Between(Longest(s, *refs, 0, kAll), 5, 40); }},
        {"zxzs",
         json::serialize(json::object{{"ck", json::array{true, true, true}},
                                      {"hit", json::parse(R"([{"id":1,"c":true,"hit":{"e":{"n":1,"x":1},"s":{"n":4,"x":9}}}])")},
                                      {"f", json::array{json::object{{"c", refLines}}}}}),
         [refs](const Single& s) { return Between(RunCount(s, *refs, 1, 1, 1), 4, 9); }},
        {"zxzsdb",
         json::serialize(json::object{{"c", json::array{true, true, true}},
                                      {"h", json::parse(R"([{"id":1,"c":true,"hit":{"e":{"n":1,"x":1},"s":{"n":1,"x":9}}}])")},
                                      {"fa", json::array{json::object{{"c", Lines(g.setA)}}}},
                                      {"fb", json::array{json::object{{"c", Lines(g.setB)}}}}}),
         [a, b](const Single& s) { return Between(RunCount(s, *a, 1, 1, 1) - RunCount(s, *b, 1, 1, 1), 1, 9); }},
        {"zxzsdb.v2",
         json::serialize(json::object{{"c", json::array{true, true, true}},
                                      {"h", json::parse(R"([{"a":{"h":0,"r":{"n":2,"x":3}},"b":{"h":0,"r":{"n":2,"x":3}},"r":{"n":-9,"x":-1}}])")},
                                      {"fa", json::array{json::object{{"c", Lines(g.setA)}}}},
                                      {"fb", json::array{json::object{{"c", Lines(g.setB)}}}}}),
         [a, b](const Single& s) { return Between(RunCount(s, *a, 0, 2, 3) - RunCount(s, *b, 0, 2, 3), -9, -1); }},
        {"kjgl", R"({"q":{"by":0,"limit":30},"v":[1],"c":{"n":7,"x":30}})",
         [latest30](const Single& s) {
           // Counts the draws among the latest 30 for which Hit gives exactly 1; each true
           // comparison adds one. A single stays when 7 or more of them do.
           int n = 0;
           for (const auto& d : *latest30) n += Hit(s, d, kAll) == 1;
           return Between(n, 7, 30);
         }},
        {"yl.zx", R"({"v":{"n":0,"x":250}})", [zx](const Single& s) { return (*zx)[static_cast<std::size_t>(s[0] * 100 + s[1] * 10 + s[2])] <= 250; }},
        {"yl.dw1", R"({"v":{"n":3,"x":40}})", [d = dw[0]](const Single& s) { return Between((*d)[static_cast<std::size_t>(s[0])], 3, 40); }},
        {"yl.dw2", R"({"v":{"n":0,"x":5},"d":true})", [d = dw[1]](const Single& s) { return !Between((*d)[static_cast<std::size_t>(s[1])], 0, 5); }},
        {"yl.dw3", R"({"v":{"n":2,"x":60}})", [d = dw[2]](const Single& s) { return Between((*d)[static_cast<std::size_t>(s[2])], 2, 60); }},
        {"yl.012lu", R"({"v":{"n":10,"x":200}})",
         [lu](const Single& s) { return Between((*lu)[static_cast<std::size_t>(s[0] % 3 * 9 + s[1] % 3 * 3 + s[2] % 3)], 10, 200); }},
        {"yl.hz", R"({"v":{"n":0,"x":20}})", [hz](const Single& s) { return (*hz)[static_cast<std::size_t>(Sum(s))] <= 20; }},
        {"zygs", R"x({"c":"C(1) + C(3)","r":{"n":10,"x":14}})x", [](const Single& s) { return Between(s[0] + s[2], 10, 14); }},
        // The rows the seven-position table shares with these games.
        {"zd", R"({"v":[7,8]})", [](const Single& s) { return In(Max(s), {7, 8}); }},
        {"zx", R"({"v":{"n":1,"x":2}})", [](const Single& s) { return Between(Min(s), 1, 2); }},
        {"jhjj", R"({"v":{"n":4,"x":6}})", [](const Single& s) { return Between(Max(s) - Min(s), 4, 6); }},
        {"hzw", R"({"v":[0,3,7]})", [](const Single& s) { return In(Sum(s) % 10, {0, 3, 7}); }},
    };
  }

  // Plain pointers let the set-up and tear-down decide when the objects are built and destroyed,
  // instead of leaving it to static initialisation and program exit.
  static TempDir* dir_;
  static std::vector<Game>* games_;
  static Service* service_;
};

TempDir* P3E2E::dir_ = nullptr;
std::vector<Game>* P3E2E::games_ = nullptr;
Service* P3E2E::service_ = nullptr;

TEST_F(P3E2E, EveryModuleKeyOverTheWholeSpaceOfBothGames) {
  // Stops here if the service has no port, as every later step sends it a request.
  ASSERT_GT(service_->port(), 0);
  const auto singles = Space();
  // The draw-reading rows give another count when they read the other
  // game's draws.
  std::map<std::string, std::set<std::int64_t>> countsByGame;
  for (const Game& g : *games_) {
    SCOPED_TRACE(g.file);
    std::set<std::string> keys;
    // The list has to stay alive for the whole pass, because kjgl below is a reference into it.
    const auto cases = Cases(g);
    for (const auto& c : cases) {
      keys.insert(c.key);
      const auto want = std::count_if(singles.begin(), singles.end(), c.keep);
      // A count of 0 or of all 1000 would also come from a filter that drops or keeps everything.
      // These two bounds make sure each row really divides the space.
      EXPECT_GT(want, 0) << c.key;
      EXPECT_LT(want, static_cast<std::int64_t>(singles.size())) << c.key;
      EXPECT_EQ(Kept(g.id, Tree(c.key, c.params)), want) << c.key;
      // Equal counts merge in the set, so after both games its size tells whether their counts
      // differ.
      countsByGame[c.key].insert(want);
    }

    // The module list holds every key; the hot/cold sort among the whole-set ones.
    auto list = Http(service_->port(), "GET", "/v1/tools/filter/" + std::to_string(g.id) + "/module");
    ASSERT_TRUE(list);
    const json::value v = json::parse(list->body);
    std::set<std::string> listed, groups;
    for (const auto& m : v.at("i").as_array()) listed.insert(std::string(m.at("k").as_string()));
    for (const auto& m : v.at("g").as_array()) groups.insert(std::string(m.at("k").as_string()));
    // Comparing whole sets works both ways: a listed module without a row in Cases fails, and so
    // does a row whose key is not listed. A new module therefore needs a new row.
    EXPECT_EQ(listed, keys);
    EXPECT_TRUE(groups.count("sort.hot"));

    // "zxlx" over the same lines read from a file in the service's folder,
    // on the hundreds and units.
    const auto refs = tw::testing::Parsed<3>(g.refs);
    // Must match the "c" flags sent just below, or the two sides would compare different
    // positions.
    const Flags ends = {true, false, true};
    json::object fromFile{{"c", json::array{true, false, true}},
                          {"h", json::parse(R"([{"id":0,"c":true,"hit":{"e":{"n":3,"x":30}}}])")},
                          {"f", json::array{json::object{{"f", RefFile(g)}}}}};
    const auto wantFile =
        std::count_if(singles.begin(), singles.end(), [&](const Single& s) { return Between(Longest(s, refs, 0, ends), 3, 30); });
    EXPECT_GT(wantFile, 0);
    EXPECT_EQ(Kept(g.id, TreeOf("zxlx", json::value(fromFile))), wantFile);

    // The whole-set sort at the root keeps the group's result and orders it.
    const auto& kjgl = *std::find_if(cases.begin(), cases.end(), [](const Case& c) { return c.key == "kjgl"; });
    json::value tree = Tree(kjgl.key, kjgl.params);
    // Added beside the condition in the root's list, not as a tree of its own. Sorting must
    // neither add nor drop a single, so the expected count is that of "kjgl" alone.
    tree.as_object()["p"].as_array().push_back(json::object{{"m", "sort.hot"}});
    EXPECT_EQ(Kept(g.id, tree), std::count_if(singles.begin(), singles.end(), kjgl.keep));
  }
  // These rules read draws or gaps, so two different histories should give two different counts. A
  // size of 1 means both games gave the same number, and the check would then not tell their
  // stores apart.
  for (const char* key : {"kjgl", "yl.zx", "yl.012lu"}) {
    EXPECT_EQ(countsByGame[key].size(), 2u) << key << " " << *countsByGame[key].begin();
  }
}

TEST_F(P3E2E, CodeValueAsPerPositionLists) {
  for (tw::lot::ID game : {tw::lot::kP3, tw::lot::k3d}) {
    // The lists stand for 2 * 1 * 3 = 6 singles. The condition allows 0 to 3 odd digits, which is
    // every possible count, so all 6 must be left and the result shows the expansion alone.
    auto r = Run(game, json::parse("[[0,1],[2],[3,4,5]]"), Tree("jh", R"({"v":[0,1,2,3]})"));
    ASSERT_TRUE(r.is_object() && r.as_object().contains("result")) << json::serialize(r);
    EXPECT_EQ(r.at("result").at("no").as_int64(), 6);
  }
}

TEST_F(P3E2E, BadInputIsRefusedAndNothingStored) {
  // Valid lines, used where another part of the request is at fault, so that the expected message
  // can come only from that part.
  const std::string lines = json::serialize(Lines((*games_)[0].refs));
  std::string longPairs = "[";
  // Makes 56 flags, one more than the 55 pairs that "emzx" has.
  for (int i = 0; i < 56; ++i) longPairs += i > 0 ? ",true" : "true";
  longPairs += "]";
  // Each row has one fault in either the code value or the tree, with the exact message it must
  // bring. The text is compared in full, including the space after the last digit in "1 2 ". The
  // "zxpp" row sends 11 flags, while there are only ten digits.
  struct Bad {
    json::value co;
    json::value tree;
    std::string want;
  } cases[] = {
      {"1234", Tree("jh", R"({"v":[3]})"), "无效3D、排列3号码: 1234"},
      {"12a", Tree("jh", R"({"v":[3]})"), "无效3D、排列3号码: 12a"},
      {json::parse("[[1],[2]]"), Tree("jh", R"({"v":[3]})"), "无效3D、排列3号码: 1 2 "},
      {json::parse(R"([[1],[2],["3"]])"), Tree("jh", R"({"v":[3]})"),
       "value at index 0 doesn't contain number; it contains string"},
      {"123", Tree("emc", R"({"z":{"t":"x","i":3},"v":[0],"t":["a"]})"), "无效参数设置"},
      {"123", Tree("s.em", R"({"z":{"t":"x","i":-1},"v":[0],"t":["a"]})"), "无效参数设置"},
      {"123", Tree("emzx", R"({"v":)" + longPairs + "}"), "无效参数设置"},
      {"123", Tree("hmlx", R"({"z":{"t":"x","i":4},"v":[0]})"), "无效参数设置"},
      {"123", Tree("zxpp", R"({"v":[true,true,true,true,true,true,true,true,true,true,true]})"), "无效参数设置"},
      {"123", Tree("kjgl", R"({"t":3,"v":[9]})"), "命中范围有误: 9"},
      {"123", Tree("yl.hz", R"({"v":{"n":1}})"), "缺少必要的范围字段 'n' 或 'x'"},
      {"123", Tree("zxlx", R"({"c":[true,true,true],"h":[{"id":1,"c":true}],"f":[{"f":"/etc/passwd"}]})"),
       "文件路径不在允许的目录内: /etc/passwd"},
      {"123", Tree("zxlx", R"({"c":[true,true,true],"h":[{"id":1,"c":true}],"f":[{"c":["12x"]}]})"),
       "无效3D、排列3号码: 12x"},
      {"123", Tree("zxlx", R"({"c":[true,false],"h":[{"id":1,"c":true}],"f":[{"c":)" + lines + "}]}"), "无效参数设置"},
      {"123", Tree("zxzsdb.v2", R"({"c":[true,true,true],"h":[],"fa":[{"c":)" + lines + R"(}],"fb":[{"c":)" + lines + "}]}"),
       "未激活命中参数"},
  };
  for (tw::lot::ID game : {tw::lot::kP3, tw::lot::k3d}) {
    auto lists = [game] {
      // The stored list as text for one game. It is taken before the bad requests and again after
      // them, so anything they stored would show as a difference.
      return json::serialize(service_->Post("/v1/tools/bucket/" + std::to_string(game) + "/list", json::object{}));
    };
    const std::string before = lists();
    for (const auto& c : cases) {
      auto r = Run(game, c.co, c.tree);
      // Stops the test when there is no error object, since reading the message with at() would
      // throw.
      ASSERT_TRUE(r.is_object() && r.as_object().contains("error")) << json::serialize(r);
      EXPECT_EQ(r.at("error").at("message").as_string(), c.want) << json::serialize(c.tree);
    }
    // Posted directly rather than through Run, because this request leaves out the code value
    // altogether.
    auto none = service_->Post("/v1/tools/filter/" + std::to_string(game),
                               json::object{{"m", "f"}, {"p", {{"fi", {{"b", ""}}}, {"cn", Tree("jh", R"({"v":[3]})")}}}});
    ASSERT_TRUE(none.is_object() && none.as_object().contains("error")) << json::serialize(none);
    EXPECT_EQ(none.at("error").at("message").as_string(), "无效号码");
    EXPECT_EQ(lists(), before);
  }
}

}  // namespace
