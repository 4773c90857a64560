// The start-up registrations of the two-zone games: the order that decides
// the weights, the help records the editors are built from, and the filter
// entries that turn a request's "co" into a set.
#include "backend/corehub/games.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/chart/chart.h"
#include "backend/filter/help/help.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/script/script.h"
#include "backend/filter/utils/sources.h"
#include "backend/lot/his.h"
#include "backend/lot/lot.h"
#include "tests/support/draws.h"

namespace tw::corehub {
namespace {

namespace u = tw::filter::utils;
namespace json = boost::json;

// The fixture registers the games once and gives the suite one temporary folder with short draw
// histories. The tests share process-wide state: the module registry, the database folder, the
// filter factory, the worker count and the formula time limit. A test that changes one of the last
// three puts it back or closes it before it ends, so that the tests after it start from the same
// ground.
class GamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterGames();
    RegisterGames();  // a second call does nothing
    // A few draws of each game, for the conditions that read the history.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("tw_games_test_" + std::to_string(::getpid())));
    // The process id in the folder name keeps two test processes running side by side apart. The
    // folder has to exist and be set as the database folder before AddDraws runs below, because
    // the rows are added through the database layer.
    std::filesystem::create_directories(*dir_);
    db::SetDir(dir_->string());
    // Each history is short and ends at issue 2024003, except the one of kKl8, which ends at
    // 2024002. The tests pass 2024003 as "ss", so a change of the issues here has to be carried
    // over there. kQlc gets no rows.
    const struct {
      lot::ID game;
      std::vector<tw::testing::DrawRow> rows;
    } draws[] = {{lot::kSsq,
                  {{2024001, "2024-01-01", "04 12 17 24 26 27+16"},
                   {2024002, "2024-01-02", "13 14 19 20 27 30+05"},
                   {2024003, "2024-01-03", "01 02 03 04 05 06+07"}}},
                 {lot::kDlt,
                  {{2024001, "2024-01-01", "01 02 03 04 05+01 02"},
                   {2024002, "2024-01-02", "09 13 21 30 35+06 12"},
                   {2024003, "2024-01-03", "02 11 17 18 33+03 10"}}},
                 {lot::kQxc,
                  {{2024001, "2024-01-01", "1 2 3 4 5 6+14"},
                   {2024002, "2024-01-02", "9 0 9 0 9 0+0"},
                   {2024003, "2024-01-03", "5 5 5 5 5 5+7"}}},
                 {lot::kP5,
                  {{2024001, "2024-01-01", "12345"},
                   {2024002, "2024-01-02", "90909"},
                   {2024003, "2024-01-03", "55555"}}},
                 {lot::k15x5,
                  {{2024001, "2024-01-01", "01 02 03 04 05"},
                   {2024002, "2024-01-02", "03 07 09 12 15"},
                   {2024003, "2024-01-03", "02 06 08 11 14"}}},
                 {lot::kP3, {{2024001, "2024-01-01", "123"}, {2024002, "2024-01-02", "909"}, {2024003, "2024-01-03", "555"}}},
                 {lot::k3d, {{2024001, "2024-01-01", "070"}, {2024002, "2024-01-02", "557"}, {2024003, "2024-01-03", "318"}}},
                 {lot::kKl8,
                  {{2024001, "2024-01-01", "06 08 15 27 28 30 37 38 39 44 46 49 51 52 59 70 75 77 78 80"},
                   {2024002, "2024-01-02", "02 05 10 13 19 23 26 29 32 35 42 53 55 57 58 60 62 67 78 79"}}}};
    // AddDraws returns something that tests true on failure, hence ASSERT_FALSE on success. The
    // same convention holds for AddStr, Split, BeforeExecute, Verify and Unmarshal in the tests
    // below.
    for (const auto& d : draws) ASSERT_FALSE(tw::testing::AddDraws(lot::Registry(), d.game, d.rows));
  }
  // The factory tests put their own folders "streamed" and "formula" below dir_, so this one
  // recursive removal also takes what they stored. They must therefore have closed their factory
  // by then.
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  static std::filesystem::path* dir_;
  // The ssq filter factory over folders of its own below root.
  static tw::Result<std::shared_ptr<u::FilterFactory>> SsqFactory(const std::filesystem::path& root) {
    // The folders are settings of the process, not arguments of the factory, so they are set
    // before the factory is asked for. A caller ends with reset() on its handle and then
    // CloseFilterFactory(), which lets the next test open a factory over another root.
    std::filesystem::create_directories(root / "files");
    u::SetFactoryFolders((root / "tmp").string(), (root / "files").string());
    return u::GetFilterFactory(lot::kSsq);
  }
  // Returns the parsed help record. A non-void function cannot use ASSERT, so an unknown key is
  // reported by EXPECT and answered with an empty object instead of reading through a failed
  // result. A caller that then asks for a member with at() gets an exception, which also fails the
  // test.
  static json::object HelpOf(lot::ID game, const std::string& key) {
    auto m = u::GetModule(game, key);
    EXPECT_TRUE(m) << key;
    return m ? json::parse((*m)->Info).as_object() : json::object{};
  }
};

// A static data member that is not inline needs this one definition outside the class. It stays
// null until SetUpTestSuite creates the path, so only code that runs inside the suite may read it.
std::filesystem::path* GamesTest::dir_ = nullptr;

// A random JSON value of the shapes the editors send and of the wrong ones.
json::value RandomValue(std::mt19937& rng, int depth) {
  // The mix holds member names found in the valid parameters of several games, so a random object
  // sometimes has the right name with a wrong value. Equal names drawn twice overwrite each other,
  // so an object may end up with fewer members than were drawn.
  static const char* kKeys[] = {"v", "d", "r", "c", "b", "t", "vr", "vb", "q", "n", "x", "by", "limit"};
  // The depth ends the recursion. Up to depth 2 all eight cases are open, and from depth 3 on only
  // the scalar cases 0 to 4 remain. Cases 6 and 7 both fall to the default branch, so objects come
  // up twice as often as arrays.
  switch (rng() % (depth > 2 ? 5 : 8)) {
    // Gives -3 to 36. The cast comes before the subtraction, since the generator's result is
    // unsigned and 0 - 3 would otherwise wrap to a huge number instead of becoming negative.
    case 0: return static_cast<std::int64_t>(rng() % 40) - 3;
    case 1: return rng() % 2 == 0 ? json::value(nullptr) : json::value(rng() % 2 == 0);
    // The widening to 64 bits before the multiplication keeps the product exact: the largest draw,
    // 4294967295, times 1000003 is about 4.3e15, well within the signed range.
    case 2: return static_cast<std::int64_t>(rng()) * 1000003;  // far out of every table
    case 3: return "C(1)+P(1,1)";
    case 4: return 0.5;
    case 5: {
      json::array a;
      const int n = static_cast<int>(rng() % 9);
      // About one element in four is a nested random value, the others are integers from -2 to 37.
      // Lists of mostly plausible numbers get further into a module's parameter reading than
      // wholly random ones would.
      for (int i = 0; i < n; ++i) a.push_back(rng() % 4 == 0 ? RandomValue(rng, depth + 1) : json::value(static_cast<std::int64_t>(rng() % 40) - 2));
      return a;
    }
    default: {
      json::object o;
      const int n = static_cast<int>(rng() % 5);
      for (int i = 0; i < n; ++i) o[kKeys[rng() % std::size(kKeys)]] = RandomValue(rng, depth + 1);
      return o;
    }
  }
}

