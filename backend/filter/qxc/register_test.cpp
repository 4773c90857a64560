/*
 * Checks the game 10 table after registration, then the functions and request reader behind it.
 * The fixture registers the codec and the table once, because every test reads the same
 * process-wide registry. Table tests look rows up by game and key and compare weights, object
 * identity and help JSON; behaviour tests create a fresh module from a row's New, prepare it with
 * a request and pass single combinations through it. The plain TEST cases call the functions
 * directly, and the one that parses numbers registers the codec itself, so it also runs alone.
 */
#include "backend/filter/qxc/register.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "backend/filter/qxc/filter.h"
#include "backend/filter/qxc/func.h"
#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::qxc {
namespace {

namespace json = boost::json;

// The registry is process-wide: the table is registered once for the program.
class SevenPositionTable : public ::testing::Test {
 protected:
  // GoogleTest runs suite setup again for each round of a repeated run, while the registry lives
  // as long as the process; the static flag keeps Register to one call. The codec goes first, in
  // the order Register asks for.
  static void SetUpTestSuite() {
    static bool done = false;
    if (!done) {
      utils::qxc::RegisterCodec();
      Register();
      done = true;
    }
  }
};

// Rows are looked up by key, so the table's order shows through the weights. ModulesHelp adds the
// count, which catches a row that has no entry in these lists.
TEST_F(SevenPositionTable, RowsInOrderWithTheirWeights) {
  const std::vector<std::string> keys = {"jh",  "dh",  "zh",      "hz",  "jhhz", "ohhz", "zhhz",     "hz.g", "zd",
                                         "zx",  "jhjj", "hzw",    "dd",  "wjh",  "ch",   "hm012lu",  "dzx",  "s.dw",
                                         "s.qj", "xt.012lu", "joxt", "jobl", "dxbl", "dxxt", "kjgl", "zygs"};
  // s.dw and s.qj take the 17 and 18 rows before them.
  const std::vector<std::int64_t> weights = {1, 1, 1, 2, 2, 2, 2, 2, 3, 4, 5, 2, 1, 2, 1, 9, 9, 17, 18, 9, 10, 11, 12, 13, 100, 101};
  // Both lists are read by the same index below; unequal lengths must stop the test before that
  // loop.
  ASSERT_EQ(keys.size(), weights.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto m = utils::GetModule(lot::kQxc, keys[i]);
    ASSERT_TRUE(m) << keys[i];
    EXPECT_EQ((*m)->Weight, weights[i]) << keys[i];
    EXPECT_FALSE((*m)->Group) << keys[i];
  }
  // The listing holds as many entries as there are keys here, 26, although "sort.hot" can be
  // looked up for the same game as a 27th module.
  auto list = json::parse(*utils::ModulesHelp(lot::kQxc));
  EXPECT_EQ(list.at("i").as_array().size(), keys.size());
  auto hot = utils::GetModule(lot::kQxc, "sort.hot");
  ASSERT_TRUE(hot);
  EXPECT_EQ((*hot)->Weight, 101);
  EXPECT_TRUE((*hot)->Group);
  // The "w" inside the help record is a different number from Weight: here 0 against 101, and for
  // "jh" 2 against 1.
  EXPECT_EQ((*hot)->Info, R"({"h":{"n":"排序 - 冷热","m":"～","t":"～"},"w":0,"k":"sort.hot"})");
  EXPECT_FALSE(utils::GetModule(lot::kP5, "sort.hot"));
  EXPECT_TRUE(utils::GetFilter(lot::kQxc));
}

// Compares object addresses and not contents: a separate but equal registration per game would
// fail. A change to one of these rows therefore reaches every game that shares it.
TEST_F(SevenPositionTable, SharedRowsAreOneRegistration) {
  auto qxc = utils::GetModule(lot::kQxc, "hz.g");
  ASSERT_TRUE(qxc);
  for (lot::ID game : {lot::kP5, lot::kDlt, lot::kSsq, lot::kKl8, lot::kQlc, lot::k15x5}) {
    auto m = utils::GetModule(game, "hz.g");
    ASSERT_TRUE(m) << game;
    EXPECT_EQ(m->get(), qxc->get()) << game;
  }
  EXPECT_FALSE(utils::GetModule(lot::kP3, "hz.g"));
  for (const char* key : {"zd", "zx", "jhjj", "hzw"}) {
    auto own = utils::GetModule(lot::kQxc, key);
    ASSERT_TRUE(own) << key;
    for (lot::ID game : {lot::kP5, lot::kP3, lot::k3d}) {
      auto m = utils::GetModule(game, key);
      ASSERT_TRUE(m) << key << " " << game;
      EXPECT_EQ(m->get(), own->get()) << key << " " << game;
    }
    // Game 2 is offered "hz.g" but none of the digit rows, so the two game lists must not be
    // merged.
    EXPECT_FALSE(utils::GetModule(lot::kSsq, key)) << key;
  }
  EXPECT_FALSE(utils::GetModule(lot::kP5, "jh"));
  EXPECT_FALSE(utils::GetFilter(lot::kP5));
}

// Whole records are compared as text, so member order and spacing count as much as values. The
// upper limit 68 of "hz" equals 6 * 9 + 14, the sum of the seven upper limits that "s.dw" lists.
TEST_F(SevenPositionTable, HelpRecordsOfTheEditors) {
  struct Case {
    const char* key;
    const char* help;
  } cases[] = {
      {"jh", R"({"h":{"n":"奇号个数","m":"","t":"基础"},"w":2,"c":{"r":{"n":0,"x":7}},"k":"jh"})"},
      {"hz", R"({"h":{"n":"和值","m":"","t":"和值"},"w":2,"c":{"r":{"n":0,"x":68}},"k":"hz"})"},
      {"hz.g", R"({"h":{"n":"和值 - 选位置","m":"","t":"和值"},"w":1,"k":"hz.g"})"},
      {"zd", R"({"h":{"n":"最大号码","m":"","t":"基础"},"w":2,"c":{"r":{"n":0,"x":14},"i":{"n":0,"x":14}},"k":"zd"})"},
      {"jhjj", R"({"h":{"n":"跨度","m":"","t":"形态"},"w":2,"c":{"r":{"n":0,"x":9},"i":{"n":0,"x":9}},"k":"jhjj"})"},
      {"wjh", R"({"h":{"n":"位积和","m":"","t":"基础"},"w":0,"c":{"r":{"n":0,"x":287}},"k":"wjh"})"},
      {"dzx", R"({"h":{"n":"大中小","m":"","t":"基础"},"w":4,"c":{"v":[{"n":0,"x":7},{"n":0,"x":7},{"n":0,"x":7}],)"
              R"("t":["大号个数","中号个数","小号个数"]},"k":"dzx"})"},
      {"s.dw", R"({"h":{"n":"号码匹配 - 定位","m":"","t":"基础"},"w":3,"c":{"v":[{"n":0,"x":9},{"n":0,"x":9},)"
               R"({"n":0,"x":9},{"n":0,"x":9},{"n":0,"x":9},{"n":0,"x":9},{"n":0,"x":14}],)"
               R"("t":["第1位","第2位","第3位","第4位","第5位","第6位","第7位"]},"k":"s.dw"})"},
      {"joxt", R"({"h":{"n":"奇偶形态","m":"","t":"基础"},"w":1,"c":{"v":["全部","奇数","偶数"],)"
               R"("t":["第1位","第2位","第3位","第4位","第5位","第6位","第7位"]},"k":"joxt"})"},
      {"kjgl", R"({"h":{"n":"开奖过滤","m":"","t":"高级"},"w":1,"c":{"h":"与历史任意一期开奖号码命中个数",)"
               R"("r":{"r":{"n":0,"x":6},"i":{"n":0,"x":6}},"b":{"r":{"n":0,"x":1},"i":{"n":0,"x":1}}},"k":"kjgl"})"},
      {"jobl", R"({"h":{"n":"奇偶比例","m":"","t":"基础"},"w":1,"c":{"n":7},"k":"jobl"})"},
      {"zygs", R"({"h":{"n":"自由公式","m":"","t":"高级"},"w":1,"c":{"h":"","r":{"n":0,"x":7},"i":{"n":0,"x":7}},"k":"zygs"})"},
  };
  for (const auto& c : cases) {
    auto m = utils::GetModule(lot::kQxc, c.key);
    ASSERT_TRUE(m) << c.key;
    EXPECT_EQ((*m)->Info, c.help) << c.key;
  }
  // This record is checked in samples after parsing. The titles in "t" run parallel to the choices
  // in "z": index 3 belongs to 8 zones and index 4 to 10.
  auto qj = json::parse((*utils::GetModule(lot::kQxc, "s.qj"))->Info).at("c");
  EXPECT_EQ(json::serialize(qj.at("z")),
            R"([{"t":"3分区","i":3},{"t":"4分区","i":4},{"t":"5分区","i":5},{"t":"8分区","i":8},{"t":"10分区","i":10}])");
  const auto& titles = qj.at("t").as_array();
  ASSERT_EQ(titles.size(), 5u);
  // A million six-digit values over 3 zones give a width of 333333; the last zone takes the one
  // left over, so it ends at 999999 and not at 999998.
  EXPECT_EQ(json::serialize(titles[0]), R"(["000000+0 ~ 333332+14","333333+0 ~ 666665+14","666666+0 ~ 999999+14"])");
  EXPECT_EQ(titles[3].as_array().size(), 8u);
  EXPECT_EQ(titles[3].as_array()[0].as_string(), "000000+0 ~ 124999+14");
  EXPECT_EQ(titles[3].as_array()[7].as_string(), "875000+0 ~ 999999+14");
  EXPECT_EQ(titles[4].as_array()[0].as_string(), "000000+0 ~ 099999+14");
  EXPECT_EQ(titles[4].as_array()[9].as_string(), "900000+0 ~ 999999+14");
}

// Positions count from 0. A number is big from 5 on in the first six positions and from 7 on in
// the seventh (index 6); a position past the last is not big.
TEST(SevenPositionFunctions, BigNumbersCountsAndZones) {
  EXPECT_FALSE(IsBig(6, 6));
  EXPECT_TRUE(IsBig(6, 7));
  EXPECT_TRUE(IsBig(5, 5));
  EXPECT_FALSE(IsBig(4, 4));
  EXPECT_FALSE(IsBig(7, 9));
  const std::vector<std::uint8_t> fives{5, 5, 5, 5, 5, 5, 6};
  // Six fives are big, but the 6 in the seventh position is below 7, so the count stays at 6.
  EXPECT_EQ(CountBig(fives), 6);
  const std::vector<std::uint8_t> d{0, 1, 1, 9, 9, 9, 10};
  // The closing 10 is one number and not two digits: it adds neither to the zeros nor to the ones.
  EXPECT_EQ(Num0(d), 1);
  EXPECT_EQ(Num1(d), 2);
  EXPECT_EQ(Num9(d), 3);
  EXPECT_EQ(Num5(d), 0);

  const FFilterZoneQxc zone;
  const std::vector<std::uint8_t> threes{3, 3, 3, 3, 3, 3, 14}, nines{9, 9, 9, 9, 9, 9, 0};
  // The first six digits read as 333333; divided by the width 333333 they give zone 1, counted
  // from 0. The 14 in the seventh position does not move the result.
  EXPECT_EQ(zone.Ds(threes, 3), 1);
  EXPECT_EQ(zone.Ds(nines, 10), 9);
  EXPECT_EQ(zone.Ds(nines, 3), 3);  // clamped to the last zone by the condition
  EXPECT_EQ(zone.Fs(utils::ByteBuffer{}, 3), 0);
  EXPECT_FALSE(zone.ValidIndex(0));
  // With one zone more than the million six-digit values, the whole-number width would be 0.
  EXPECT_FALSE(zone.ValidIndex(1000001));
  EXPECT_TRUE(zone.ValidIndex(10));
}

// A zone count of 0 has no width to divide by, so the request must fail in Prepare, before a
// combination is tested. An error converts to true, hence ASSERT_TRUE for the refusal.
TEST_F(SevenPositionTable, ZoneCountBelowOneIsRefused) {
  testing::Prepared m((*utils::GetModule(lot::kQxc, "s.qj"))->New());
  auto err = m.Prepare(R"({"m":"s.qj","p":{"z":{"t":"0分区","i":0},"v":[0],"t":["a"]}})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "无效参数设置");
}

// The span is the largest number less the smallest: 9 - 1 = 8 passes, while 10 and 14 lie outside
// the chosen 0 to 9.
TEST_F(SevenPositionTable, SpansAboveNineAreNotChosen) {
  testing::Prepared m((*utils::GetModule(lot::kQxc, "jhjj"))->New());
  ASSERT_FALSE(m.Prepare(R"({"m":"jhjj","p":{"v":{"n":0,"x":9}}})"));
  EXPECT_TRUE(m.Pass({1, 2, 3, 4, 5, 6, 9}));
  EXPECT_FALSE(m.Pass({0, 2, 3, 4, 5, 6, 10}));
  EXPECT_FALSE(m.Pass({0, 2, 3, 4, 5, 6, 14}));
  testing::Prepared removed((*utils::GetModule(lot::kQxc, "jhjj"))->New());
  ASSERT_FALSE(removed.Prepare(R"({"m":"jhjj","p":{"v":[3],"d":true}})"));
  // With "d" set the chosen spans are removed instead of kept. The span 14 is not the chosen 3, so
  // the combination stays.
  EXPECT_TRUE(removed.Pass({0, 2, 3, 4, 5, 6, 14}));
}

// Text is handed on unchanged. Lists become one text: numbers of a position joined, blanks between
// positions, "+" before the seventh and blanks between its numbers, since 10 and 11 have two
// digits. An eighth list is ignored; fewer than seven are refused.
TEST(SevenPositionEntry, CodeValueOfTheRequest) {
  struct Case {
    const char* co;
    const char* text;  // or the message
    bool ok;
  } cases[] = {
      {R"("1234567")", "1234567", true},
      {R"([[1,2],[3],[4],[5],[6],[7],[0,14]])", "12 3 4 5 6 7+0 14", true},
      {R"([[0],[1],[2],[3],[4],[5],[10,11],[9]])", "0 1 2 3 4 5+10 11", true},
      {"null", "无效号码参数", false},
      {R"([[1],[2],[3],[4],[5],[6]])", "无效号码参数", false},
      {"7", "value doesn't contain array; it contains number", false},
      {R"([[1],[2],[3],[4],[5],6,[7]])", "value doesn't contain array; it contains number", false},
      {R"([[1],[2],[3],[4],[5],[6],["7"]])", "value at index 0 doesn't contain number; it contains string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.co);
    const json::value v = json::parse(c.co);
    auto r = GetJsonCode(&v);
    ASSERT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.ok() ? *r : r.error().message(), c.text);
  }
  EXPECT_EQ(GetJsonCode(nullptr).error().message(), "无效号码参数");

  // This case does not use the fixture, so the codec may be registered here for the first time or
  // once more.
  utils::qxc::RegisterCodec();
  Filter f;
  const json::value params = json::parse(R"({"co":[[0],[1],[2],[3],[4],[5],[10,11]]})");
  auto two = f.NewFile(&params);
  ASSERT_TRUE(two.ok()) << two.error().message();
  ASSERT_EQ(two->List.size(), 1u);
  // One entry stands for several combinations: six single numbers times the two of the seventh
  // position make 2.
  EXPECT_EQ(utils::qxc::New()->Count(two->List.At(0)), 2);
  // Text passes GetJsonCode unread, so this refusal arises later in NewFile and quotes the text as
  // it came.
  const json::value bad = json::parse(R"({"co":"123456 78"})");
  auto refused = f.NewFile(&bad);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "无效七星彩号码: 123456 78");
}

}  // namespace
}  // namespace tw::filter::qxc
