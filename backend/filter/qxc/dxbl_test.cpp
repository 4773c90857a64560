/*
 * Drives the ratio condition through its factory as a request would: Prepare parses the JSON, then
 * Pass, PassFs and Debug judge number bytes. The cases cover the flag lookup, its inversion by
 * "d", the text form, the refusals and filtering over a list of records.
 */
#include "backend/filter/qxc/dxbl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::qxc {
namespace {

using testing::KeptByGroup;
using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

std::string Cond(const std::string& p) { return R"({"m":"jobl","p":)" + p + "}"; }

// Counts the bytes from 5 to 9: {5,9,4,0,1} gives 2 and so selects flag 2, while {5,9,6,0,1} gives
// 3.
std::int64_t BigDigits(utils::Numbers b) {
  std::int64_t n = 0;
  for (std::uint8_t d : b) n += d >= 5 && d <= 9;
  return n;
}
// Returns 9 whatever the numbers are, which lies past a list of four flags and so exercises the
// bounds check in In.
std::int64_t OutOfTable(utils::Numbers) { return 9; }

TEST(FilterBoolValue, TickedRatiosPass) {
  struct Case {
    ValueFunc f;
    int len;
    std::string p;
    Bytes b;
    bool pass;
  };
  // {1,3,4} has two odd numbers and looks up flag 2, which is ticked; {1,3,5} looks up flag 3,
  // which is not. With no flag ticked nothing passes, and adding "d" turns that into a pass.
  const std::vector<Case> cases = {
      {utils::CountOdd, 3, R"({"v":[false,false,true,false]})", {1, 3, 4}, true},
      {utils::CountOdd, 3, R"({"v":[false,false,true,false]})", {1, 3, 5}, false},
      {utils::CountOdd, 3, R"({"v":[false,false,true,false],"d":true})", {1, 3, 4}, false},
      {utils::CountOdd, 3, R"({"v":[false,false,false,false]})", {1, 3, 4}, false},
      {utils::CountOdd, 3, R"({"v":[false,false,false,false],"d":true})", {1, 3, 4}, true},
      {BigDigits, 5, R"({"v":[false,false,true,false,false,false]})", {5, 9, 4, 0, 1}, true},
      {BigDigits, 5, R"({"v":[false,false,true,false,false,false]})", {5, 9, 6, 0, 1}, false},
      {OutOfTable, 3, R"({"v":[true,true,true,true]})", {1, 2, 3}, false},  // a count beyond the list is not ticked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p + " " + ::testing::PrintToString(c.b));
    Prepared m(FilterBoolValueNew(c.f, c.len)());
    // Prepare returns an error that tests false on success. ASSERT stops here on a refusal, so
    // Pass does not run on a module without its limit.
    ASSERT_FALSE(m.Prepare(Cond(c.p)));
    EXPECT_EQ(m.Pass(c.b), c.pass);
    // Compounds never pass, whatever the flags and "d".
    EXPECT_FALSE(m.PassFs({1, 0, 2, 0, 4, 0}));
  }
}

TEST(FilterBoolValue, TextFormDebugAndRefusals) {
  EXPECT_EQ(RatioTitles(7), (std::vector<std::string>{"0:7", "1:6", "2:5", "3:4", "4:3", "5:2", "6:1", "7:0"}));
  Prepared seven(FilterBoolValueNew(utils::CountOdd, 7)());
  ASSERT_FALSE(seven.Prepare(Cond(R"({"v":[false,true,true,false,false,false,false,false]})")));
  EXPECT_EQ(static_cast<FilterBoolValue&>(seven.module()).Limit().String(), "保留|1:6,2:5");

  Prepared three(FilterBoolValueNew(utils::CountOdd, 3)());
  // The "i" object takes no part in the verdict; it is there to show that Debug copies it into its
  // text.
  ASSERT_FALSE(three.Prepare(R"({"m":"jobl","i":{"a":1},"p":{"d":true,"v":[false,false,true,false]}})"));
  const auto [text, passed] = three.Debug({1, 3, 4});
  EXPECT_EQ(text, R"({"m":"jobl","i":{"a":1},"v":"2:1","f":"滤除|2:1"})");
  EXPECT_TRUE(passed);  // the flag alone, without "d"
  EXPECT_FALSE(three.Pass({1, 3, 4}));

  // Len 3 needs four flags, so lists of three, five and none are refused by the length check. The
  // last list has the right length but holds a number, so it fails earlier, while being read, and
  // carries the reader's message.
  const struct {
    std::string p;
    std::string message;
  } refusals[] = {
      {R"({"v":[true,false,true]})", "参数个数有误:保留|0:3,2:1"},
      {R"({"v":[true,false,true,false,true]})", "参数个数有误:保留|0:3,2:1,4"},
      {R"({})", "参数个数有误:保留|"},
      {R"({"v":[true,1,true,false]})", "value at index 1 doesn't contain bool; it contains number"},
  };
  for (const auto& r : refusals) {
    Prepared m(FilterBoolValueNew(utils::CountOdd, 3)());
    const auto err = m.Prepare(Cond(r.p));
    ASSERT_TRUE(err) << r.p;
    EXPECT_EQ(err.message(), r.message);
  }
}

TEST(FilterBoolValue, FiltersInsideAGroup) {
  // The odd counts of these records are 2, 3, 0 and 1. Ticking counts 0 and 1 keeps the last two,
  // and "d" keeps the other two.
  const std::vector<Bytes> records = {{1, 3, 4}, {1, 3, 5}, {2, 4, 6}, {2, 4, 7}};
  EXPECT_EQ(KeptByGroup(FilterBoolValueNew(utils::CountOdd, 3), R"({"v":[true,true,false,false]})", records),
            (std::vector<Bytes>{{2, 4, 6}, {2, 4, 7}}));
  EXPECT_EQ(KeptByGroup(FilterBoolValueNew(utils::CountOdd, 3), R"({"v":[true,true,false,false],"d":true})", records),
            (std::vector<Bytes>{{1, 3, 4}, {1, 3, 5}}));
}

}  // namespace
}  // namespace tw::filter::qxc