// A valid parameter object of each key of the game, for the mutated rounds.
const std::map<std::string, std::string>& ValidParams(lot::ID game) {
  // This map serves both two-zone games, so an entry must be valid for kSsq and kDlt alike. "s.dw"
  // has seven lists for that reason: six positions and one, or five and two. The "zygs" rows carry
  // the delimiter x in their raw strings because the formula ends in a bracket and a quote, which
  // would close a plain raw string early.
  static const std::map<std::string, std::string> zones = {
      {"jh", R"({"v":[3,4]})"},
      {"hm1lu", R"({"v":{"n":1,"x":2}})"},
      {"ac", R"({"v":{"n":7,"x":9}})"},
      {"hzw", R"({"v":[0,5,9],"d":true})"},
      {"kjgl", R"({"t":2,"vr":[0,1],"vb":[0,1],"c":{"n":1,"x":2}})"},
      {"hmpp", R"({"v":{"r":[2,3],"b":[1]},"c":{"r":[3,7,11],"b":[5,7]}})"},
      {"s.dw", R"({"v":[[3,6,7],[],[11,15],[],[],[],[]],"r":{"n":0,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(7)","r":{"n":10,"x":20}})x"},
      {"hz.g", R"({"v":[1,3],"r":{"n":15,"x":30}})"},
  };
  // With a single zone, "hmpp" takes flat lists here instead of the "r" and "b" parts of the
  // two-zone map. The "s.dw" value still has seven lists, one for each sorted position, and the
  // last one holds 30, the highest number.
  static const std::map<std::string, std::string> qlc = {
      {"jh", R"({"v":[3,7]})"},
      {"ac", R"({"v":{"n":7,"x":9}})"},
      {"hzw", R"({"v":[0,5,9],"d":true})"},
      {"hmpp", R"({"v":[2,3,7],"c":[3,7,11,30]})"},
      {"s.dw", R"({"v":[[3,6,7],[],[11,15],[],[],[],[30]],"r":{"n":0,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(7)","r":{"n":10,"x":20}})x"},
      {"hz.g", R"({"v":[1,3],"r":{"n":15,"x":30}})"},
  };
  // Used for k15x5. "s.dw" shrinks to five lists, and "kjgl" takes one list "v" where the two-zone
  // games take "vr" and "vb".
  static const std::map<std::string, std::string> swxw = {
      {"hz", R"({"v":[15,30,65]})"},
      {"swhz", R"({"v":{"n":6,"x":16}})"},
      {"jh", R"({"v":[3,5]})"},
      {"jhjj", R"({"v":{"n":4,"x":14}})"},
      {"kjgl", R"({"t":2,"v":[0,1,5],"c":{"n":1,"x":2}})"},
      {"hmpp", R"({"v":[2,3,5],"c":[3,7,11,15]})"},
      {"s.dw", R"({"v":[[3,6,7],[],[11,15],[],[15]],"r":{"n":0,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(5)","r":{"n":10,"x":20}})x"},
  };
  // Seven positions, of which the last reaches 14, as the values of "zd" and "s.dw" show. "joxt"
  // has one entry per position, while "jobl" has eight, one more than the positions, since a count
  // over seven positions can be anything from 0 to 7.
  static const std::map<std::string, std::string> qxc = {
      {"jh", R"({"v":[3,4]})"},
      {"hz", R"({"v":{"n":20,"x":40}})"},
      {"zd", R"({"v":[9,14]})"},
      {"jhjj", R"({"v":{"n":5,"x":9}})"},
      {"hm012lu", R"({"v":[[1,2],[0],[3]],"r":{"n":1,"x":3}})"},
      {"s.dw", R"({"v":[[3,6,7],[],[9],[],[],[],[14]],"r":{"n":0,"x":2}})"},
      {"s.qj", R"({"z":{"t":"3分区","i":3},"v":[0,2],"t":["a","b","c"]})"},
      {"joxt", R"({"v":[1,0,2,0,0,0,1]})"},
      {"jobl", R"({"v":[false,true,true,true,false,false,false,false]})"},
      {"kjgl", R"({"t":3,"vr":[0,1],"vb":[0,1],"c":{"n":1,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(7)","r":{"n":10,"x":20}})x"},
      {"hz.g", R"({"v":[1,7],"r":{"n":5,"x":15}})"},
  };
  // The same shapes cut down to five positions: five entries for "joxt" and six for "jobl". "kjgl"
  // has one list here, because there is no separate last zone as in the seven-position game.
  static const std::map<std::string, std::string> p5 = {
      {"jh", R"({"v":[3,4]})"},
      {"hz", R"({"v":{"n":20,"x":40}})"},
      {"ohhz", R"({"v":[0,40]})"},
      {"wjh", R"({"v":{"n":40,"x":90}})"},
      {"jhjj", R"({"v":{"n":5,"x":9}})"},
      {"hm012lu", R"({"v":[[1,2],[0],[3]],"r":{"n":1,"x":3}})"},
      {"dzx", R"({"v":[[1,2],[5],[0]],"r":{"n":1,"x":3}})"},
      {"s.dw", R"({"v":[[3,6,7],[],[9],[],[0]],"r":{"n":0,"x":2}})"},
      {"s.qj", R"({"z":{"t":"3分区","i":3},"v":[0,2],"t":["a","b","c"]})"},
      {"joxt", R"({"v":[1,0,2,0,1]})"},
      {"jobl", R"({"v":[false,true,true,true,false,false]})"},
      {"zxlx", R"({"c":[true,true,true,true,true],"h":[{"c":true,"id":1,"hit":{"e":{"n":0,"x":3}}}],)"
               R"("f":[{"c":["12345","01234","98765"]}]})"},
      {"kjgl", R"({"t":3,"v":[0,1,5],"c":{"n":1,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(5)","r":{"n":5,"x":15}})x"},
      {"hz.g", R"({"v":[1,5],"r":{"n":5,"x":15}})"},
  };
  // "s.dw", "xt.012lu" and "dxxt" need twenty entries, one for each drawn position, although the
  // tickets tested against them may hold far fewer numbers. In the "mzfb" lines the figure before
  // the bar is the count of numbers that follow it, as in "5|01 40 80 22 23".
  static const std::map<std::string, std::string> kl8 = {
      {"jh", R"({"v":[3,7]})"},
      {"ac", R"({"v":{"n":7,"x":9}})"},
      {"lhwz", R"({"v":{"n":3,"x":9}})"},
      {"zd", R"({"v":[60,70,80]})"},
      {"hm012lu", R"({"v":[[3,4],[3],[2,3,4]],"r":{"n":1,"x":3}})"},
      {"xt.012lu", R"({"v":[1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
      {"dxxt", R"({"v":[2,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"},
      {"hmpp", R"({"v":[2,3,7],"c":[3,7,11,30,80]})"},
      {"s.dw", R"({"v":[[3,6,7],[],[11,15],[],[],[],[30],[],[],[],[],[],[],[],[],[],[],[],[],[80]],"r":{"n":0,"x":2}})"},
      {"lhjj", R"({"v":[0,1,2,5],"c":[0,3,70]})"},
      {"lhjj.max", R"({"v":[20,30,40,70]})"},
      {"kjgl", R"({"t":2,"v":[0,1,5],"c":{"n":1,"x":2}})"},
      {"mzfb", R"({"e":{"e":{"n":0,"x":1},"s":{"n":0,"x":1}},"h":[{"c":true,"id":2,"hit":{"e":{"n":0,"x":1},)"
               R"("s":{"n":0,"x":2}}},{"c":true,"id":10,"hit":{"e":{"n":0,"x":0},"s":{"n":0,"x":1}}}],)"
               R"("f":[{"c":["10|01 02 03 04 05 06 07 08 09 10","5|01 40 80 22 23"]}]})"},
      {"zygs", R"x({"c":"C(1) + C(10)","r":{"n":10,"x":20}})x"},
      {"hz.g", R"({"v":[1,3],"r":{"n":15,"x":30}})"},
  };
  // Shared by kP3 and k3d. Rows without an entry here, such as "yl.zx", are tried with random
  // parameters only and have no minimum of their own in the random test.
  static const std::map<std::string, std::string> p3 = {
      {"jh", R"({"v":[1,2]})"},
      {"hz", R"({"v":{"n":10,"x":17}})"},
      {"ch", R"({"v":[1]})"},
      {"hm012lu", R"({"v":[[1,2],[0],[3]],"r":{"n":1,"x":3}})"},
      {"dzx", R"({"v":[[1],[1,2],[0]]})"},
      {"s.dw", R"({"v":[[3,6,7],[],[9]],"r":{"n":0,"x":2}})"},
      {"zxpp", R"({"v":[true,false,true,true]})"},
      {"s.qj", R"({"z":{"t":"3分区","i":3},"v":[0,2],"t":["a","b","c"]})"},
      {"hmlx", R"({"z":{"t":"组选","i":3},"v":[1],"t":["组三","组六"]})"},
      {"emc", R"({"z":{"t":"百十差","i":0},"v":[0,9,18],"t":["-9","-8","-7","-6","-5","-4","-3","-2","-1","0","1","2","3","4","5","6","7","8","9"]})"},
      {"s.em", R"({"z":{"t":"十个位","i":2},"v":[1,5],"t":["00","01","02","03","04","05"]})"},
      {"emzx", R"({"v":[true,false,false,true,true]})"},
      {"joxt", R"({"v":[1,0,2]})"},
      {"jobl", R"({"v":[false,true,true,false]})"},
      {"zxlx", R"({"c":[true,true,true],"h":[{"id":1,"c":true,"hit":{"e":{"n":0,"x":2},"s":{"n":0,"x":3}}}],)"
               R"("f":[{"c":["123","456","789"]}]})"},
      {"zxzs", R"({"ck":[true,true,true],"hit":[{"id":0,"c":true,"hit":{"e":{"n":1,"x":2},"s":{"n":0,"x":3}}}],)"
               R"("f":[{"c":["123","456","789"]}]})"},
      {"kjgl", R"({"t":2,"v":[0,1],"c":{"n":1,"x":2}})"},
      {"zygs", R"x({"c":"C(1) + C(3)","r":{"n":5,"x":12}})x"},
  };
  // Ids without a branch of their own, kSsq and kDlt among the tested games, fall through to the
  // two-zone map. The maps are function statics, so the returned reference stays good for the rest
  // of the process.
  if (game == lot::kQxc) return qxc;
  if (game == lot::kP5) return p5;
  if (game == lot::kP3 || game == lot::k3d) return p3;
  return game == lot::kQlc ? qlc : game == lot::k15x5 ? swxw : game == lot::kKl8 ? kl8 : zones;
}

// Replaces one value somewhere inside v by a random one.
void Mutate(json::value& v, std::mt19937& rng) {
  // At each non-empty container the walk goes one level down with a chance of two in three and
  // otherwise replaces the container itself. The change can therefore hit a deep number, a whole
  // list or the complete parameter object, which may then no longer be an object at all.
  if (v.is_object() && !v.as_object().empty() && rng() % 3 != 0) {
    auto& o = v.as_object();
    auto it = o.begin() + static_cast<std::ptrdiff_t>(rng() % o.size());
    return Mutate(it->value(), rng);
  }
  if (v.is_array() && !v.as_array().empty() && rng() % 3 != 0) {
    auto& a = v.as_array();
    return Mutate(a[rng() % a.size()], rng);
  }
  // Starting at depth 1 leaves room for containers at depths 1 and 2 only, so a replacement stays
  // small however deep in the parameters it lands.
  v = RandomValue(rng, 1);
}

