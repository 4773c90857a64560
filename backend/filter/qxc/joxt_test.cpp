/*
 * Runs the pattern condition with its three class functions, from JSON parameters to verdicts. The
 * cases cover class matching per position, compounds, the text forms, refusals and filtering over
 * records. A title list has to go with its function, since the parameters choose classes by index
 * into it.
 */
#include "backend/filter/qxc/joxt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::qxc {
namespace {

using testing::KeptByGroup;
using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

// Index 0 is the unconstrained choice and the rest follow the class numbers: "0路" at index 1 is
// the class for remainder 0. Reordering a list would change the text but not the matching.
const std::vector<std::string> kRoutes = {"全部", "0路", "1路", "2路"};
const std::vector<std::string> kOddEven = {"全部", "奇数", "偶数"};
const std::vector<std::string> kBigSmall = {"全部", "大号", "小号"};

std::string Cond(const std::string& p) { return R"({"m":"xt","i":{"t":"x"},"p":)" + p + "}"; }

TEST(FilterXt, ClassesPerPosition) {
  struct Case {
    XtFunc f;
    const std::vector<std::string>* titles;
    int len;
    std::string p;
    Bytes b;
    bool pass;
  };
  // For [1,2,3], the numbers 3, 4 and 8 leave remainders 0, 1 and 2 and match at every position,
  // while a leading 1 is class 2 and misses. All zeros constrain nothing, so everything passes, or
  // nothing with "d". At the seventh position 7 is big and 6 is small. The last case uses length
  // 0, which lifts the length check and allows eight positions.
  const std::vector<Case> cases = {
      {FCount012LXt, &kRoutes, 3, R"({"v":[1,2,3]})", {0, 4, 8}, true},
      {FCount012LXt, &kRoutes, 3, R"({"v":[1,2,3]})", {3, 4, 8}, true},
      {FCount012LXt, &kRoutes, 3, R"({"v":[1,2,3]})", {1, 4, 8}, false},
      {FCount012LXt, &kRoutes, 3, R"({"v":[1,2,3],"d":true})", {1, 4, 8}, true},
      {FCount012LXt, &kRoutes, 3, R"({"v":[0,0,0]})", {1, 4, 8}, true},
      {FCount012LXt, &kRoutes, 3, R"({"v":[0,0,0],"d":true})", {1, 4, 8}, false},
      {FCountJoXt, &kOddEven, 3, R"({"v":[2,1,0]})", {0, 3, 5}, true},  // 0 is even
      {FCountJoXt, &kOddEven, 3, R"({"v":[2,1,0]})", {1, 3, 5}, false},
      {FCountJoXt, &kOddEven, 3, R"({"v":[1,1,1]})", {9, 7, 2}, false},
      {FCountDxXt, &kBigSmall, 7, R"({"v":[1,0,0,0,0,0,1]})", {5, 0, 0, 0, 0, 0, 7}, true},
      {FCountDxXt, &kBigSmall, 7, R"({"v":[1,0,0,0,0,0,1]})", {5, 0, 0, 0, 0, 0, 6}, false},
      {FCountDxXt, &kBigSmall, 7, R"({"v":[2,0,0,0,0,0,2]})", {4, 0, 0, 0, 0, 0, 6}, true},
      {FCountDxXt, &kBigSmall, 7, R"({"v":[1,0,0,0,0,0,0]})", {4, 0, 0, 0, 0, 0, 6}, false},
      {FCountDxXt, &kBigSmall, 0, R"({"v":[0,0,0,0,0,0,0,2]})", {0, 0, 0, 0, 0, 0, 0, 9}, true},  // nothing big at the eighth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p + " " + ::testing::PrintToString(c.b));
    Prepared m(FilterXtNew(c.f, *c.titles, c.len)());
    ASSERT_FALSE(m.Prepare(Cond(c.p)));
    EXPECT_EQ(m.Pass(c.b), c.pass);
  }
}

TEST(FilterXt, CompoundsTextFormAndDebug) {
  Prepared keep(FilterXtNew(FCount012LXt, kRoutes, 3)());
  ASSERT_FALSE(keep.Prepare(Cond(R"({"v":[0,1,2]})")));
  EXPECT_EQ(static_cast<FilterXt&>(keep.module()).Limit().String(), "保留|全部,0路,1路");
  // These functions have no compound check of their own, so the bytes do not matter: compounds
  // pass here and fail below, where "d" is set.
  EXPECT_TRUE(keep.PassFs({1, 0, 1, 0, 1, 0}));
  // The numbers are of classes 1, 2 and 3 against the choice 0, 1, 2. The first position is free,
  // but the second and third both miss, so the verdict is false.
  const auto [text, passed] = keep.Debug({0, 4, 8});
  EXPECT_EQ(text, R"({"m":"xt","i":{"t":"x"},"v":"0路,1路,2路","f":"保留|全部,0路,1路"})");
  EXPECT_FALSE(passed);  // 0 is not of route 1
  Prepared remove(FilterXtNew(FCount012LXt, kRoutes, 3)());
  ASSERT_FALSE(remove.Prepare(Cond(R"({"v":[0,1,2],"d":true})")));
  EXPECT_FALSE(remove.PassFs({1, 0, 1, 0, 1, 0}));
  // The same two misses give a pass here, because Debug returns the result of Execute with "d"
  // applied.
  EXPECT_TRUE(remove.Debug({0, 4, 8}).second);
  EXPECT_EQ(static_cast<FilterXt&>(remove.module()).Limit().String(), "滤除|全部,0路,1路");
}

TEST(FilterXt, RefusesClassesWithoutTitleAndListsOfAnotherLength) {
  // Lists of two, four and no classes fail the length check for three positions. In the next two
  // the length fits, but 4 is one past the last title and -1 lies below the first. The quoted "1"
  // fails while being read, so the reader's message comes through unchanged.
  const struct {
    std::string p;
    std::string message;
  } cases[] = {
      {R"({"v":[0,1]})", "无效参数设置"},
      {R"({"v":[0,1,2,3]})", "无效参数设置"},
      {R"({})", "无效参数设置"},
      {R"({"v":[0,1,4]})", "无效参数设置"},
      {R"({"v":[0,-1,2]})", "无效参数设置"},
      {R"({"v":[0,"1",2]})", "value at index 1 doesn't contain number; it contains string"},
  };
  for (const auto& c : cases) {
    Prepared m(FilterXtNew(FCount012LXt, kRoutes, 3)());
    const auto err = m.Prepare(Cond(c.p));
    // An error tests true, so this stops the test when a refusal is missing, before its message is
    // compared.
    ASSERT_TRUE(err) << c.p;
    EXPECT_EQ(err.message(), c.message) << c.p;
  }
}

TEST(FilterXt, FiltersInsideAGroup) {
  // The remainders are 0,1,2 for the first and third records, 1,1,2 for the second and 0,0,0 for
  // the last. The choice [1,2,3] therefore keeps the first and third, and "d" the other two.
  const std::vector<Bytes> records = {{0, 4, 8}, {1, 4, 8}, {3, 7, 2}, {9, 9, 9}};
  EXPECT_EQ(KeptByGroup(FilterXtNew(FCount012LXt, kRoutes, 3), R"({"v":[1,2,3]})", records),
            (std::vector<Bytes>{{0, 4, 8}, {3, 7, 2}}));
  EXPECT_EQ(KeptByGroup(FilterXtNew(FCount012LXt, kRoutes, 3), R"({"v":[1,2,3],"d":true})", records),
            (std::vector<Bytes>{{1, 4, 8}, {9, 9, 9}}));
  tw::Error err;
  // Class 9 has no title, so preparation is refused: no record is kept and the reason arrives
  // through the error argument.
  EXPECT_TRUE(KeptByGroup(FilterXtNew(FCount012LXt, kRoutes, 3), R"({"v":[1,2,9]})", records, &err).empty());
  EXPECT_EQ(err.message(), "无效参数设置");
}

}  // namespace
}  // namespace tw::filter::qxc
