/*
 * Checks the number-type condition by running it over the codes 000 to 999 and counting what
 * passes, then by reading its debug text and its refusals. Conditions are built as JSON text and
 * go through Prepare before a code is tested.
 */
#include "backend/filter/p3/hmlx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/p3/p3_testing.h"
#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::p3 {
namespace {

using qxc::testing::Prepared;
using testing::Of;

// The lists v and titles are pasted in as raw JSON, which lets a test send malformed members. The
// default title list names only type 0.
std::string Cond(int family, const std::string& v, bool remove = false, const std::string& titles = R"(["x"])") {
  return R"({"m":"hmlx","p":{"z":{"i":)" + std::to_string(family) + R"(,"t":"F"},"v":)" + v + R"(,"t":)" + titles +
         (remove ? R"(,"d":true)" : "") + "}}";
}

int Kept(Prepared& m) {
  int n = 0;
  for (int v = 0; v < 1000; ++v) n += m.Pass(Of(v));
  return n;
}

TEST(FilterCodeLx, KeepsAndRemovesTypes) {
  struct Case {
    std::string cond;
    int kept;
  };
  // The 520 for "不连" fits 9 and 0 being neighbours: 10 triples, 35 digit pairs with 6 codes each
  // and 50 sets of three with 6 each. The 240 is 120 rising plus 120 falling codes. An empty
  // choice matches nothing, so it keeps 0 codes, or all 1000 under removal.
  const std::vector<Case> cases = {
      {Cond(0, "[3]"), 10},         {Cond(0, "[3]", true), 990}, {Cond(1, "[6]"), 520},
      {Cond(3, "[0,1]"), 210},      {Cond(2, "[0,1]"), 240},     {Cond(0, "[]"), 0},
      {Cond(0, "[]", true), 1000},
  };
  for (const auto& c : cases) {
    Prepared m(FilterCodeLxNew()());
    ASSERT_FALSE(m.Prepare(c.cond)) << c.cond;
    EXPECT_EQ(Kept(m), c.kept) << c.cond;
  }
  Prepared g(FilterCodeLxNew()());
  ASSERT_FALSE(g.Prepare(Cond(3, "[0,1]")));
  // The group types hold only for the ascending spelling of a group, which gives 90 + 120 = 210
  // above.
  EXPECT_TRUE(g.Pass(Of(112)));
  EXPECT_TRUE(g.Pass(Of(123)));
  EXPECT_FALSE(g.Pass(Of(121)));
  EXPECT_FALSE(g.Pass(Of(321)));
}

TEST(FilterCodeLx, DebugNamesTheFirstMatchingType) {
  Prepared m(FilterCodeLxNew()());
  ASSERT_FALSE(m.Prepare(Cond(2, "[1]", true, R"(["升组合","降组合"])")));
  const auto [text, pass] = m.Debug(Of(123));
  EXPECT_TRUE(pass);  // not falling, and removal is on
  EXPECT_NE(text.find(R"("f":"滤除|F|降组合")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("v":"升组合")"), std::string::npos) << text;
  Prepared b(FilterCodeLxNew()());
  ASSERT_FALSE(b.Prepare(Cond(0, "[4]", false, "[]")));  // titles from the built-in table
  const auto [bt, bp] = b.Debug(Of(123));
  EXPECT_TRUE(bp);
  EXPECT_NE(bt.find(R"("f":"保留|F|ABC","v":"ABC")"), std::string::npos) << bt;
}

TEST(FilterCodeLx, Refusals) {
  const std::vector<std::string> invalid = {
      R"({"m":"hmlx","p":{"v":[0],"t":[]}})",
      R"({"m":"hmlx","p":{"z":{"i":0},"v":"0","t":[]}})",
      R"({"m":"hmlx","p":{"z":{"i":0},"v":[0]}})",
      Cond(4, "[0]"),
      Cond(-1, "[0]"),
      Cond(3, "[2]"),
      Cond(1, "[7]"),
  };
  for (const auto& c : invalid) {
    Prepared m(FilterCodeLxNew()());
    const tw::Error err = m.Prepare(c);
    ASSERT_TRUE(err) << c;
    EXPECT_EQ(err.message(), "无效参数设置") << c;
  }
  Prepared m(FilterCodeLxNew()());
  // A string inside "v" fails in the list reader, before the index checks, and so carries another
  // message.
  const tw::Error err = m.Prepare(Cond(0, R"(["a"])"));
  ASSERT_TRUE(err);
  EXPECT_NE(err.message(), "无效参数设置");
}

}  // namespace
}  // namespace tw::filter::p3