// Every module of both tables prepared with random parameters: a refusal is
// an error, never a crash or a read outside a table; prepared ones judge
// singles and compounds and answer their verdict objects.
TEST_F(GamesTest, RandomParametersNeverCrashAnyCondition) {
  // The fixed seed makes a failure repeatable. One generator runs through all games and keys, so
  // adding a key, a round or a draw shifts the random parameters of everything that comes after
  // it.
  std::mt19937 rng(20261219);
  // The modules get a pointer to this value through SetParams, so it is declared outside the loops
  // and outlives each of them.
  const json::value root = json::parse(R"({"ss":2024003})");
  const std::map<lot::ID, std::vector<std::string>> codes = {
      {lot::kSsq, {"01 02 03 04 05 06+07", "33 32 31 30 29 28+16", "01 02 03 04 05 06 07+01 02"}},
      {lot::kDlt, {"01 02 03 04 05+01 02", "35 34 33 32 31+12 11", "01 02 03 04 05 06+01 02 03"}},
      {lot::kQlc, {"01 02 03 04 05 06 07", "30 29 28 27 26 25 24", "01 02 03 04 05 06 07 08+09"}},
      {lot::k15x5, {"01 02 03 04 05", "15 14 13 12 11", "01 02 03 04 05 06"}},
      {lot::kQxc, {"1234567", "9 9 9 9 9 9+14", "12 34 5 6 7 8+0 1 14"}},
      {lot::kP5, {"12345", "99999", "0123 4 56 7 89"}},
      {lot::kP3, {"123", "999", "12,3,456"}},
      {lot::k3d, {"000", "907", "Z6|0123"}},
      // Sorted and unsorted singles, one with repeats, one of 40 numbers.
      {lot::kKl8,
       {"10|01 02 03 04 05 06 07 08 09 10", "5|80 79 78 77 76", "3|05 05 09",
        "40|01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 "
        "36 37 38 39 40"}},
  };
  for (const auto& [game, texts] : codes) {
    auto set = u::NewGameFCode(game);
    ASSERT_TRUE(set);
    // The tickets are parsed once, ahead of the module rounds, and a text the codec refuses stops
    // the test. Otherwise a typing error in a ticket would quietly leave a module without input.
    std::vector<u::ByteBuffer> combos;
    for (const std::string& c : texts) {
      auto b = set->Code->New(c);
      ASSERT_TRUE(b) << c;
      combos.push_back(*b);
    }
    // Only the list "i" is walked. Whole-set modules such as "sort.hot" are listed under "g" and
    // are not judged combination by combination here.
    auto list = json::parse(*u::ModulesHelp(game));
    int prepared = 0;
    std::map<std::string, int> preparedByKey;
    for (const auto& help : list.at("i").as_array()) {
      const std::string key(help.at("k").as_string());
      auto info = u::GetModule(game, key);
      ASSERT_TRUE(info);
      // For a key with a valid entry, the 75 even rounds start from it with 0, 1 or 2 mutations;
      // the 25 rounds divisible by 6 use it untouched. Of the odd rounds, 25 pass a wholly random
      // value and 50 an object with "v", "c", "r" and "d" filled at random. A key without an entry
      // gets 50 rounds of the first random kind and 100 of the second.
      for (int round = 0; round < 150; ++round) {
        json::value p = json::object{};
        auto valid = ValidParams(game).find(key);
        if (valid != ValidParams(game).end() && round % 2 == 0) {
          p = json::parse(valid->second);
          for (int i = 0; i < round % 3; ++i) Mutate(p, rng);  // every third one as it stands
        } else if (round % 3 == 0) {
          p = RandomValue(rng, 0);
        } else {
          for (const char* k : {"v", "c", "r", "d"}) p.as_object()[k] = RandomValue(rng, 0);
        }
        // The condition holds a pointer to p, not a copy. Both live in the same round as the
        // module, which is finished with AfterExecute before p goes out of scope.
        u::Condition cond;
        cond.Method = key;
        cond.Params = &p;
        auto m = (*info)->New();
        m->SetArena({});
        m->SetParams(&root);
        // A true result means the parameters were refused, which is a proper outcome for random
        // input. Such a module is dropped without Execute or AfterExecute and does not count as
        // prepared.
        if (m->BeforeExecute(cond)) continue;
        ++prepared;
        ++preparedByKey[key];
        // The verdicts are thrown away, since random parameters have no expected answer; the calls
        // only have to come back. All three are made for singles and compounds alike, so a module
        // must cope with a compound in Execute too.
        for (const auto& b : combos) {
          (void)m->Execute(b);
          (void)m->ExecuteFs(b);
          (void)m->Debug(b);
        }
        m->AfterExecute();
      }
    }
    // Without this floor the test would pass if the modules refused all parameters and nothing was
    // ever judged.
    EXPECT_GT(prepared, 100) << game;
    for (const auto& [key, params] : ValidParams(game)) {
      // The 25 untouched rounds of a key are enough to pass 10, so a failure means that the entry
      // in ValidParams is no longer accepted. A key that is missing from the help list reads as 0
      // here, because operator[] creates the counter, and fails as well.
      EXPECT_GT(preparedByKey[key], 10) << game << " " << key << " " << params;
    }
  }
}

