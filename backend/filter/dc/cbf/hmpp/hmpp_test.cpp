/*
 * Runs the option match filter from JSON condition to verdict. The cases build a filter with given
 * table sizes, prepare it with a condition, and then compare its verdict, text form, debug object
 * or error message with fixed values. Preparing has to succeed before a combination is tested,
 * which is why those steps are assertions that end the test. The last test runs the filter inside
 * a group over several records.
 */
#include "backend/filter/dc/cbf/hmpp/hmpp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::hmpp {
namespace {

using qxc::testing::KeptByGroup;
using qxc::testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

// The parameters are pasted in unquoted, so they must already be valid JSON.
std::string Cond(const std::string& p) { return R"({"m":"hmpp","p":)" + p + "}"; }

TEST(FilterHmPp, CountsThePickedOptions) {
  struct Case {
    int len, valueLen;
    std::string p;
    Bytes b;
    bool pass;
  };
  // The first three rows share one combination with three hits: 3 is accepted, then missing from
  // the accepted counts, then missing again but turned into a pass by "d". The row with 254 and
  // 255 counts only 3 and 7, which makes 2.
  const std::vector<Case> cases = {
      {21, 81, R"({"c":[1,2,3],"v":[3]})", {1, 2, 3, 4, 5}, true},
      {21, 81, R"({"c":[1,2,3],"v":[0,1,2]})", {1, 2, 3, 4, 5}, false},
      {21, 81, R"({"c":[1,2,3],"v":[0,1,2],"d":true})", {1, 2, 3, 4, 5}, true},
      {8, 31, R"({"c":[1,5,15,16,20,29,30],"v":[7]})", {1, 5, 15, 16, 20, 29, 30}, true},
      {8, 31, R"({"c":[1,5,15,16,20,29,30],"v":[6]})", {1, 5, 15, 16, 20, 29, 30}, false},
      {16, 8, R"({"c":[0,1,2,3,4,5,6,7],"v":[2]})", {3, 254, 255, 7, 254}, true},  // unplayed matches skip
      {6, 16, R"({"c":[15],"v":[1]})", {15, 200, 16, 3, 9}, true},                 // values beyond the table skip
      {6, 16, R"({"c":[],"v":[0]})", {1, 2, 3, 4, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p + " " + ::testing::PrintToString(c.b));
    Prepared m(FilterHmPpNew(c.len, c.valueLen)());
    ASSERT_FALSE(m.Prepare(Cond(c.p)));
    EXPECT_EQ(m.Pass(c.b), c.pass);
    // ExecuteFs answers false whatever the condition says, so this holds for passing and failing
    // rows alike.
    EXPECT_FALSE(m.PassFs(c.b));
  }
}

TEST(FilterHmPp, TitlesTextFormAndDebug) {
  Prepared m(FilterHmPpNew(6, 16)());
  ASSERT_FALSE(m.Prepare(
      R"({"m":"hmpp","i":{"x":1},"p":{"d":true,"c":[1,2,3],"t":["01","02","03"],"v":[0,1,2,5]}})"));
  EXPECT_EQ(static_cast<FilterHmPp&>(m.module()).Limit().String(), "滤除|01,02,03|0~2,5");
  const auto [text, passed] = m.Debug({1, 4, 6, 8, 9});
  // Only 1 is a picked option here, so the count is 1, which is accepted. "r" is therefore true,
  // although "d" makes Pass refuse the same combination below.
  EXPECT_EQ(text, R"({"m":"hmpp","i":{"x":1},"f":"滤除|01,02,03|0~2,5","v":1,"r":true})");
  EXPECT_TRUE(passed);
  EXPECT_FALSE(m.Pass({1, 4, 6, 8, 9}));
  // Three hits, and 3 is not among the accepted counts 0, 1, 2 and 5.
  EXPECT_FALSE(m.Debug({1, 2, 3, 8, 9}).second);

  // A list with a wrong member falls back to the option numbers, while a missing title list or one
  // that is no list leaves the title part empty. None of them is an error.
  const struct {
    std::string t;
    std::string text;
  } titles[] = {
      {R"("t":["01",2,"03"],)", "保留|1,2,3|3"},
      {"", "保留||3"},
      {R"("t":"x",)", "保留||3"},
  };
  for (const auto& t : titles) {
    Prepared p(FilterHmPpNew(6, 16)());
    ASSERT_FALSE(p.Prepare(Cond("{" + t.t + R"("c":[1,2,3],"v":[3]})")));
    EXPECT_EQ(static_cast<FilterHmPp&>(p.module()).Limit().String(), t.text);
  }
}

TEST(FilterHmPp, RefusesBeforeAnyCombinationIsTested) {
  const struct {
    std::string condition;
    std::string message;
  } cases[] = {
      {R"({"m":"hmpp"})", "命中范围为空"},
      {Cond(R"({"c":[1]})"), "命中范围为空"},
      {Cond(R"({"v":3,"c":[1]})"), "命中范围为空"},
      {Cond(R"({"v":[1]})"), "命中号码为空"},
      {Cond(R"({"v":[8],"c":[1]})"), "命中范围有误: 8"},
      {Cond(R"({"v":[-1],"c":[1]})"), "命中范围有误: -1"},
      {Cond(R"({"v":[1],"c":[31]})"), "命中号码有误: 31"},
      {Cond(R"({"v":[1],"c":[0,-2]})"), "命中号码有误: -2"},
      {Cond(R"({"v":[true],"c":[1]})"), "value at index 0 doesn't contain number; it contains true"},
      {Cond(R"({"v":[1],"c":["1"]})"), "value at index 0 doesn't contain number; it contains string"},
  };
  for (const auto& c : cases) {
    // Sizes 8 and 31 allow counts 0 to 7 and options 0 to 30, so the 8 and 31 in the cases are the
    // first values refused.
    Prepared m(FilterHmPpNew(8, 31)());
    const auto err = m.Prepare(c.condition);
    ASSERT_TRUE(err) << c.condition;
    EXPECT_EQ(err.message(), c.message) << c.condition;
  }
}

TEST(FilterHmPp, FiltersInsideAGroup) {
  // The records hold 3, 2 and 0 picked options, so accepting 2 and 3 keeps the first two, and "d"
  // keeps just the third.
  const std::vector<Bytes> records = {{1, 2, 3, 4, 5}, {1, 2, 6, 7, 8}, {9, 10, 11, 12, 13}};
  EXPECT_EQ(KeptByGroup(FilterHmPpNew(6, 16), R"({"c":[1,2,3],"v":[2,3]})", records),
            (std::vector<Bytes>{{1, 2, 3, 4, 5}, {1, 2, 6, 7, 8}}));
  EXPECT_EQ(KeptByGroup(FilterHmPpNew(6, 16), R"({"c":[1,2,3],"v":[2,3],"d":true})", records),
            (std::vector<Bytes>{{9, 10, 11, 12, 13}}));
}

}  // namespace
}  // namespace tw::filter::hmpp
