// The start-up registrations of the two-zone games: the order that decides
// the weights, the help records the editors are built from, and the filter
// entries that turn a request's "co" into a set.
#include "backend/corehub/games.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/chart/chart.h"
#include "backend/filter/help/help.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/registry.h"
#include "backend/lot/his.h"
#include "backend/lot/lot.h"
#include "tests/support/draws.h"

namespace tw::corehub {
namespace {

namespace u = tw::filter::utils;
namespace json = boost::json;

class GamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterGames();
    RegisterGames();  // a second call does nothing
    // A few draws of each game, for the conditions that read the history.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("tw_games_test_" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    db::SetDir(dir_->string());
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
                   {2024003, "2024-01-03", "02 11 17 18 33+03 10"}}}};
    for (const auto& d : draws) ASSERT_FALSE(tw::testing::AddDraws(lot::Registry(), d.game, d.rows));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  static std::filesystem::path* dir_;
  static json::object HelpOf(lot::ID game, const std::string& key) {
    auto m = u::GetModule(game, key);
    EXPECT_TRUE(m) << key;
    return m ? json::parse((*m)->Info).as_object() : json::object{};
  }
};

std::filesystem::path* GamesTest::dir_ = nullptr;

// A random JSON value of the shapes the editors send and of the wrong ones.
json::value RandomValue(std::mt19937& rng, int depth) {
  static const char* kKeys[] = {"v", "d", "r", "c", "b", "t", "vr", "vb", "q", "n", "x", "by", "limit"};
  switch (rng() % (depth > 2 ? 5 : 8)) {
    case 0: return static_cast<std::int64_t>(rng() % 40) - 3;
    case 1: return rng() % 2 == 0 ? json::value(nullptr) : json::value(rng() % 2 == 0);
    case 2: return static_cast<std::int64_t>(rng()) * 1000003;  // far out of every table
    case 3: return "C(1)+P(1,1)";
    case 4: return 0.5;
    case 5: {
      json::array a;
      const int n = static_cast<int>(rng() % 9);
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

// A valid parameter object of each key, for the mutated rounds.
const std::map<std::string, std::string>& ValidParams() {
  static const std::map<std::string, std::string> m = {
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
  return m;
}

// Replaces one value somewhere inside v by a random one.
void Mutate(json::value& v, std::mt19937& rng) {
  if (v.is_object() && !v.as_object().empty() && rng() % 3 != 0) {
    auto& o = v.as_object();
    auto it = o.begin() + static_cast<std::ptrdiff_t>(rng() % o.size());
    return Mutate(it->value(), rng);
  }
  if (v.is_array() && !v.as_array().empty() && rng() % 3 != 0) {
    auto& a = v.as_array();
    return Mutate(a[rng() % a.size()], rng);
  }
  v = RandomValue(rng, 1);
}

// Every module of both tables prepared with random parameters: a refusal is
// an error, never a crash or a read outside a table; prepared ones judge
// singles and compounds and answer their verdict objects.
TEST_F(GamesTest, RandomParametersNeverCrashAnyCondition) {
  std::mt19937 rng(20261219);
  const json::value root = json::parse(R"({"ss":2024003})");
  for (lot::ID game : {lot::kSsq, lot::kDlt}) {
    auto set = u::NewGameFCode(game);
    ASSERT_TRUE(set);
    const char* codes[] = {"01 02 03 04 05 06+07", "33 32 31 30 29 28+16", "01 02 03 04 05 06 07+01 02"};
    const char* dlt[] = {"01 02 03 04 05+01 02", "35 34 33 32 31+12 11", "01 02 03 04 05 06+01 02 03"};
    std::vector<u::ByteBuffer> combos;
    for (const char* c : game == lot::kSsq ? codes : dlt) {
      auto b = set->Code->New(c);
      ASSERT_TRUE(b) << c;
      combos.push_back(*b);
    }
    auto list = json::parse(*u::ModulesHelp(game));
    int prepared = 0;
    std::map<std::string, int> preparedByKey;
    for (const auto& help : list.at("i").as_array()) {
      const std::string key(help.at("k").as_string());
      auto info = u::GetModule(game, key);
      ASSERT_TRUE(info);
      for (int round = 0; round < 150; ++round) {
        json::value p = json::object{};
        auto valid = ValidParams().find(key);
        if (valid != ValidParams().end() && round % 2 == 0) {
          p = json::parse(valid->second);
          for (int i = 0; i < round % 3; ++i) Mutate(p, rng);  // every third one as it stands
        } else if (round % 3 == 0) {
          p = RandomValue(rng, 0);
        } else {
          for (const char* k : {"v", "c", "r", "d"}) p.as_object()[k] = RandomValue(rng, 0);
        }
        u::Condition cond;
        cond.Method = key;
        cond.Params = &p;
        auto m = (*info)->New();
        m->SetArena({});
        m->SetParams(&root);
        if (m->BeforeExecute(cond)) continue;
        ++prepared;
        ++preparedByKey[key];
        for (const auto& b : combos) {
          (void)m->Execute(b);
          (void)m->ExecuteFs(b);
          (void)m->Debug(b);
        }
        m->AfterExecute();
      }
    }
    EXPECT_GT(prepared, 100) << game;
    for (const auto& [key, params] : ValidParams()) EXPECT_GT(preparedByKey[key], 10) << game << " " << key << " " << params;
  }
}

TEST_F(GamesTest, TablesInRegistrationOrder) {
  const std::vector<std::string> keys = {"jh",   "dh",   "zh",   "hm0lu", "hm1lu", "hm2lu", "ac",
                                         "jhjj", "hz",   "hzw",  "jhhz",  "ohhz",  "zhhz",  "pjz",
                                         "kjgl", "hmpp", "s.dw", "zygs",  "hz.g"};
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
    EXPECT_EQ(list.at("i").as_array().size(), keys.size());
  }
  EXPECT_FALSE(u::GetModule(lot::kSsq, "zd"));
}

TEST_F(GamesTest, HelpRecordsOfTheEditors) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::serialize(HelpOf(c.game, c.key)), json::serialize(json::parse(c.help))) << c.game << " " << c.key;
  }
  // The zone match lists every number of each zone as a title and a value.
  for (auto [game, front, back, fp, bp] : {std::tuple{lot::kSsq, 33, 16, 6, 1}, std::tuple{lot::kDlt, 35, 12, 5, 2}}) {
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
  };
  for (const auto& c : cases) {
    auto f = u::GetFilter(c.game);
    ASSERT_TRUE(f);
    auto params = json::parse(c.params);
    auto set = (*f)->NewFile(&params);
    if (c.bets < 0) {
      ASSERT_FALSE(set) << c.params;
      EXPECT_EQ(set.error().message(), c.error) << c.params;
      continue;
    }
    ASSERT_TRUE(set) << c.params << ": " << set.error().message();
    ASSERT_EQ(set->List.size(), 1u) << c.params;
    EXPECT_EQ(set->Code->Count(set->List[0]), c.bets) << c.params;
    EXPECT_FALSE((*f)->Verify(*set, &params));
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
  filter::help::Start();
  RegisterGames();
  const auto dir = std::filesystem::temp_directory_path() / ("tw_games_charts_" + std::to_string(::getpid()));
  filter::omit::leveldb::Install(filter::omit::leveldb::DBList::New(dir.string()));
  for (lot::ID id = 0; id < 30; ++id) {
    auto u = filter::chart::NewChart(id);
    ASSERT_TRUE(u) << id << ": " << u.error().message();
    EXPECT_EQ((*u)->id, id);
    // Every table key a menu or list offers can be laid out as a column.
    for (const auto& it : (*u)->GetItem(3)) EXPECT_TRUE((*u)->ChartItemConfig.contains(it.Key)) << id << " " << it.Key;
  }
  filter::omit::leveldb::Installed()->Close();
  filter::omit::leveldb::Install(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tw::corehub