TEST_F(GamesTest, TablesInRegistrationOrder) {
  // The two lists run in parallel: weights[i] belongs to keys[i]. A new row in the two-zone tables
  // needs an entry in both, at the same place.
  const std::vector<std::string> keys = {"jh",   "dh",   "zh",   "hm0lu", "hm1lu", "hm2lu", "ac",
                                         "jhjj", "hz",   "hzw",  "jhhz",  "ohhz",  "zhhz",  "pjz",
                                         "kjgl", "hmpp", "s.dw", "zygs",  "hz.g"};
  // The weights 16 and 17 are not written in a table but counted at registration: "hmpp" has
  // fifteen keys before it in this list and "hz.g" registered earlier, which makes 16, and "s.dw"
  // follows with 17. A row added before them moves both.
  const std::vector<std::int64_t> weights = {1, 1, 1, 1, 1, 1, 4, 4, 2, 2, 2, 2, 2, 2, 99, 16, 17, 101, 2};
  for (lot::ID game : {lot::kSsq, lot::kDlt}) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto m = u::GetModule(game, keys[i]);
      ASSERT_TRUE(m) << game << " " << keys[i];
      // hz.g comes first, so the weight-0 rows are the 17th and 18th modules.
      EXPECT_EQ((*m)->Weight, weights[i]) << game << " " << keys[i];
      EXPECT_FALSE((*m)->Group) << keys[i];
      EXPECT_EQ(json::parse((*m)->Info).at("k").as_string(), keys[i]);
    }
    auto list = json::parse(*u::ModulesHelp(game));
    // The loop above only looks up expected keys, so a module registered in excess would go
    // unnoticed there. The comparison of the list's size catches it.
    EXPECT_EQ(list.at("i").as_array().size(), keys.size());
  }
  // The two-zone games take "hz.g" from the seven-position table but not its other shared rows, so
  // "zd" has to be unknown here.
  EXPECT_FALSE(u::GetModule(lot::kSsq, "zd"));

  // The one-zone games: hz.g first, so the weight-0 rows are the 16th and
  // 17th modules; "kjgl" only for 15x5.
  const struct {
    lot::ID game;
    std::vector<std::string> keys;
    std::vector<std::int64_t> weights;
    // The empty default lets the games without whole-set modules leave this member out of their
    // initializer.
    std::vector<std::pair<std::string, std::int64_t>> groups = {};  // whole-set modules and their weights
  } oneZone[] = {
      {lot::kQlc,
       {"jh", "dh", "zh", "hm0lu", "hm1lu", "hm2lu", "ac", "jhjj", "hz", "hzw", "jhhz", "ohhz", "zhhz", "pjz", "hmpp",
        "s.dw", "zygs", "hz.g"},
       {1, 1, 1, 1, 1, 1, 4, 4, 2, 2, 2, 2, 2, 2, 15, 16, 101, 2}},
      {lot::k15x5,
       {"hz", "swhz", "jhhz", "ohhz", "zhhz", "jh", "dh", "zh", "hm0lu", "hm1lu", "hm2lu", "ac", "jhjj", "kjgl", "hmpp",
        "s.dw", "zygs", "hz.g"},
       {2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 4, 4, 99, 15, 16, 101, 2}},
      // hz.g first, so the weight-0 rows are the 25th and 26th modules.
      {lot::kKl8,
       {"jh",      "oh",       "dh",   "zh",   "hm0lu", "hm1lu", "hm2lu",    "ac",       "jhjj",     "lhwz",
        "hz",      "hzw",      "jhhz", "ohhz", "zhhz",  "pjz",   "lh",       "zd",       "zx",       "hm012lu",
        "xt.012lu", "joxt",    "dxxt", "hmpp", "s.dw",  "lhjj",  "lhjj.max", "lhjj.min", "kjgl",     "mzfb",
        "zygs",    "hz.g"},
       {1, 1, 1, 1, 1, 1, 1, 4, 4, 4, 2, 2, 2, 2, 2, 2, 1, 3, 3, 9, 9, 10, 13, 24, 25, 98, 98, 98, 99, 103, 101, 2},
       {{"znbc", 20}, {"sort.hot", 101}}},

  };
  // The counted weights can be checked from the lists: kQlc's "hmpp" follows fourteen keys, and
  // with "hz.g" before them its weight is 15. For kKl8 it follows twenty-three keys, and the same
  // sum gives 24.
  for (const auto& t : oneZone) {
    for (std::size_t i = 0; i < t.keys.size(); ++i) {
      auto m = u::GetModule(t.game, t.keys[i]);
      ASSERT_TRUE(m) << t.game << " " << t.keys[i];
      EXPECT_EQ((*m)->Weight, t.weights[i]) << t.game << " " << t.keys[i];
      EXPECT_FALSE((*m)->Group) << t.keys[i];
    }
    for (const auto& [key, weight] : t.groups) {
      auto m = u::GetModule(t.game, key);
      ASSERT_TRUE(m) << t.game << " " << key;
      EXPECT_EQ((*m)->Weight, weight) << key;
      EXPECT_TRUE((*m)->Group) << key;
    }
    auto list = json::parse(*u::ModulesHelp(t.game));
    // The whole-set modules are not part of this number. They appear under "g", so listing one
    // among the single rows would break the size check as well as the search below.
    EXPECT_EQ(list.at("i").as_array().size(), t.keys.size());
    for (const auto& [key, weight] : t.groups) {
      const auto& g = list.at("g").as_array();
      EXPECT_TRUE(std::any_of(g.begin(), g.end(), [&key](const json::value& v) { return v.at("k").as_string() == key; }))
          << key;
    }
    for (const auto& help : list.at("i").as_array()) EXPECT_TRUE(help.as_object().contains("k"));
  }
  EXPECT_FALSE(u::GetModule(lot::kQlc, "kjgl"));

  // The seven-position table: "s.dw" and "s.qj" take the 17 and 18 rows
  // before them; its shared rows are the same registrations for the digit
  // games.
  const std::vector<std::string> qxcKeys = {"jh",   "dh",  "zh",  "hz",      "jhhz", "ohhz", "zhhz",
                                            "hz.g", "zd",  "zx",  "jhjj",    "hzw",  "dd",   "wjh",
                                            "ch",   "hm012lu", "dzx", "s.dw", "s.qj", "xt.012lu", "joxt",
                                            "jobl", "dxbl", "dxxt", "kjgl", "zygs"};
  const std::vector<std::int64_t> qxcWeights = {1, 1, 1, 2, 2, 2, 2, 2, 3, 4, 5, 2, 1,
                                                2, 1, 9, 9, 17, 18, 9, 10, 11, 12, 13, 100, 101};
  // "hz.g" stands in the middle of this list, not at its end as for the ball games, because here
  // it is one of the table's own rows and takes its place in the count: "s.dw" has seventeen rows
  // before it, "hz.g" included.
  for (std::size_t i = 0; i < qxcKeys.size(); ++i) {
    auto m = u::GetModule(lot::kQxc, qxcKeys[i]);
    ASSERT_TRUE(m) << qxcKeys[i];
    EXPECT_EQ((*m)->Weight, qxcWeights[i]) << qxcKeys[i];
  }
  EXPECT_EQ(json::parse(*u::ModulesHelp(lot::kQxc)).at("i").as_array().size(), qxcKeys.size());
  // The five-digit table comes first, so "s.dw" and "s.qj" take its own 12
  // and 13 rows before them; the rows shared with the seven-position game
  // follow.
  const std::vector<std::pair<std::string, std::int64_t>> p5 = {
      {"jh", 1},       {"dh", 1},     {"zh", 1},     {"hz", 2},      {"jhhz", 2},      {"ohhz", 2},
      {"zhhz", 2},     {"dd", 1},     {"wjh", 2},    {"ch", 1},      {"hm012lu", 9},   {"dzx", 9},
      {"s.dw", 12},    {"s.qj", 13},  {"xt.012lu", 9}, {"joxt", 10}, {"jobl", 11},     {"dxbl", 12},
      {"dxxt", 13},    {"zxlx", 97},  {"zxzs", 98},  {"zxzsdb", 99}, {"kjgl", 100},    {"zygs", 101},
      {"hz.g", 2},     {"zd", 3},     {"zx", 4},     {"jhjj", 5},    {"hzw", 2}};
  // The last five pairs have the same weights as in the seven-position list, as they are the same
  // registrations. Had that table been registered first, those five rows would count too, and
  // "s.dw" would get 12 + 5 = 17 instead of 12.
  for (const auto& [key, weight] : p5) {
    auto m = u::GetModule(lot::kP5, key);
    ASSERT_TRUE(m) << key;
    EXPECT_EQ((*m)->Weight, weight) << key;
    EXPECT_FALSE((*m)->Group) << key;
  }
  auto hot = u::GetModule(lot::kP5, "sort.hot");
  ASSERT_TRUE(hot);
  EXPECT_EQ((*hot)->Weight, 101);
  EXPECT_TRUE((*hot)->Group);
  const auto p5List = json::parse(*u::ModulesHelp(lot::kP5));
  EXPECT_EQ(p5List.at("i").as_array().size(), p5.size());
  const auto& p5Groups = p5List.at("g").as_array();
  EXPECT_TRUE(std::any_of(p5Groups.begin(), p5Groups.end(), [](const json::value& v) { return v.at("k") == "sort.hot"; }));
  // "zxzsdb.v2" belongs to the three-digit tables, and the five-digit game stops at "zxzsdb".
  EXPECT_FALSE(u::GetModule(lot::kP5, "zxzsdb.v2"));
  for (lot::ID game : {lot::kP5, lot::kP3, lot::k3d}) {
    for (const char* key : {"zd", "zx", "jhjj", "hzw"}) {
      // Comparing the addresses proves that the games share one registered object. Two separate
      // registrations with equal contents would pass the weight checks but fail here.
      EXPECT_EQ(u::GetModule(game, key)->get(), u::GetModule(lot::kQxc, key)->get()) << game << " " << key;
    }
  }
  for (lot::ID game : {lot::kP5, lot::kDlt, lot::kSsq, lot::kKl8, lot::kQlc, lot::k15x5}) {
    EXPECT_EQ(u::GetModule(game, "hz.g")->get(), u::GetModule(lot::kQxc, "hz.g")->get()) << game;
  }

  // The three-digit tables come after the seven-position one, so the
  // weight-0 rows count its four shared rows too: "s.dw" is the 16th module
  // of game 4, "zxpp" the 17th, "hmlx" the 19th.
  const std::vector<std::string> p3Shared = {
      "jh",   "dh",   "zh",   "hz",       "jhhz", "ohhz", "zhhz", "wjh",  "ch",   "hm012lu", "dzx",    "s.dw",     "zxpp", "s.qj",
      "hmlx", "emc",  "s.em", "emzx",     "xt.012lu", "joxt", "jobl", "dxbl", "dxxt", "zxlx",    "zxzs", "zxzsdb", "zxzsdb.v2"};
  // The same sum as before explains the counted rows: "s.dw" has eleven keys before it in this
  // list plus the four shared ones, giving 15, and "hmlx" has fourteen plus four, giving 18.
  // "hz.g" is not among the shared rows of these two games.
  const std::vector<std::int64_t> p3SharedWeights = {1, 1, 1, 2, 2,  2,  2,  2,  1,  9,  9,  15, 16, 1,
                                                     18, 3, 3, 3, 9, 10, 11, 12, 13, 97, 98, 99, 99};
  const std::vector<std::string> p3Own = {"kjgl", "yl.zx", "yl.dw1", "yl.dw2", "yl.dw3", "yl.012lu", "yl.hz", "zygs"};
  for (std::size_t i = 0; i < p3Shared.size(); ++i) {
    auto m = u::GetModule(lot::kP3, p3Shared[i]);
    ASSERT_TRUE(m) << p3Shared[i];
    EXPECT_EQ((*m)->Weight, p3SharedWeights[i]) << p3Shared[i];
    EXPECT_FALSE((*m)->Group) << p3Shared[i];
    // One registration serves both games.
    EXPECT_EQ(u::GetModule(lot::k3d, p3Shared[i])->get(), m->get()) << p3Shared[i];
  }
  for (lot::ID game : {lot::kP3, lot::k3d}) {
    for (const auto& key : p3Own) {
      auto m = u::GetModule(game, key);
      ASSERT_TRUE(m) << game << " " << key;
      EXPECT_EQ((*m)->Weight, key == "zygs" ? 101 : 100) << key;
      // Here the addresses must differ: a key of p3Own is registered once for each of the two
      // games, so changing one game's module leaves the other's alone.
      EXPECT_NE(m->get(), u::GetModule(game == lot::kP3 ? lot::k3d : lot::kP3, key)->get()) << key;
    }
    auto sort = u::GetModule(game, "sort.hot");
    ASSERT_TRUE(sort);
    EXPECT_EQ((*sort)->Weight, 101);
    EXPECT_TRUE((*sort)->Group);
    auto list = json::parse(*u::ModulesHelp(game));
    std::set<std::string> listed;
    for (const auto& help : list.at("i").as_array()) listed.insert(std::string(help.at("k").as_string()));
    // The expected keys are gathered as a set, so this check covers which rows exist and not their
    // order. Being a whole-set module, "sort.hot" must stay out of the list "i", or the sets would
    // differ.
    std::set<std::string> want(p3Shared.begin(), p3Shared.end());
    want.insert(p3Own.begin(), p3Own.end());
    for (const char* key : {"zd", "zx", "jhjj", "hzw"}) want.insert(key);
    EXPECT_EQ(listed, want) << game;
  }
}

