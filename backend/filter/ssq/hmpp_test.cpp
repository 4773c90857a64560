#include "backend/filter/ssq/hmpp.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <string>

#include "backend/filter/ssq/twozone_testing.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::ssq {
namespace {

using twozone_testing::Json;
using twozone_testing::Prepared;
auto Single = twozone_testing::Single<utils::ssq::code>;

// Reds 01-10 with 2 of them, blues 01-08 with 1 of them.
constexpr const char* kTenAndEight =
    R"({"v":{"r":[2],"b":[1]},"c":{"r":[1,2,3,4,5,6,7,8,9,10],"b":[1,2,3,4,5,6,7,8]}})";

std::string Condition(const std::string& params) { return R"({"m":"hmpp","p":)" + params + "}"; }

TEST(SsqHmPp, KeepsTheMatchedSinglesAndRemovesThemWithD) {
  Prepared<FilterHmPp> keep, remove;
  ASSERT_FALSE(keep.Prepare(Condition(kTenAndEight)));
  std::string withD = kTenAndEight;
  withD.insert(1, R"("d":true,)");
  ASSERT_FALSE(remove.Prepare(Condition(withD)));

  struct Case {
    const char* single;
    bool matched;
  } cases[] = {
      {"01 02 11 12 13 14+05", true},
      {"14 13 12 11 02 01+05", true},   // order does not matter
      {"01 11 12 13 14 15+05", false},  // one red in the set
      {"01 02 03 12 13 14+05", false},  // three reds in the set
      {"01 02 11 12 13 14+09", false},  // blue outside the set
  };
  for (const auto& c : cases) {
    const auto b = Single(c.single);
    EXPECT_EQ(keep.m.Execute(b), c.matched) << c.single;
    EXPECT_EQ(remove.m.Execute(b), !c.matched) << c.single;
    EXPECT_EQ(keep.m.Param.In(b.Numbers()), c.matched) << c.single;
  }
  EXPECT_FALSE(keep.m.ExecuteFs(utils::GetFsBuffer(7)));
}

TEST(SsqHmPp, DebugGivesTheMatchWithoutD) {
  Prepared<FilterHmPp> p;
  ASSERT_FALSE(p.Prepare(
      R"({"m":"hmpp","i":{"n":1},"p":{"d":true,"v":{"r":[2],"b":[1]},"c":{"r":[1,2,3],"b":[5,6]}}})"));
  const auto hit = Single("01 02 11 12 13 14+05");
  EXPECT_FALSE(p.m.Execute(hit));
  auto d = p.m.Debug(hit);
  EXPECT_TRUE(d.Passed);
  ASSERT_TRUE(d.Object);
  EXPECT_EQ(Json(*d.Object), R"({"m":"hmpp","i":{"n":1},"f":"滤除|1,2,3+5,6=2+1","v":"2+1","r":true})");

  const auto miss = Single("01 11 12 13 14 15+07");
  EXPECT_TRUE(p.m.Execute(miss));
  d = p.m.Debug(miss);
  EXPECT_FALSE(d.Passed);
  EXPECT_EQ(Json(*d.Object), R"({"m":"hmpp","i":{"n":1},"f":"滤除|1,2,3+5,6=2+1","v":"1+0","r":false})");
}

TEST(SsqHmPp, StringListsNumbersThenCountsAsSent) {
  ParamsHmPp p;
  const auto v = boost::json::parse(R"({"v":{"r":[1,2],"b":[1]},"c":{"r":[1,2,3],"b":[7]}})");
  ASSERT_FALSE(p.Unmarshal(&v));
  EXPECT_EQ(p.String(), "保留|1,2,3+7=1,2+1");
  EXPECT_TRUE(p.Valid());
}

TEST(SsqHmPp, RefusesMissingListsAndValuesOutsideItsTables) {
  const std::string notInt = jsonf::ToIntArray(boost::json::parse(R"([1,"x"])").as_array()).error().message();
  struct Case {
    const char* params;
    std::string message;  // empty: accepted
  } cases[] = {
      {R"({"v":{"r":[0,6],"b":[0,1]},"c":{"r":[0,33],"b":[16]}})", ""},  // the tables' ends
      {R"({"c":{"r":[1],"b":[1]}})", "前区号码范围为空"},
      {R"({"v":{"r":[],"b":[1]},"c":{"r":[1],"b":[1]}})", "前区号码范围为空"},
      {R"({"v":{"r":[1]},"c":{"r":[1],"b":[1]}})", "后区号码范围为空"},
      {R"({"v":{"r":[1],"b":{}},"c":{"r":[1],"b":[1]}})", "后区号码范围为空"},
      {R"({"v":{"r":[1],"b":[1]},"c":{"b":[1]}})", "前区命中个数为空"},
      {R"({"v":{"r":[1],"b":[1]},"c":{"r":[1],"b":[]}})", "后区命中个数为空"},
      {R"({"v":{"r":[7],"b":[1]},"c":{"r":[1],"b":[1]}})", "前区号码范围有误: 7"},
      {R"({"v":{"r":[-1],"b":[1]},"c":{"r":[1],"b":[1]}})", "前区号码范围有误: -1"},
      {R"({"v":{"r":[1],"b":[2]},"c":{"r":[1],"b":[1]}})", "后区号码范围有误: 2"},
      {R"({"v":{"r":[1],"b":[1]},"c":{"r":[34],"b":[1]}})", "前区命中个数有误: 34"},
      {R"({"v":{"r":[1],"b":[1]},"c":{"r":[1],"b":[17]}})", "后区命中个数有误: 17"},
      {R"({"v":{"r":[1,"x"],"b":[1]},"c":{"r":[1],"b":[1]}})", notInt},
      // The first failing list in reading order is reported.
      {R"({"v":{"r":[9]},"c":{}})", "前区号码范围有误: 9"},
  };
  for (const auto& c : cases) {
    Prepared<FilterHmPp> p;
    EXPECT_EQ(p.Prepare(Condition(c.params)).message(), c.message) << c.params;
  }
}

TEST(SsqHmPp, AConditionWithoutParametersIsRefused) {
  for (const char* cond : {R"({"m":"hmpp"})", R"({"m":"hmpp","p":null})"}) {
    Prepared<FilterHmPp> p;
    EXPECT_EQ(p.Prepare(cond).message(), "前区号码范围为空") << cond;
  }
  ParamsHmPp none;
  EXPECT_FALSE(none.Unmarshal(nullptr));
  EXPECT_FALSE(none.Valid());
}

TEST(SsqHmPp, BytesOutsideTheZonesHitNothing) {
  Prepared<FilterHmPp> p;
  ASSERT_FALSE(p.Prepare(Condition(R"({"v":{"r":[0],"b":[0]},"c":{"r":[33],"b":[16]}})")));
  utils::ByteBuffer b = utils::GetBuffer(7);
  b.Set(std::vector<std::uint8_t>{255, 200, 34, 40, 99, 0, 17});
  EXPECT_EQ(p.m.Param.Count(b.Numbers()), (std::pair<int, int>{0, 0}));
  EXPECT_TRUE(p.m.Execute(b));
}

}  // namespace
}  // namespace tw::filter::ssq
