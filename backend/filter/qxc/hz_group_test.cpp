/*
 * Checks the position sum condition on a real two-zone combination and on short byte lists. Each
 * table case prepares a fresh module, so no flags carry over from one case to the next. The last
 * test also fills GroupParams by hand to reach states that parsing refuses.
 */
#include "backend/filter/qxc/hz_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::qxc {
namespace {

using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

// The number bytes of a two-zone single.
Bytes Ssq(const char* text) {
  // Both zones end up in one run of bytes, so a number after the '+' follows the first six and is
  // position 7.
  auto b = utils::ssq::code().NewDs(text);
  EXPECT_TRUE(b) << b.error().message();
  // EXPECT records a failure but does not stop, so this return keeps the missing value from being
  // dereferenced.
  if (!b) return {};
  auto n = b->Numbers();
  return {n.begin(), n.end()};
}

std::string Condition(const char* p) { return std::string(R"({"m":"hz.g","p":)") + p + "}"; }

TEST(FilterHzGroup, SumsOfChosenPositions) {
  const Bytes draw = Ssq("01 05 09 12 20 33+07");
  ASSERT_EQ(draw.size(), 7u);
  // Positions 1 and 3 hold 1 and 9, which makes 10 in either order of choice. Position 7 holds 7,
  // and all seven numbers add up to 87.
  const struct {
    const char* p;
    Bytes b;
    bool want;
  } cases[] = {
      {R"({"v":[1,3],"r":{"n":10,"x":10}})", draw, true},
      {R"({"v":[3,1],"r":{"n":10,"x":10}})", draw, true},
      {R"({"v":[1,3],"r":{"n":11,"x":20}})", draw, false},
      {R"({"v":[1,3],"r":{"n":10,"x":10},"d":true})", draw, false},
      {R"({"v":[1,3],"r":{"n":11,"x":20},"d":true})", draw, true},
      {R"({"v":[7],"r":{"n":7,"x":7}})", draw, true},
      // Position 8 lies beyond the seven numbers and adds nothing.
      {R"({"v":[1,8],"r":{"n":1,"x":1}})", draw, true},
      {R"({"v":[8],"r":{"n":0,"x":0}})", draw, true},
      {R"({"v":[21],"r":{"n":0,"x":0}})", draw, true},
      {R"({"v":[1,1],"r":{"n":1,"x":1}})", draw, true},  // a position counts once
      {R"({"v":[1,2,3,4,5,6,7],"r":{"n":87,"x":87}})", draw, true},
      // Without "r" only a sum of 0 passes.
      {R"({"v":[1]})", draw, false},
      {R"({"v":[1]})", {0, 4, 5}, true},
      {R"({"v":[2,3]})", {4, 0, 0}, true},
  };
  for (const auto& c : cases) {
    Prepared m(FilterHzGroupNew()());
    ASSERT_FALSE(m.Prepare(Condition(c.p))) << c.p;
    EXPECT_EQ(m.Pass(c.b), c.want) << c.p << " " << ::testing::PrintToString(c.b);
    // Debug's verdict takes "d" into account here, so it must equal that of Pass.
    EXPECT_EQ(m.Debug(c.b).second, c.want) << c.p;
    EXPECT_FALSE(m.PassFs(c.b)) << c.p;
  }
}

TEST(FilterHzGroup, Refusals) {
  // The text "1,2" is not a list and leaves the positions empty, like a missing "v". Positions 0,
  // 22 and -1 fall outside 1 to 21. The prefixed messages come from reading: the reversed range 5
  // to 1 is already refused there, before Valid is asked.
  const struct {
    const char* p;
    const char* want;
  } cases[] = {
      {R"({})", "无效过滤参数"},
      {R"({"v":[]})", "无效过滤参数"},
      {R"({"v":"1,2"})", "无效过滤参数"},
      {R"({"v":[0]})", "无效过滤参数"},
      {R"({"v":[1,22]})", "无效过滤参数"},
      {R"({"v":[-1]})", "无效过滤参数"},
      {R"({"v":[1,"a"]})", "无效范围设置 value at index 1 doesn't contain number; it contains string"},
      {R"({"v":[1],"r":{"n":1}})", "无效范围设置 缺少必要的范围字段 'n' 或 'x'"},
      {R"({"v":[1],"r":{"n":5,"x":1}})", "无效范围设置 范围无效: 最小值 5 大于最大值 1"},
  };
  for (const auto& c : cases) {
    Prepared m(FilterHzGroupNew()());
    EXPECT_EQ(m.Prepare(Condition(c.p)).message(), c.want) << c.p;
  }
}

TEST(FilterHzGroup, DebugAndTextForm) {
  const Bytes draw = Ssq("01 05 09 12 20 33+07");
  Prepared m(FilterHzGroupNew()());
  ASSERT_FALSE(m.Prepare(R"({"m":"hz.g","i":{"t":"x"},"p":{"v":[1,3],"r":{"n":10,"x":15}}})"));
  EXPECT_EQ(m.Debug(draw),
            std::make_pair(std::string(R"({"m":"hz.g","i":{"t":"x"},"v":10,"f":" 保留|位置=1,3|和值=10~15"})"), true));

  Prepared removed(FilterHzGroupNew()());
  // Without "r" the range is 0~0, so the sum 1 + 5 + 9 = 15 lies outside it and "d" turns that
  // into a pass.
  ASSERT_FALSE(removed.Prepare(R"({"m":"hz.g","p":{"v":[1,2,3],"d":true}})"));
  EXPECT_EQ(removed.Debug(draw), std::make_pair(std::string(R"({"m":"hz.g","v":15,"f":" 滤除|位置=1,2,3|和值=0~0"})"), true));

  GroupParams p;
  p.Value = {1, 2, 3};
  p.Range = {10, 15};
  EXPECT_EQ(p.String(), "保留|位置=1,2,3|和值=10~15");
  EXPECT_TRUE(p.Valid());
  // Setting the range directly skips the reader's check, which lets a reversed range reach String
  // and Valid.
  p.Range = {5, 1};
  EXPECT_EQ(p.String(), "保留|位置=1,2,3|和值=无效范围");
  EXPECT_FALSE(p.Valid());
}

}  // namespace
}  // namespace tw::filter::qxc