TEST_F(GamesTest, HelpRecordsOfTheEditors) {
  // The expected text is the complete record sent to an editor. The ranges of "s.dw" follow from
  // sorted picks: number k of six out of 33 lies between k and 27 + k, so the third red runs from
  // 3 to 30. Five out of 35 give k to 30 + k, and seven out of 30 give k to 23 + k.
  struct Case {
    lot::ID game;
    const char* key;
    const char* help;
  } cases[] = {
      {lot::kSsq, "jh", R"({"h":{"n":"奇号个数","m":"","t":"常规"},"w":2,"c":{"r":{"n":0,"x":7}},"k":"jh"})"},
      {lot::kDlt, "jh", R"({"h":{"n":"奇号个数","m":"","t":""},"w":2,"c":{"r":{"n":0,"x":7}},"k":"jh"})"},
      {lot::kSsq, "jhjj",
       R"({"h":{"n":"跨度","m":"","t":"常规"},"w":5,"c":{"r":{"n":1,"x":32},"i":{"n":0,"x":32}},"k":"jhjj"})"},
      {lot::kDlt, "jhjj",
       R"({"h":{"n":"跨度","m":"","t":""},"w":5,"c":{"r":{"n":1,"x":34},"i":{"n":0,"x":34}},"k":"jhjj"})"},
      {lot::kSsq, "kjgl",
       R"({"h":{"n":"开奖过滤","m":"","t":"高级"},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
       R"("r":{"r":{"n":0,"x":6},"i":{"n":0,"x":6}},"b":{"r":{"n":0,"x":1},"i":{"n":0,"x":1}}},"k":"kjgl"})"},
      {lot::kDlt, "kjgl",
       R"({"h":{"n":"开奖过滤","m":"","t":""},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
       R"("r":{"r":{"n":0,"x":5},"i":{"n":0,"x":5}},"b":{"r":{"n":0,"x":2},"i":{"n":0,"x":2}}},"k":"kjgl"})"},
      {lot::kSsq, "s.dw",
       R"({"h":{"n":"号码匹配 - 定位","m":"","t":"常规"},"w":3,"c":{"v":[{"n":1,"x":28},{"n":2,"x":29},)"
       R"({"n":3,"x":30},{"n":4,"x":31},{"n":5,"x":32},{"n":6,"x":33},{"n":1,"x":16}],)"
       R"("t":["红1","红2","红3","红4","红5","红6","蓝1"]},"k":"s.dw"})"},
      {lot::kDlt, "s.dw",
       R"({"h":{"n":"号码匹配 - 定位","m":"","t":""},"w":3,"c":{"v":[{"n":1,"x":31},{"n":2,"x":32},)"
       R"({"n":3,"x":33},{"n":4,"x":34},{"n":5,"x":35},{"n":1,"x":11},{"n":2,"x":12}],)"
       R"("t":["前1","前2","前3","前4","前5","后1","后2"]},"k":"s.dw"})"},
      {lot::kSsq, "zygs",
       R"({"h":{"n":"自由公式","m":"","t":"高级"},"w":1,"c":{"h":"","r":{"n":0,"x":7},"i":{"n":0,"x":7}},"k":"zygs"})"},
      {lot::kDlt, "hz.g", R"({"h":{"n":"和值 - 选位置","m":"","t":"和值"},"w":1,"k":"hz.g"})"},
      {lot::kQlc, "jh", R"({"h":{"n":"奇号个数","m":"","t":"基础"},"w":2,"c":{"r":{"n":0,"x":7}},"k":"jh"})"},
      {lot::kQlc, "jhjj",
       R"({"h":{"n":"跨度","m":"","t":"基础"},"w":5,"c":{"r":{"n":1,"x":29},"i":{"n":0,"x":29}},"k":"jhjj"})"},
      {lot::kQlc, "s.dw",
       R"({"h":{"n":"号码匹配 - 定位","m":"","t":"基础"},"w":3,"c":{"v":[{"n":1,"x":24},{"n":2,"x":25},)"
       R"({"n":3,"x":26},{"n":4,"x":27},{"n":5,"x":28},{"n":6,"x":29},{"n":7,"x":30}],)"
       R"("t":["第1位","第2位","第3位","第4位","第5位","第6位","第7位"]},"k":"s.dw"})"},
      {lot::kQlc, "zygs",
       R"({"h":{"n":"自由公式","m":"","t":"高级"},"w":1,"c":{"h":"","r":{"n":0,"x":7},"i":{"n":0,"x":7}},"k":"zygs"})"},
      {lot::k15x5, "hz", R"({"h":{"n":"和值","m":"","t":"基础"},"w":2,"c":{"r":{"n":0,"x":68}},"k":"hz"})"},
      {lot::k15x5, "swhz",
       R"({"h":{"n":"首尾和值","m":"最小号码与最大号码的和","t":"基础"},"w":2,"c":{"r":{"n":0,"x":16}},"k":"swhz"})"},
      {lot::k15x5, "jhjj",
       R"({"h":{"n":"跨度","m":"间隔（跨度）：最小号码与最大号码的差","t":"基础"},"w":5,)"
       R"("c":{"r":{"n":1,"x":14},"i":{"n":0,"x":14}},"k":"jhjj"})"},
      {lot::k15x5, "kjgl",
       R"({"h":{"n":"开奖过滤","m":"","t":"高级"},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
       R"("r":{"n":0,"x":5},"i":{"n":0,"x":5}},"k":"kjgl"})"},
      {lot::k15x5, "s.dw",
       R"({"h":{"n":"号码匹配 - 定位","m":"","t":"基础"},"w":3,"c":{"v":[{"n":1,"x":11},{"n":2,"x":12},)"
       R"({"n":3,"x":13},{"n":4,"x":14},{"n":5,"x":15}],"t":["第1位","第2位","第3位","第4位","第5位"]},"k":"s.dw"})"},
      {lot::kP5, "jh",
       R"({"h":{"n":"奇号个数","m":"","t":""},"w":2,"c":{"r":{"n":0,"x":5},"i":{"n":0,"x":5}},"k":"jh"})"},
      {lot::kP5, "wjh", R"({"h":{"n":"位积和","m":"","t":""},"w":0,"c":{"r":{"n":0,"x":135}},"k":"wjh"})"},
      {lot::kP5, "dzx",
       R"({"h":{"n":"大中小","m":"","t":""},"w":4,"c":{"v":[{"n":0,"x":5},{"n":0,"x":5},{"n":0,"x":5}],)"
       R"("t":["大号个数","中号个数","小号个数"]},"k":"dzx"})"},
      {lot::kP5, "s.dw",
       R"({"h":{"n":"号码匹配","m":"","t":""},"w":3,"c":{"v":[{"n":0,"x":9},{"n":0,"x":9},{"n":0,"x":9},)"
       R"({"n":0,"x":9},{"n":0,"x":9}],"t":["万","千","百","十","个"]},"k":"s.dw"})"},
      {lot::kP5, "jobl", R"({"h":{"n":"奇偶比例","m":"","t":""},"w":1,"c":{"n":5},"k":"jobl"})"},
      {lot::kP5, "zxlx",
       R"({"h":{"n":"纵向 - 连续","m":"","t":""},"w":1,"c":{"t":["第1位","第2位","第3位","第4位","第5位"]},"k":"zxlx"})"},
      {lot::kP5, "kjgl",
       R"({"h":{"n":"开奖过滤","m":"","t":"高级"},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
       R"("r":{"n":0,"x":5},"i":{"n":0,"x":5}},"k":"kjgl"})"},
      {lot::kP5, "sort.hot", R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0,"k":"sort.hot"})"},
      {lot::kP5, "zygs",
       R"({"h":{"n":"自由公式","m":"","t":"高级"},"w":1,"c":{"h":"","r":{"n":0,"x":7},"i":{"n":0,"x":7}},"k":"zygs"})"},
      {lot::kKl8, "lhjj.max",
       R"({"h":{"n":"邻号间距 - 最大","m":"","t":"基础"},"w":2,"c":{"r":{"n":7,"x":79},"i":{"n":0,"x":14}},"k":"lhjj.max"})"},
      {lot::kKl8, "hm012lu",
       R"({"h":{"n":"012路个数","m":"","t":"基础"},"w":4,"c":{"v":[{"n":0,"x":20},{"n":0,"x":20},{"n":0,"x":20}],)"
       R"("t":["0路个数","1路个数","2路个数"]},"k":"hm012lu"})"},
      {lot::kKl8, "hz", R"({"h":{"n":"和值","m":"","t":"和值"},"w":5,"c":{"r":{"n":0,"x":1410}},"k":"hz"})"},
  };
  for (const auto& c : cases) {
    // Both sides pass through the parser and the serializer, which takes out differences of
    // spacing. Boost.JSON objects keep the order of insertion, so the order of the members still
    // counts in this comparison.
    EXPECT_EQ(json::serialize(HelpOf(c.game, c.key)), json::serialize(json::parse(c.help))) << c.game << " " << c.key;
  }
  // The three-digit editors.
  const Case threeDigit[] = {
      {lot::kP3, "jh", R"({"h":{"n":"奇号个数","m":"","t":"基础"},"w":2,"c":{"r":{"n":0,"x":3},"i":{"n":0,"x":3}},"k":"jh"})"},
      {lot::k3d, "wjh", R"({"h":{"n":"位积和","m":"","t":"基础"},"w":0,"c":{"r":{"n":0,"x":54}},"k":"wjh"})"},
      {lot::kP3, "s.dw",
       R"({"h":{"n":"号码匹配 - 定位","m":"","t":"基础"},"w":3,"c":{"v":[{"n":0,"x":9},{"n":0,"x":9},{"n":0,"x":9}],)"
       R"("t":["百","十","个"]},"k":"s.dw"})"},
      {lot::kP3, "zxpp",
       R"({"h":{"n":"号码匹配 - 组选","m":"","t":"基础"},"w":1,"c":{"v":["0","1","2","3","4","5","6","7","8","9"]},"k":"zxpp"})"},
      {lot::kP3, "xt.012lu",
       R"({"h":{"n":"012路形态","m":"","t":"形态"},"w":1,"c":{"v":["全部","0路","1路","2路"],"t":["第1位","第2位","第3位"]},"k":"xt.012lu"})"},
      {lot::kP3, "jobl", R"({"h":{"n":"奇偶比例","m":"","t":"形态"},"w":1,"c":{"n":3},"k":"jobl"})"},
      {lot::k3d, "kjgl",
       R"({"h":{"n":"开奖过滤","m":"","t":"高级"},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
       R"("r":{"n":0,"x":3},"i":{"n":0,"x":3}},"k":"kjgl"})"},
      {lot::k3d, "zxzsdb.v2",
       R"x({"h":{"n":"纵向 - 组数对比(新)","m":"","t":"高级"},"w":1,"c":{"t":["百位","个位","十位"]},"k":"zxzsdb.v2"})x"},
      {lot::k3d, "yl.zx",
       R"({"h":{"n":"遗漏 - 直选","m":"","t":"遗漏"},"w":5,"c":{"h":"直选遗漏值过滤","r":{"n":0,"x":9},"i":{"n":0,"x":9}},"k":"yl.zx"})"},
      {lot::kP3, "yl.012lu",
       R"({"h":{"n":"遗漏 - 012路","m":"","t":"遗漏"},"w":5,"c":{"h":"012路遗漏值过滤","r":{"n":0,"x":9},"i":{"n":0,"x":9}},"k":"yl.012lu"})"},
      {lot::k3d, "sort.hot", R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0,"k":"sort.hot"})"},
      {lot::k3d, "zygs",
       R"({"h":{"n":"自由公式","m":"","t":"高级"},"w":1,"c":{"h":"","r":{"n":0,"x":7},"i":{"n":0,"x":7}},"k":"zygs"})"},
  };
  for (const auto& c : threeDigit) {
    EXPECT_EQ(json::serialize(HelpOf(c.game, c.key)), json::serialize(json::parse(c.help))) << c.game << " " << c.key;
  }
  // The choice lists of the zone rows: the choices and one title list each.
  const struct {
    const char* key;
    std::vector<std::string> choices;
    std::vector<std::size_t> sizes;
    std::vector<std::string> firstTitles, lastTitles;
  } zones[] = {
      {"s.qj", {"3分区", "4分区", "5分区", "8分区", "10分区"}, {3, 4, 5, 8, 10},
       {"000 ~ 332", "000 ~ 249", "000 ~ 199", "000 ~ 124", "000 ~ 099"},
       {"666 ~ 999", "750 ~ 999", "800 ~ 999", "875 ~ 999", "900 ~ 999"}},
      {"hmlx", {"基本类型", "连号类型", "升降组合", "组选"}, {5, 7, 6, 2}, {"ABB", "顺序三连", "升组合", "组三"},
       {"ABC", "不连", "偏组合", "组六"}},
      {"emc", {"百十差", "百个差", "十个差"}, {19, 19, 19}, {"-9", "-9", "-9"}, {"9", "9", "9"}},
      {"s.em", {"百十位", "百个位", "十个位"}, {100, 100, 100}, {"00", "00", "00"}, {"99", "99", "99"}},
  };
  for (const auto& z : zones) {
    const auto c = HelpOf(lot::kP3, z.key).at("c").as_object();
    const auto& choices = c.at("z").as_array();
    const auto& titles = c.at("t").as_array();
    // These size checks are ASSERTs because the loop below indexes both arrays and the expected
    // lists by the same i.
    ASSERT_EQ(choices.size(), z.choices.size()) << z.key;
    ASSERT_EQ(titles.size(), z.choices.size()) << z.key;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      EXPECT_EQ(choices[i].at("t").as_string(), z.choices[i]) << z.key;
      const auto& t = titles[i].as_array();
      ASSERT_EQ(t.size(), z.sizes[i]) << z.key << " " << i;
      EXPECT_EQ(t.front().as_string(), z.firstTitles[i]) << z.key << " " << i;
      EXPECT_EQ(t.back().as_string(), z.lastTitles[i]) << z.key << " " << i;
    }
    // "s.qj" sends its zone count, the others their position pair or family.
    EXPECT_EQ(choices.back().at("i").as_int64(), std::string(z.key) == "s.qj" ? 10 : static_cast<std::int64_t>(choices.size()) - 1);
  }
  // The nineteen differences start at -9, so a difference d has the index d + 9 and the middle
  // index 9 is the title "0".
  EXPECT_EQ(HelpOf(lot::kP3, "emc").at("c").at("t").as_array()[1].as_array()[9].as_string(), "0");
  // The record is kept in a local object because pairs below refers into it; a reference into the
  // temporary that HelpOf returns would outlive it.
  const json::object emzx = HelpOf(lot::k3d, "emzx");
  const auto& pairs = emzx.at("c").at("v").as_array();
  // Pairs without regard to order, equal digits included: 10 * 11 / 2 = 55. The pairs led by 0
  // fill the indexes 0 to 9, and the next one is "11", because "10" is already there as "01". The
  // last is "99".
  ASSERT_EQ(pairs.size(), 55u);
  EXPECT_EQ(pairs[9].as_string(), "09");
  EXPECT_EQ(pairs[10].as_string(), "11");
  EXPECT_EQ(pairs[54].as_string(), "99");
  // The option match of the one-zone games lists every number.
  for (auto [game, max, counts] : {std::tuple{lot::kQlc, 30, 7}, std::tuple{lot::k15x5, 15, 5}}) {
    // The tuple gives the highest number of the game and how many numbers one single holds. The
    // titles are two-digit strings, the values plain integers, and both ranges end at the size of
    // a single.
    auto help = HelpOf(game, "hmpp");
    EXPECT_EQ(help.at("h").at("n").as_string(), "号码匹配");
    EXPECT_EQ(help.at("w").as_int64(), 1);
    const auto& c = help.at("c").as_object();
    EXPECT_EQ(c.at("c").at("t").as_array().size(), static_cast<std::size_t>(max));
    EXPECT_EQ(c.at("c").at("t").as_array()[0].as_string(), "01");
    EXPECT_EQ(c.at("c").at("v").as_array().back().as_int64(), max);
    EXPECT_EQ(json::serialize(c.at("r")), R"({"n":0,"x":)" + std::to_string(counts) + "}");
    EXPECT_EQ(json::serialize(c.at("i")), R"({"n":0,"x":)" + std::to_string(counts) + "}");
  }
  // The zone match lists every number of each zone as a title and a value.
  for (auto [game, front, back, fp, bp] : {std::tuple{lot::kSsq, 33, 16, 6, 1}, std::tuple{lot::kDlt, 35, 12, 5, 2}}) {
    // front and back are the highest numbers of the zones, fp and bp the amounts picked from each.
    // The last back title can be compared with to_string only because 16 and 12 have two digits
    // already; a lower one would need the leading zero that "01" has.
    auto c = HelpOf(game, "hmpp").at("c").as_object();
    const auto& r = c.at("r").as_object();
    const auto& b = c.at("b").as_object();
    EXPECT_EQ(r.at("c").at("t").as_array().size(), static_cast<std::size_t>(front));
    EXPECT_EQ(r.at("c").at("t").as_array()[0].as_string(), "01");
    EXPECT_EQ(r.at("c").at("v").as_array().back().as_int64(), front);
    EXPECT_EQ(b.at("c").at("t").as_array().back().as_string(), std::to_string(back));
    EXPECT_EQ(r.at("r").at("x").as_int64(), fp);
    EXPECT_EQ(b.at("i").at("x").as_int64(), bp);
  }
}

