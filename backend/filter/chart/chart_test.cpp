/*
 * Exercises the catalogue store through NewChart: default and registered catalogues, help
 * precedence, concurrent and failed builds, and duplicate keys. The store lives as long as the
 * process and refuses a second set for a game, so the tests that register their own sets each use
 * separate game numbers. Such a test registers a codec, then the chart set, and only then asks for
 * the catalogue. The duplicate cases run the build in a child process and match what it logs
 * before exiting.
 */
#include "backend/filter/chart/chart.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <atomic>
#include <cstdio>
#include <thread>

#include "backend/filter/chart/toy_testing.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/testing/test_codec.h"
#include "backend/log/log.h"

namespace tw::filter::chart {
namespace {

namespace bj = boost::json;

// Game numbers of this test's own chart sets, each with the toy codec.
constexpr lot::ID kNullHelp = 1001, kConcurrent = 1002, kRetry = 1003, kDupLine = 1004, kDupRow = 1005,
                  kDupHeader = 1006, kDupOmit = 1007, kNoCodec = 1008;

// Build asks for the game's codec before it runs the chart set, so without this the set would
// never be called.
void UseToyCodec(lot::ID id) { utils::RegisterCodeDriver(id, std::make_shared<utils::testing::TestDriver>()); }

// A one-cell row that stands in wherever only the registration matters.
FtRow Empty(Numbers, const Params&) { return FtRow(1); }

help::ChartItem Header() {
  help::ChartItem h;
  h.Title = "t";
  return h;
}

// Death tests match the child's stderr, so the log has to be sent there.
class StderrWriter : public log::Writer {
 public:
  tw::Error Write(std::string_view data) override {
    std::fwrite(data.data(), 1, data.size(), stderr);
    return {};
  }
};

TEST(Catalogue, DefaultCatalogue) {
  for (lot::ID id : {0, 19}) {
    auto u = NewChart(id);
    ASSERT_TRUE(u) << u.error().message();
    const Utils& c = **u;
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.ChartSet.size(), 10u);
    // The default catalogue has menus but no registered functions, which is why GetItem is empty
    // while ChartSet has ten groups.
    EXPECT_TRUE(c.F.empty() && c.ChartF.empty() && c.OmitF.empty() && c.OmitLineF.empty());
    EXPECT_TRUE(c.GetItem(3).empty() && c.GetItem(0).empty());
    EXPECT_EQ(c.Code, nullptr);
    EXPECT_EQ(c.Len, 0);
    EXPECT_EQ(c.ChartSet.front().ToJSON(),
              bj::parse(R"({"n":"第一位","l":[{"k":"dw1","h":{"n":"第一位","m":"","t":"定位"},"w":0}],"t":0})"));
    const char* names[] = {"第一位", "第二位", "第三位", "第四位", "第五位", "第一位", "第二位", "第三位", "第五位", "第六位"};
    const char* keys[] = {"dw1", "dw2", "dw3", "dw4", "dw5", "dw1", "dw2", "dw3", "dw5", "dw6"};
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(c.ChartSet[i].Name, names[i]);
      // The first five groups are lines and the last five bars; the bar half has no fourth
      // position but adds a sixth.
      EXPECT_EQ(c.ChartSet[i].Type, i < 5 ? 0 : 1);
      EXPECT_EQ(c.ChartSet[i].List.at(0).Key, keys[i]);
    }
  }
  // Catalogues are compared by address: two games never share one, and a repeated request returns
  // the same object.
  EXPECT_NE(*NewChart(0), *NewChart(19));
  EXPECT_EQ(*NewChart(0), *NewChart(0));
}

TEST(Catalogue, ToySetKeysHelpsAndSizes) {
  utils::testing::RegisterTestCodec();
  testing::RegisterToyChartSet();
  auto u = NewChart(utils::testing::kTestGame);
  ASSERT_TRUE(u) << u.error().message();
  const Utils& c = **u;
  ASSERT_NE(c.Code, nullptr);
  EXPECT_EQ(c.Len, 4);
  std::vector<std::string> keys;
  for (const auto& it : c.GetItem(3)) keys.push_back(it.Key);
  EXPECT_EQ(keys, (std::vector<std::string>{"hm", "jo", "lm", "spj"}));
  // The menu's help replaces the registration's.
  EXPECT_EQ(c.GetItem(3).front().Help, (help::Description{"hm", "", "走势"}));
  // A line key without help anywhere gets the default help.
  auto lines = c.GetItem(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ToJSON(), bj::parse(R"({"k":"hz","h":{"n":"测试","m":"","t":""},"w":0})"));
  // Type 6 has no list of its own in GetItem and falls through to the line keys, hence the single
  // item.
  EXPECT_EQ(c.GetItem(6).size(), 1u);
  EXPECT_TRUE(c.GetItem(4).empty() && c.GetItem(5).empty());
}

