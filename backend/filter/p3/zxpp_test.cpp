/*
 * Checks the digit-tick filter through its factory and JSON parameters, the way a request
 * configures it. One test sweeps the codes in keep and in remove mode; the other reads the debug
 * text and verdict and then tries a flag list that must be refused.
 */
#include "backend/filter/p3/zxpp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/p3/p3_testing.h"
#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::p3 {
namespace {

using qxc::testing::Prepared;
using testing::Of;

const char* kTick123 = R"([false,true,true,true,false,false,false,false,false,false])";

TEST(FilterZxNmValue, KeepsCodesOfTickedDigits) {
  for (const bool remove : {false, true}) {
    Prepared m(FilterZxNmValueNew()());
    ASSERT_FALSE(m.Prepare(std::string(R"({"m":"zxpp","p":{"v":)") + kTick123 + (remove ? R"(,"d":true)" : "") + "}}"));
    // 112 and 333 match because a repeated digit needs only its one tick; in remove mode the same
    // four codes must fail.
    for (int v : {123, 321, 112, 333}) EXPECT_EQ(m.Pass(Of(v)), !remove) << v;
    EXPECT_EQ(m.Pass(Of(124)), remove);
    int kept = 0;
    for (int v = 0; v < 1000; ++v) kept += m.Pass(Of(v));
    EXPECT_EQ(kept, remove ? 1000 - 27 : 27);  // 3^3 codes over three digits
  }
  Prepared none(FilterZxNmValueNew()());
  // An empty list ticks nothing, so even 000 has no ticked digit.
  ASSERT_FALSE(none.Prepare(R"({"m":"zxpp","p":{"v":[]}})"));
  EXPECT_FALSE(none.Pass(Of(0)));
}

TEST(FilterZxNmValue, DebugAndRefusal) {
  Prepared m(FilterZxNmValueNew()());
  ASSERT_FALSE(m.Prepare(std::string(R"({"m":"zxpp","p":{"d":true,"v":)") + kTick123 + "}}"));
  const auto [text, match] = m.Debug(Of(313));
  EXPECT_TRUE(match);  // the match, whatever the remove flag
  EXPECT_NE(text.find(R"("v":"1,3")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("f":"滤除|1,2,3")"), std::string::npos) << text;
  Prepared longer(FilterZxNmValueNew()());
  // Eleven flags, one more than there are digits.
  const tw::Error err = longer.Prepare(R"({"m":"zxpp","p":{"v":[true,true,true,true,true,true,true,true,true,true,true]}})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "无效参数设置");
}

}  // namespace
}  // namespace tw::filter::p3