TEST_F(GamesTest, FilterEntriesReadTheCodeValue) {
  // The bets follow from the picks: 7 reds and 2 blues for kSsq give C(7,6) * 2 = 14; 7 + 3 for
  // kDlt give C(7,5) * C(3,2) = 21 * 3 = 63; 9 numbers for kQlc give C(9,7) = 36. The number after
  // the plus of a kQlc ticket adds no bet. For positions the choices multiply, 2 * 1 * 3 = 6, and
  // "Z6" with four digits counts C(4,3) = 4.
  struct Case {
    lot::ID game;
    const char* params;
    std::int64_t bets;  // of the one combination read; -1: refused
    const char* error;
  } cases[] = {
      {lot::kSsq, R"({"co":"01 02 03 04 05 06 07+01 02"})", 14, ""},
      {lot::kSsq, R"({"co":"01 02 03 04 05 06+07"})", 1, ""},
      {lot::kDlt, R"({"co":"01 02 03 04 05 06 07+01 02 03"})", 63, ""},
      {lot::kSsq, R"({"co":["01 02 03 04 05 06","07"]})", -1, "无效双色球号码: 01 02 03 04 05 06,07"},
      {lot::kSsq, R"({"co":"01 02 03 04 05 33 34+01"})", -1, "无效双色球号码: 01 02 03 04 05 33 34+01"},
      {lot::kDlt, R"({"co":"01 02 03 04+01 02"})", -1, "无效大乐透号码: 01 02 03 04+01 02"},
      {lot::kDlt, R"({})", -1, "无效号码参数"},
      {lot::kQlc, R"({"co":"01 02 03 04 05 06 07 08 09"})", 36, ""},
      {lot::kQlc, R"({"co":"01 02 03 04 05 06 07+08"})", 1, ""},
      {lot::kQlc, R"({"co":"01 02 03 04 05 06 07"})", 1, ""},
      {lot::kQlc, R"({"co":"01 02 03 04 05 06 31"})", -1, "无效七乐彩号码: 01 02 03 04 05 06 31"},
      {lot::k15x5, R"({"co":"01 02 03 04 05 06"})", 6, ""},
      {lot::k15x5, R"({"co":["01 02","03 04 05"]})", 1, ""},
      {lot::k15x5, R"({"co":"01 02 03 04"})", -1, "无效15选5号码: 01 02 03 04"},
      {lot::k15x5, R"({"co":7})", -1, "value doesn't contain array; it contains number"},
      {lot::kP5, R"({"co":[[0,1],[2],[3],[4],[5,6]]})", 4, ""},
      {lot::kP5, R"({"co":"01,2,3,4,56"})", 4, ""},
      {lot::kP5, R"({"co":[[0,1],[2],[3],[4]]})", -1, "无效排列5号码: 01 2 3 4 "},
      {lot::kP5, R"({})", -1, "无效号码"},
      {lot::kP3, R"({"co":"1,2,3"})", 1, ""},
      {lot::kP3, R"({"co":[[1,2],[3],[4,5,6]]})", 6, ""},
      {lot::k3d, R"({"co":[[0,1,2,3,4,5,6,7,8,9],[0,1,2,3,4,5,6,7,8,9],[0,1,2,3,4,5,6,7,8,9]]})", 1000, ""},
      {lot::k3d, R"({"co":"Z6|1234"})", 4, ""},
      {lot::kP3, R"({})", -1, "无效号码"},
      {lot::k3d, R"({"co":[[1],[2]]})", -1, "无效3D、排列3号码: 1 2 "},
      {lot::kP3, R"({"co":"1234"})", -1, "无效3D、排列3号码: 1234"},
      {lot::kP3, R"({"co":[[1],"2",[3]]})", -1, "value doesn't contain array; it contains string"},
  };
  for (const auto& c : cases) {
    auto f = u::GetFilter(c.game);
    ASSERT_TRUE(f);
    auto params = json::parse(c.params);
    auto set = (*f)->NewFile(&params);
    if (c.bets < 0) {
      ASSERT_FALSE(set) << c.params;
      // The message is compared in full because it shows how "co" was read. Two strings for kSsq
      // come back joined by a comma and are refused, while kP5's lists come back as "01 2 3 4 ",
      // each position followed by a blank.
      EXPECT_EQ(set.error().message(), c.error) << c.params;
      continue;
    }
    ASSERT_TRUE(set) << c.params << ": " << set.error().message();
    // A compound stays one entry of the list; NewFile does not split it. That is why the number of
    // bets is asked from the codec for this entry.
    ASSERT_EQ(set->List.size(), 1u) << c.params;
    EXPECT_EQ(set->Code->Count(set->List[0]), c.bets) << c.params;
    EXPECT_FALSE((*f)->Verify(*set, &params));
  }
}

