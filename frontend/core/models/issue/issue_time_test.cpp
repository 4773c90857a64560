// The draw time of one issue read by the sale list's reader (local time) and
// by the result statistics' reader (as parsed), under the zone of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/core/models/issue/issue.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::issue {
namespace {

TEST(IssueTime, TwoReadersOfOneZonedText) {
  const char* tz = std::getenv("TZ");
  std::string zone = tz ? tz : "";
  if (zone != "Asia/Shanghai" && zone != "UTC") GTEST_SKIP() << "tw-skip: run under TZ=Asia/Shanghai or UTC";
  auto m = utils::parseJson(R"({"i":2024030,"d":"2024-03-15T21:15:00+08:00"})");

  Issue sale = Issue::fromMap(m);
  EXPECT_EQ(sale.i, 2024030);
  EXPECT_FALSE(sale.d.utc);
  EXPECT_EQ(sale.d.hour, zone == "UTC" ? 13 : 21);
  EXPECT_EQ(sale.d.minute, 15);
  EXPECT_EQ(sale.d.monthDayTime(), zone == "UTC" ? "03-15 13:15" : "03-15 21:15");

  Issue kept = Issue::fromMapAsParsed(m);
  EXPECT_TRUE(kept.d.utc);
  EXPECT_EQ(kept.d.hour, 13);
  EXPECT_EQ(kept.d.day, 15);
  EXPECT_EQ(kept.d.epoch, sale.d.epoch);
  EXPECT_EQ(kept.toJson(), R"({"i":2024030,"d":"2024-03-15T13:15:00.000Z"})");

  // A draw before 08:00 Beijing time falls on the previous day in UTC.
  Issue early = Issue::fromMap(utils::parseJson(R"({"i":1,"d":"2024-03-15T07:30:00+08:00"})"));
  EXPECT_EQ(early.d.day, zone == "UTC" ? 14 : 15);

  // The local form written back reads as the same instant.
  Issue again = Issue::fromMap(json::value(sale.toMap()));
  EXPECT_EQ(again.d.epoch, sale.d.epoch);
  EXPECT_EQ(again, sale);
}

}  // namespace
}  // namespace tw::ui::issue
