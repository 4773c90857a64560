/*
 * Checks the header and help builders, the JSON layout and the shared headers against expected
 * values written out here or computed without the builders under test. Only the last test calls
 * Start, and the others do not touch the shared headers, so the tests can run in any order.
 */
#include "backend/filter/help/help.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace tw::filter::help {
namespace {

std::string Json(const ChartItem& c) {
  std::string out;
  json::Writer w(out, true);
  c.WriteJSON(w);
  return out;
}

// Both ends are inclusive as long as the steps land on the upper one; the width of two digits is
// chosen by the flag.
std::vector<std::string> Numbers(int from, int to, int step, bool two) {
  std::vector<std::string> v;
  for (int n = from; n <= to; n += step) {
    char buf[8];
    std::snprintf(buf, sizeof buf, two ? "%02d" : "%d", n);
    v.push_back(buf);
  }
  return v;
}

TEST(ChartHelp, RemainderHeaders) {
  auto d8 = Div8ChartItem(3);
  EXPECT_EQ(d8.Title, "除8余3 - 分布");
  // The series ends at 75 because 83 would pass 80, which leaves (75 - 3) / 8 + 1 = 10 numbers.
  EXPECT_EQ(d8.SubTitle, Numbers(3, 75, 8, true));
  EXPECT_EQ(d8.SubTitle.size(), 10u);
  EXPECT_EQ(d8.Stat, tsLh);
  EXPECT_EQ(d8.Width, 1.0f);
  EXPECT_FALSE(d8.Line);
  // For remainder 0 the first number is the modulus itself, since the numbers start at 1.
  EXPECT_EQ(Div10ChartItem(0).SubTitle, Numbers(10, 80, 10, true));
  EXPECT_EQ(Div5ChartItem(0).SubTitle, Numbers(5, 80, 5, true));
  EXPECT_EQ(Div4ChartItem(1).SubTitle, Numbers(1, 77, 4, true));
  // A remainder the modulus cannot leave has no numbers.
  EXPECT_TRUE(Div4ChartItem(4).SubTitle.empty());
}

TEST(ChartHelp, HelpBuilders) {
  struct Case {
    Description got, want;
  } cases[] = {
      {Div5Help(2, 4), {"除4余数 - 余2分布", "", "除4余数"}},
      {Div5CountHelp(1, 5), {"除5余数 - 余1个数", "", "除5余数"}},
      {PxQHelp(3), {"前3", "赔序 - 前3", "赔序"}},
      {PxHHelp(4), {"后4", "赔序 - 后4", "赔序"}},
      {CxQHelp(6), {"前6", "场序 - 前6", "场序"}},
      {CxHHelp(5), {"后5", "场序 - 后5", "场序"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.want.Name;
  std::string out;
  json::Writer w(out);
  // An empty description still writes its three members, unlike a header, which drops empty ones.
  Description{}.WriteJSON(w);
  EXPECT_EQ(out, R"({"n":"","m":"","t":""})");
}

TEST(ChartHelp, HeaderJson) {
  // With just a title set, "l" is the one other member that remains.
  ChartItem bare;
  bare.Title = "期次";
  EXPECT_EQ(Json(bare), R"({"t":"期次","l":false})");

  ChartItem full;
  full.Title = "a<b";
  full.SubTitle = {"1", "2"};
  full.Value = {"v"};
  full.Width = 1.8f;
  full.Line = true;
  full.ColorText = 1;
  full.ColorShape = -1;
  full.Shape = 2;
  full.FontSize = 0.9f;
  full.FontBold = true;
  full.AllowPre = true;
  full.Stat = tsLh;  // never written
  EXPECT_EQ(Json(full),
            R"({"t":"a\u003cb","s":["1","2"],"v":["v"],"w":1.8,"l":true,"ct":1,"cs":-1,"sp":2,"fs":0.9,"fb":true,"pr":true})");
}

TEST(ChartHelp, StartFillsSharedHeaders) {
  // Calling twice would expose a fill that appends: the lists would come out doubled and fail the
  // comparisons below.
  Start();
  Start();  // once only
  struct Case {
    const RatioHeaders& r;
    int n;
    float width;
  } cases[] = {{Ratio3D(), 3, 1.8f}, {RatioQxc(), 7, 1.0f}, {RatioPl5(), 5, 1.0f}, {RatioSsq(), 7, 1.8f},
               {RatioDlt(), 7, 1.8f}, {RatioQlc(), 7, 1.8f}, {Ratio11x5(), 5, 1.0f}};
  for (const auto& c : cases) {
    std::vector<std::string> want;
    // The ratio text is spelled out here instead of calling RatioText, so a mistake in that
    // function cannot hide.
    for (int k = 0; k <= c.n; ++k) want.push_back(std::to_string(k) + ":" + std::to_string(c.n - k));
    EXPECT_EQ(c.r.Big.Title, "大小比例");
    EXPECT_EQ(c.r.Odd.Title, "奇偶比例");
    EXPECT_EQ(c.r.Prime.Title, "质合比例");
    for (const ChartItem* h : {&c.r.Big, &c.r.Odd, &c.r.Prime}) {
      EXPECT_EQ(h->SubTitle, want);
      EXPECT_EQ(h->Stat, tsYl);
      EXPECT_EQ(h->Width, c.width);
      EXPECT_TRUE(h->Line);
      EXPECT_EQ(h->Shape, 1);
    }
  }
  EXPECT_EQ(RoadKl8().R0.Title, "0路 - 分布");
  // The three classes split 1 to 80 into 26, 27 and 27 numbers.
  EXPECT_EQ(RoadKl8().R0.SubTitle, Numbers(3, 78, 3, false));
  EXPECT_EQ(RoadKl8().R1.SubTitle, Numbers(1, 79, 3, false));
  EXPECT_EQ(RoadKl8().R2.SubTitle, Numbers(2, 80, 3, false));
  EXPECT_EQ(RoadQlc().R0.SubTitle, Numbers(3, 30, 3, true));
  EXPECT_EQ(RoadQlc().R1.SubTitle, Numbers(1, 28, 3, true));
  EXPECT_EQ(RoadQlc().R2.SubTitle, Numbers(2, 29, 3, true));
  // 1 to 30 divides evenly, ten numbers to a class.
  EXPECT_EQ(RoadQlc().R2.SubTitle.size(), 10u);
  EXPECT_EQ(RoadQlc().R2.Title, "2路 - 分布");
  EXPECT_EQ(RoadQlc().R2.Stat, tsLh);
}

}  // namespace
}  // namespace tw::filter::help