// Values and ticks beyond a FilterIntAdv table read as not chosen: the
// five-of-15 "swhz" reaches 26 against its table of 0-16, and the editors'
// defaults of "hz" reach 68 against 0-65.
TEST_F(GamesTest, OneZoneValuesBeyondTheTablesAreNotChosen) {
  const json::value root = json::object{};
  // Runs one module on one single and returns its verdict, true meaning kept. As it returns a
  // value, it reports its own failures with EXPECT. The parameters and the condition are locals
  // that live until Execute has returned.
  auto judge = [&](lot::ID game, const std::string& key, const std::string& params, const std::string& code) {
    auto info = u::GetModule(game, key);
    EXPECT_TRUE(info) << key;
    auto set = u::NewGameFCode(game);
    auto b = set->Code->NewDs(code);
    EXPECT_TRUE(b) << code;
    json::value p = json::parse(params);
    u::Condition cond;
    cond.Method = key;
    cond.Params = &p;
    auto m = (*info)->New();
    m->SetArena({});
    m->SetParams(&root);
    EXPECT_FALSE(m->BeforeExecute(cond)) << params;
    return m->Execute(*b);
  };
  // 11 + 15 = 26 lies beyond "swhz"'s table: never chosen, kept only by "d".
  EXPECT_FALSE(judge(lot::k15x5, "swhz", R"({"v":{"n":0,"x":30}})", "11 12 13 14 15"));
  // "d" turns the verdict round, so a value that counts as not chosen is kept. Together with the
  // line above this shows that 26 reads as unchosen and does not make the condition fail.
  EXPECT_TRUE(judge(lot::k15x5, "swhz", R"({"v":{"n":0,"x":30},"d":true})", "11 12 13 14 15"));
  // 1 + 15 = 16 is the last entry of the table and still counts as chosen, which fixes the border
  // from the inside.
  EXPECT_TRUE(judge(lot::k15x5, "swhz", R"({"v":{"n":0,"x":16}})", "01 02 03 04 15"));
  // The editor's whole "hz" range: the sums up to 65 are all in the table.
  EXPECT_TRUE(judge(lot::k15x5, "hz", R"({"v":{"n":0,"x":68}})", "11 12 13 14 15"));
  // The sum is 11 + 12 + 13 + 14 + 15 = 65, the table's last entry. The three ticks lie beyond it,
  // so nothing is chosen; they must not be taken for the last entry either.
  EXPECT_FALSE(judge(lot::k15x5, "hz", R"({"v":[66,67,68]})", "11 12 13 14 15"));
  // Seven odd numbers of 7-of-30 fit "jh"'s table of ten entries.
  EXPECT_TRUE(judge(lot::kQlc, "jh", R"({"v":[7]})", "01 03 05 07 09 11 13"));
  // All seven numbers picked: the count 7 has its place among 0-7.
  EXPECT_TRUE(judge(lot::kQlc, "hmpp", R"({"v":[7],"c":[1,5,15,16,20,29,30]})", "01 05 15 16 20 29 30"));
}

// A filter run splits the pasted compounds and filters the singles in one
// pass when its first node is a group: the kept set, its order and every
// count are those of a split followed by the tree, on one worker or many.
TEST_F(GamesTest, SplitAndFilterInOnePassAsSplitThenFilter) {
  // The first child of the root is a plain group, as the one-pass form requires. It holds simple
  // rows, a nested group with its own "e" range, a row that reads the draws and a seven-position
  // match that fits both games. The second child makes sure that the rest of the tree is still
  // applied after the combined pass.
  const std::string tree = R"({"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":60,"x":120}}},
      {"m":"jh","p":{"v":[2,3,4]}},
      {"m":"","e":{"c":true,"r":{"n":0,"x":1}},"p":[
        {"m":"ac","p":{"v":{"n":6,"x":9}},"e":true},
        {"m":"zh","p":{"v":[1,2,3]},"e":true},
        {"m":"hzw","p":{"v":[0,5,9],"d":true}}]},
      {"m":"kjgl","p":{"t":2,"vr":[0,1,2],"vb":[0,1],"c":{"n":0,"x":2}}},
      {"m":"s.dw","p":{"v":[[1,2,3,4,5,6,7,8,9,10],[],[],[],[],[],[]]}}]},
    {"m":"","p":[{"m":"dh","p":{"v":[1,2,3,4,5]}}]}]})";
  // The singles before filtering are C(18,6) * 8 = 148512, then 630 + 924 = 1554 from two lines,
  // then C(16,5) * C(7,2) = 91728, and last C(33,6) = 1107568. The two lines of the second case
  // share reds but no blue, so they yield no single twice.
  const struct {
    lot::ID game;
    std::vector<std::string> lines;
  } cases[] = {
      {lot::kSsq, {"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18+01 02 03 04 05 06 07 08"}},
      {lot::kSsq, {"01 02 03 04 05 06 07 08 09 10+01 02 03", "05 06 07 08 09 10 11 12 13 14 15+09 16"}},
      {lot::kDlt, {"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16+01 02 03 04 05 06 07"}},
      // Over a million singles: each worker keeps more than its storage
      // takes in one piece.
      {lot::kSsq,
       {"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33+05"}},
  };
  auto run = [&](lot::ID game, const std::vector<std::string>& lines, bool onePass, int workers) {
    // The worker count belongs to the process. Each run sets it first and puts 0 back before it
    // returns, so that no other test inherits it.
    u::SetWorkers(workers);
    auto set = u::NewGameFCode(game);
    EXPECT_TRUE(set);
    for (const auto& line : lines) EXPECT_FALSE(set->AddStr(line)) << line;
    // Unmarshal fills fp from this value, and root then takes its settings and conditions from fp.
    // Both stay in scope until root has finished with AfterExecute.
    json::value params = {{"ss", 2024003}, {"cn", json::parse(tree)}};
    u::FilterParams fp;
    EXPECT_FALSE(fp.Unmarshal(&params));
    u::FilterRoot root(game);
    root.SetParams(fp.Root);
    EXPECT_FALSE(root.BeforeExecute(*fp.Cond));
    std::int64_t before = 0;
    if (onePass) {
      // The first node is a plain group, so the one-pass form applies.
      EXPECT_TRUE(typeid(*root.Child(0)) == typeid(u::FilterGroup));
      // typeid on the dereferenced child gives its real class, so a class derived from FilterGroup
      // would not match. SplitAndExecute returns the number of singles before filtering, which the
      // set itself no longer shows afterwards; a failure becomes -1 and cannot equal the expected
      // number.
      auto singles = root.SplitAndExecute(*set);
      EXPECT_TRUE(singles);
      before = singles ? *singles : -1;
    } else {
      EXPECT_FALSE(set->Split());
      // Count has to be read between the split and the filtering, since ExecuteMulti reduces the
      // set in place.
      before = set->Count;
      EXPECT_FALSE(root.ExecuteMulti(*set));
    }
    std::string bytes;
    EXPECT_FALSE(set->WriteTo(bytes).second);
    // The counts of the tree are turned into text before AfterExecute ends the run, so the
    // returned tuple does not depend on the state of root.
    const std::string counts = json::serialize(*root.Count());
    root.AfterExecute();
    u::SetWorkers(0);
    return std::tuple{before, set->Count, bytes, counts};
  };
  for (const auto& c : cases) {
    // The reference comes from the two-step form on one worker. The two checks below make sure
    // that the tree keeps some singles and drops some; with all or none kept, a mistake in the
    // order could not show.
    const auto [before, kept, bytes, counts] = run(c.game, c.lines, false, 1);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, before);
    // One worker tests the combined pass by itself, five also test that the pieces of the workers
    // are put together in the original order.
    for (int workers : {1, 5}) {
      const auto [b2, k2, bytes2, counts2] = run(c.game, c.lines, true, workers);
      EXPECT_EQ(b2, before) << c.lines[0] << " workers " << workers;
      EXPECT_EQ(k2, kept);
      // A plain boolean check keeps a failure from printing both buffers, which would run to a
      // great length for the larger sets.
      EXPECT_TRUE(bytes2 == bytes);
      EXPECT_EQ(counts2, counts);
    }
  }
}

}  // namespace
}  // namespace tw::corehub