// Both rows are registered with a help, but the menu names only "a", with a null help. So "a"
// falls back to the default help in GetItem, while "b" keeps its registered one.
TEST(Catalogue, NullMenuHelpWins) {
  UseToyCodec(kNullHelp);
  RegisterChartSet({kNullHelp}, [](Utils& u) {
    u.AddChartFunc("a", Empty, Header(), help::Description{"a", "m", "t"});
    u.AddChartFunc("b", Empty, Header(), help::Description{"b", "m", "t"});
    u.ChartSet.push_back(Group{"g", {Item{"a", std::nullopt, R"({"x":1})", 2}}, 3});
    return tw::Error();
  });
  auto u = NewChart(kNullHelp);
  ASSERT_TRUE(u);
  auto items = (*u)->GetItem(3);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Help, (help::Description{"测试", "", ""}));
  EXPECT_EQ(items[1].Help, (help::Description{"b", "m", "t"}));
  // The menu itself still shows the null help, and the config text appears as parsed JSON rather
  // than as a string.
  EXPECT_EQ((*u)->ChartSet[0].ToJSON(), bj::parse(R"({"n":"g","l":[{"k":"a","h":null,"c":{"x":1},"w":2}],"t":3})"));
}

TEST(Catalogue, ConcurrentFirstRequestsBuildOnce) {
  UseToyCodec(kConcurrent);
  // Static storage lets the captureless lambda count its calls.
  static std::atomic<int> builds{0};
  RegisterChartSet({kConcurrent}, [](Utils& u) {
    ++builds;
    // Keeps the first build running long enough for other threads to arrive and wait on the slot's
    // lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    u.AddFuncNew("x", Wrap(Dw1));
    return tw::Error();
  });
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element without a lock and nothing is
  // reallocated.
  std::vector<const Utils*> got(8, nullptr);
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&got, i] {
      auto u = NewChart(kConcurrent);
      if (u) got[i] = *u;
    });
  }
  // All writes to got are finished once the threads are joined, so the reads below need no lock.
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (const Utils* u : got) EXPECT_EQ(u, got[0]);
  // Without this check, eight failed requests would pass the comparison above as eight equal
  // nulls.
  EXPECT_NE(got[0], nullptr);
}

TEST(Catalogue, FailedBuildIsRetried) {
  UseToyCodec(kRetry);
  static std::atomic<int> calls{0};
  RegisterChartSet({kRetry}, [](Utils& u) {
    // Only the first call fails, so the second NewChart succeeds only if the failure was not
    // cached.
    if (++calls == 1) return tw::Error("store closed");
    u.AddFuncNew("x", Wrap(Dw1));
    return tw::Error();
  });
  auto first = NewChart(kRetry);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), "store closed");
  auto second = NewChart(kRetry);
  ASSERT_TRUE(second);
  // A single key shows that the retry began with a fresh catalogue.
  EXPECT_EQ((*second)->itemList, std::vector<std::string>{"x"});

  // A set whose game has no codec cannot be built either.
  RegisterChartSet({kNoCodec}, [](Utils&) { return tw::Error(); });
  auto none = NewChart(kNoCodec);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "暂时不支持的号码格式");
}

TEST(Catalogue, OmissionLineWithoutStoreFailsTheBuild) {
  // No omission store is installed in this process.
  Utils u;
  u.id = 2;
  auto f = u.NewOmitFunc("x");
  EXPECT_FALSE(f);
}

// Registers a set that makes the duplicate, then expects the build to exit with code 1. The set
// captures add by value because the store keeps it after this function returns. The message is
// matched as a regular expression against stderr; the quotes in it pin down the whole logged text,
// key included.
void ExpectFatal(lot::ID id, const std::function<void(Utils&)>& add, const std::string& message) {
  UseToyCodec(id);
  RegisterChartSet({id}, [add](Utils& u) {
    add(u);
    return tw::Error();
  });
  EXPECT_EXIT(
      {
        log::SetOutput(std::make_shared<StderrWriter>());
        (void)NewChart(id);
      },
      ::testing::ExitedWithCode(1), message);
}

TEST(CatalogueDeathTest, DuplicateKeysEndTheProcess) {
  // In this style the child re-executes the test binary instead of continuing from a fork, so it
  // registers codec and set again before it reaches the build.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ExpectFatal(kDupLine, [](Utils& u) {
    u.AddFuncNew("hz", Wrap(Dw1));
    u.AddFuncNew("hz", Wrap(Dw1));
  }, "\"hz函数重复定义\"");
  ExpectFatal(kDupRow, [](Utils& u) {
    u.AddFuncNew("hz", Wrap(Dw1));  // another registry: no clash
    u.AddChartFunc("hz", Empty);
    u.AddChartFunc("hz", Empty);
  }, "\"hz  函数重复定义\"");
  ExpectFatal(kDupHeader, [](Utils& u) {
    // Writing the header directly leaves ChartF without the key, so the first check in
    // AddChartFunc passes and the header check is the one that fires.
    u.ChartItemConfig["k"] = Header();
    u.AddChartFunc("k", Empty, Header());
  }, "\"k  函数重复定义\"");
  ExpectFatal(kDupOmit, [](Utils& u) {
    // The key alone decides a clash, so null models are enough here.
    u.AddOmitFunc("o", nullptr, std::nullopt);
    u.AddOmitFunc("o", nullptr, std::nullopt);
  }, "\"o  函数重复定义\"");
}

}  // namespace
}  // namespace tw::filter::chart
