// The start-up registrations of the two-zone games: the order that decides
// the weights, the help records the editors are built from, and the filter
// entries that turn a request's "co" into a set.
#include "backend/corehub/games.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "backend/filter/utils/registry.h"
#include "backend/lot/lot.h"

namespace tw::corehub {
namespace {

namespace u = tw::filter::utils;
namespace json = boost::json;

class GamesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterGames();
    RegisterGames();  // a second call does nothing
  }
  static json::object HelpOf(lot::ID game, const std::string& key) {
    auto m = u::GetModule(game, key);
    EXPECT_TRUE(m) << key;
    return m ? json::parse((*m)->Info).as_object() : json::object{};
  }
};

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
