#include "backend/filter/qxc/zone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::qxc {
namespace {

using testing::KeptByGroup;
using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

const auto kThree = std::make_shared<FFilterZone>(1000);
const auto kFive = std::make_shared<FFilterZone>(100000);

// n zones titled "Z0" ... with the given ticks.
std::string Params(int n, const std::string& ticks, bool remove = false) {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i > 0 ? ",\"Z" : "\"Z") + std::to_string(i) + "\"";
  return R"({"z":{"i":)" + std::to_string(n) + R"(,"t":")" + std::to_string(n) + R"(分区"},"v":[)" + ticks +
         R"(],"t":[)" + t + "]" + (remove ? R"(,"d":true)" : "") + "}";
}

std::string Cond(const std::string& p) { return R"({"m":"s.qj","p":)" + p + "}"; }

TEST(FilterZone, ZonesOfTheDecimalSpace) {
  struct Case {
    std::shared_ptr<FFilterZone> f;
    int zones;
    Bytes b;
    std::int64_t zone;
  };
  const std::vector<Case> cases = {
      {kThree, 4, {2, 4, 9}, 0}, {kThree, 4, {2, 5, 0}, 1}, {kThree, 4, {9, 9, 9}, 3},
      {kThree, 8, {9, 9, 9}, 7}, {kThree, 3, {9, 9, 9}, 2},  // 999 / 333 = 3 falls into the last zone
      {kFive, 3, {9, 9, 9, 9, 9}, 2}, {kFive, 10, {0, 9, 9, 9, 9}, 0}, {kFive, 10, {1, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.b) + " in " + std::to_string(c.zones));
    for (int tick = 0; tick < c.zones; ++tick) {
      Prepared m(FilterZoneNew(c.f)());
      ASSERT_FALSE(m.Prepare(Cond(Params(c.zones, std::to_string(tick)))));
      EXPECT_EQ(m.Pass(c.b), tick == c.zone);
      Prepared r(FilterZoneNew(c.f)());
      ASSERT_FALSE(r.Prepare(Cond(Params(c.zones, std::to_string(tick), true))));
      EXPECT_EQ(r.Pass(c.b), tick != c.zone);
    }
  }
  // Compounds fall into zone 0.
  Prepared m(FilterZoneNew(kThree)());
  ASSERT_FALSE(m.Prepare(Cond(Params(4, "0"))));
  EXPECT_TRUE(m.PassFs({0xff, 3, 1, 0, 1, 0}));
  Prepared other(FilterZoneNew(kThree)());
  ASSERT_FALSE(other.Prepare(Cond(Params(4, "1,2"))));
  EXPECT_FALSE(other.PassFs({0xff, 3, 1, 0, 1, 0}));
}

TEST(FilterZone, TextFormAndDebug) {
  Prepared m(FilterZoneNew(kThree)());
  ASSERT_FALSE(m.Prepare(
      R"({"m":"s.qj","i":{"k":2},"p":{"z":{"i":3,"t":"3分区"},"v":[2,0],"t":["000 ~ 332","333 ~ 665","666 ~ 999"]}})"));
  EXPECT_EQ(static_cast<FilterZone&>(m.module()).Limit().String(), "保留|3分区|666 ~ 999,000 ~ 332");
  const auto [text, passed] = m.Debug({9, 9, 9});
  EXPECT_EQ(text, R"({"m":"s.qj","i":{"k":2},"v":"666 ~ 999","f":"保留|3分区|666 ~ 999,000 ~ 332"})");
  EXPECT_TRUE(passed);
  EXPECT_FALSE(m.Debug({5, 0, 0}).second);
}

TEST(FilterZone, RefusesSplitsAndZonesItCannotJudge) {
  const std::string titles = R"("t":["a","b","c"])";
  const struct {
    std::string p;
    std::string message;
  } cases[] = {
      {R"({"z":{"i":0},"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"z":{},"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":-3},"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":1001},"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":"3"},"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"v":[0],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":3},)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":3},"v":[0]})", "无效参数设置"},
      {R"({"z":{"i":3},"v":0,)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":3},"v":[0],"t":[]})", "无效参数设置"},
      {R"({"z":{"i":3},"v":[3],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":3},"v":[-1],)" + titles + "}", "无效参数设置"},
      {R"({"z":{"i":3},"v":[0.5],)" + titles + "}", "value at index 0 is not an integer number: 0.5"},
      {R"({"z":{"i":3},"v":[0],"t":["a",1]})", "value at index 1 doesn't contain string; it contains number"},
  };
  for (const auto& c : cases) {
    Prepared m(FilterZoneNew(kThree)());
    const auto err = m.Prepare(Cond(c.p));
    ASSERT_TRUE(err) << c.p;
    EXPECT_EQ(err.message(), c.message) << c.p;
  }
  Prepared m(FilterZoneNew(kThree)());
  EXPECT_EQ(m.Prepare(R"({"m":"s.qj"})").message(), "无效参数设置");
}

TEST(FilterZone, FiltersInsideAGroup) {
  const std::vector<Bytes> records = {{2, 4, 9}, {2, 5, 0}, {9, 9, 9}, {7, 4, 9}};
  EXPECT_EQ(KeptByGroup(FilterZoneNew(kThree), Params(4, "0,3"), records),
            (std::vector<Bytes>{{2, 4, 9}, {9, 9, 9}}));
  EXPECT_EQ(KeptByGroup(FilterZoneNew(kThree), Params(4, "0,3", true), records),
            (std::vector<Bytes>{{2, 5, 0}, {7, 4, 9}}));
}

}  // namespace
}  // namespace tw::filter::qxc