namespace tw::corehub {
namespace {

// Chart sets register their keys when a game's catalogue is first built, so
// a duplicate key would only show at a user's first chart request: build
// every game's catalogue here, after the start-up registrations.
TEST(GameCharts, EveryCatalogueBuilds) {
  // This test does not use the GamesTest fixture, so it makes the start-up calls itself.
  // RegisterGames does nothing if the suite above has already run in the same process.
  filter::help::Start();
  RegisterGames();
  const auto dir = std::filesystem::temp_directory_path() / ("tw_games_charts_" + std::to_string(::getpid()));
  // The installed list is shared by the process. It gets a folder of its own here and is taken out
  // again at the end of the test.
  filter::omit::leveldb::Install(filter::omit::leveldb::DBList::New(dir.string()));
  for (lot::ID id = 0; id < 30; ++id) {
    // The ids 0 to 29 are walked as plain numbers, and each has to give a catalogue that carries
    // the same id. The error text is part of the message because it tells what stopped the
    // building.
    auto u = filter::chart::NewChart(id);
    ASSERT_TRUE(u) << id << ": " << u.error().message();
    EXPECT_EQ((*u)->id, id);
    // Every table key a menu or list offers can be laid out as a column.
    for (const auto& it : (*u)->GetItem(3)) EXPECT_TRUE((*u)->ChartItemConfig.contains(it.Key)) << id << " " << it.Key;
  }
  // The order matters: the stores are closed while the list can still be reached, then the list is
  // uninstalled, and only after that the folder with their files is removed.
  filter::omit::leveldb::Installed()->Close();
  filter::omit::leveldb::Install(nullptr);
  std::filesystem::remove_all(dir);
}

// The process's resident memory (VmRSS) in bytes.
std::int64_t Resident() {
  // Linux shows the value as a line like "VmRSS:   12345 kB". The label has six characters, stoll
  // skips the blanks after it and stops at the unit, and 1024 turns kilobytes into bytes. Without
  // such a line the result is 0.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

// A run whose tree is one group stores the set while it is judged: the
// stored file holds the bytes the kept set writes (worked out by a split
// and the tree apart from the run), and no temporary file stays beside it.
TEST_F(GamesTest, RunStoresTheSetAsItIsMade) {
  const auto root = *dir_ / "streamed";
  auto factory = SsqFactory(root);
  ASSERT_TRUE(factory) << factory.error().message();
  // 22 reds and 8 blues make C(22,6) * 8 = 74613 * 8 = 596904 singles, enough for the set to be
  // written in many pieces while it is still being judged.
  const std::string co = "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22+01 02 03 04 05 06 07 08";
  const std::string tree = R"({"m":"","p":[{"m":"","p":[
      {"m":"hz","p":{"v":{"n":70,"x":100}}},
      {"m":"jh","p":{"v":[2,3,4]}},
      {"m":"zh","p":{"v":[1,2,3]}}]}]})";
  json::storage_ptr arena;
  json::value body = {{"m", "f"}, {"p", {{"co", co}, {"cn", json::parse(tree)}}}};
  auto out = (*factory)->Run(arena, body);
  ASSERT_TRUE(out) << out.error().message();
  const std::string key(out->at("key").as_string());
  // The stored bytes are fetched by the key that the answer names, the way a later request would
  // find them.
  auto stored = (*factory)->Store->Get(key);
  ASSERT_TRUE(stored);

  auto set = u::NewGameFCode(lot::kSsq);
  // The chain stops at the first failure: the ticket is added only to a set that exists and split
  // only once it has been added.
  ASSERT_TRUE(set && !set->AddStr(co) && !set->Split());
  json::value params = {{"cn", json::parse(tree)}};
  u::FilterParams fp;
  ASSERT_FALSE(fp.Unmarshal(&params));
  u::FilterRoot walk(lot::kSsq);
  walk.SetParams(fp.Root);
  ASSERT_FALSE(walk.BeforeExecute(*fp.Cond));
  // The reference set goes through ExecuteMulti and WriteTo without the factory, so an error in
  // the storing path cannot appear on both sides of the comparison.
  ASSERT_FALSE(walk.ExecuteMulti(*set));
  walk.AfterExecute();
  std::string want;
  ASSERT_FALSE(set->WriteTo(want).second);
  // The number in the answer must agree with the reference set as well as the bytes do. The next
  // line guards against a tree so strict that the set would fit into a single small piece.
  EXPECT_EQ(out->at("no").as_int64(), set->Count);
  EXPECT_GT(set->Count, 100000);
  EXPECT_TRUE(*stored == want) << stored->size() << " bytes stored, " << want.size() << " written";

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "tmp" / "tf")) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  // The only regular file below the folder has to be the one named by the key. A temporary file
  // left behind would add a second name and fail the comparison.
  EXPECT_EQ(names, std::vector<std::string>{key});
  // The test gives up its own handle first, then the process closes the factory, so the next test
  // can open one over its own folders.
  factory->reset();
  u::CloseFilterFactory();
}

// A formula that runs out of time or memory fails the whole run, which then
// stores nothing; afterwards the runtimes give their memory back.
TEST_F(GamesTest, FormulaLimitsFailTheRun) {
  const auto root = *dir_ / "formula";
  auto factory = SsqFactory(root);
  ASSERT_TRUE(factory) << factory.error().message();
  json::storage_ptr arena;
  // Puts the condition into one group below the root, the shape of tree that is stored while it is
  // judged. The child lists are spelled as json::array because Boost.JSON reads a braced list made
  // up of pairs with a string in front as an object.
  auto run = [&](const std::string& co, const json::object& cond) {
    json::value body = {{"m", "f"}, {"p", {{"co", co}, {"cn", {{"m", ""}, {"p", json::array{{{"m", ""}, {"p", json::array{cond}}}}}}}}}};
    return (*factory)->Run(arena, body);
  };
  // The formula's value must lie between 10 and 20 for a single to be kept. The reference count
  // below uses the same two borders.
  auto zygs = [](const std::string& formula) {
    return json::object{{"m", "zygs"}, {"p", {{"c", formula}, {"r", {{"n", 10}, {"x", 20}}}}}};
  };
  // The text of the bucket's listing serves as a fingerprint: equal texts before and after a
  // failed run show that the run left no new entry.
  auto versions = [&] { return json::serialize((*factory)->BucketQuery(arena).value()); };

  const std::string co = "01 02 03 04 05 06 07 08 09 10 11+05 14 16";
  std::int64_t want = 0;  // the rule worked out here: smallest red plus blue within 10~20
  // With a as the smallest red, the other five come from the 11 - a numbers above it, which gives
  // C(11 - a, 5) ways: 252, 126, 56, 21, 6 and 1 for a = 1 to 6, then none. Blue 14 allows all
  // six, 462 ways; blue 16 allows a up to 4, 455 ways; blue 5 needs a from 5 on, 7 ways. Together
  // that is 924.
  for (int a = 1; a <= 11; ++a) {
    const int rest = 11 - a;  // five more reds above a
    const std::int64_t ways = rest >= 5 ? std::int64_t{rest} * (rest - 1) * (rest - 2) * (rest - 3) * (rest - 4) / 120 : 0;
    for (int blue : {5, 14, 16}) want += (a + blue >= 10 && a + blue <= 20) ? ways : 0;
  }
  auto kept = run(co, zygs("C(1) + C(7)"));
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(kept->at("no").as_int64(), want);

  const std::string before = versions();
  // A short limit keeps the test quick, and the figure comes back in the expected message. The
  // loop in the formula is entered for blue 14 only, so singles with another blue are still
  // evaluated normally in this run.
  u::script::SetTimeLimit(std::chrono::milliseconds(300));
  auto looping = run(co, zygs("if (C(7) == 14) { while (true) {} } C(1) + C(7)"));
  // The limit applies to the whole process, so it is set back before the assertions; a failing
  // ASSERT leaves the test at once and would otherwise pass the 300 milliseconds on to later
  // tests.
  u::script::SetTimeLimit(std::chrono::milliseconds(1000));
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error().message(), "公式运行超时(超过300毫秒)");
  EXPECT_EQ(versions(), before);

  // The full space through a formula that keeps what it allocates.
  std::string all;
  // Appends the numbers from 1 to last as two digits with blanks between them and none in front,
  // so the plus sign can follow directly between the two zones.
  auto zone = [&](int last) {
    for (int n = 1; n <= last; ++n) {
      char two[4];
      std::snprintf(two, sizeof two, "%02d", n);
      if (n > 1) all += ' ';
      all += two;
    }
  };
  zone(33);
  all += '+';
  zone(16);
  // Judges the same C(33,6) * 16 = 17721088 singles without a formula. The highest possible sum is
  // 28 + 29 + 30 + 31 + 32 + 33 + 16 = 199, so none reaches 200. What a run over the full space
  // leaves in memory is thereby already part of the figure measured next.
  ASSERT_TRUE(run(all, json::object{{"m", "hz"}, {"p", {{"v", {{"n", 200}, {"x", 210}}}}}}));  // warms the caches
  const std::string warm = versions();
  // Taken after the warming run and before the greedy formula, so the difference checked at the
  // end is what the failed run has left behind.
  const std::int64_t resident = Resident();
  // A loaded machine can slow one evaluation past the default time limit
  // while the heap fills: only the memory bound may end this run.
  u::script::SetTimeLimit(std::chrono::seconds(60));
  // The variable survives from one evaluation to the next, and each evaluation adds an array of
  // 65536 entries to it. No single evaluation needs much; the sum of them runs into the bound.
  auto hungry = run(all, zygs("var kept = kept || []; kept.push(new Array(1 << 16).fill(C(1))); C(1) + C(7)"));
  u::script::SetTimeLimit(std::chrono::milliseconds(1000));
  ASSERT_FALSE(hungry);
  // rfind with position 0 looks at the start of the text only, which makes this a test for a
  // prefix. The size named after it may change without touching the test.
  EXPECT_EQ(hungry.error().message().rfind("公式占用内存过多(超过", 0), 0u) << hungry.error().message();
  EXPECT_EQ(versions(), warm);
  // 300 << 20 is 314572800 bytes, or 300 MiB. The measurement comes after the run has failed, so
  // it shows whether the memory was given back, not how high the use rose in between.
  EXPECT_LT(Resident() - resident, std::int64_t{300} << 20);
  factory->reset();
  u::CloseFilterFactory();
}

}  // namespace
}  // namespace tw::corehub
