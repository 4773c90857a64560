#include "backend/filter/p3/em.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/filter/p3/p3_testing.h"
#include "backend/filter/qxc/kit_testing.h"

namespace tw::filter::p3 {
namespace {

using qxc::testing::Prepared;
using testing::Of;
using Bytes = std::vector<std::uint8_t>;

TEST(TwoDigitZones, DifferencesAndNumbersOfEachPositionPair) {
  const CodeEmc emc;
  const CodeEm em;
  const struct {
    const qxc::ZoneFunc& f;
    int code;
    int zone;
    std::int64_t want;
  } cases[] = {
      {emc, 307, 0, 12},  // 3 - 0 = 3
      {emc, 307, 1, 5},   // 3 - 7 = -4
      {emc, 307, 2, 2},   // 0 - 7 = -7
      {emc, 90, 0, 0},    // 0 - 9 = -9, the first title
      {emc, 900, 1, 18},  // 9 - 0 = 9, the last
      {em, 307, 1, 37},
      {em, 97, 2, 97},
      {em, 7, 0, 0},
      {em, 999, 0, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f.Ds(Of(c.code), c.zone), c.want) << c.code << " zone " << c.zone;
  // Only the three pairs exist.
  for (const qxc::ZoneFunc* f : {static_cast<const qxc::ZoneFunc*>(&emc), static_cast<const qxc::ZoneFunc*>(&em)}) {
    EXPECT_TRUE(f->ValidIndex(0) && f->ValidIndex(2));
    EXPECT_FALSE(f->ValidIndex(-1) || f->ValidIndex(3));
    EXPECT_EQ(f->Ds(Of(307), 3), -1);
  }
}

std::string Titles(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\"";
  return "[" + t + "]";
}

TEST(TwoDigitZones, ZoneConditionKeepsTickedValuesAndRefusesAThirdPair) {
  Prepared m(qxc::FilterZoneNew(std::make_shared<CodeEmc>())());
  // Differences 3 and -7 of hundreds minus tens.
  ASSERT_FALSE(m.Prepare(R"({"m":"emc","p":{"z":{"t":"百十差","i":0},"v":[12,2],"t":)" + Titles(19) + "}}"));
  int kept = 0;
  for (int v = 0; v < 1000; ++v) kept += m.Pass(Of(v));
  EXPECT_EQ(kept, (7 + 3) * 10);  // 3-0 … 9-6, and 0-7 … 2-9, any units digit
  EXPECT_TRUE(m.Pass(Of(307)));
  EXPECT_FALSE(m.PassFs(Of(307)));  // every compound is zone 0
  for (const char* index : {"3", "-1"}) {
    Prepared bad(qxc::FilterZoneNew(std::make_shared<CodeEm>())());
    const tw::Error err =
        bad.Prepare(std::string(R"({"m":"s.em","p":{"z":{"i":)") + index + R"(},"v":[1],"t":)" + Titles(100) + "}}");
    ASSERT_TRUE(err) << index;
    EXPECT_EQ(err.message(), "无效参数设置");
  }
}

std::string Flags(const std::vector<int>& chosen, std::size_t n = 55) {
  std::string v;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) v += ',';
    v += std::find(chosen.begin(), chosen.end(), static_cast<int>(i)) != chosen.end() ? "true" : "false";
  }
  return "[" + v + "]";
}

// Title index of a pair text in the list of 55.
int TitleOf(const std::string& pair) {
  const auto& t = PairTitles();
  return static_cast<int>(std::find(t.begin(), t.end(), pair) - t.begin());
}

TEST(FilterZx2mValue, KeepsCodesHoldingAChosenPair) {
  ASSERT_EQ(PairTitles().size(), 55u);
  EXPECT_EQ(PairTitles()[10], "11");
  EXPECT_EQ(PairTitles().back(), "99");
  const struct {
    std::vector<std::string> chosen;
    std::vector<int> kept, dropped;
  } cases[] = {
      {{"11"}, {112, 121, 211, 111}, {123, 12}},
      {{"13"}, {123, 331, 913}, {111, 124}},
      {{"00", "99"}, {0, 909, 99}, {19}},
  };
  for (const auto& c : cases) {
    std::vector<int> idx;
    for (const auto& p : c.chosen) idx.push_back(TitleOf(p));
    for (const bool remove : {false, true}) {
      Prepared m(FilterZx2mValueNew()());
      ASSERT_FALSE(m.Prepare(R"({"m":"emzx","p":{"v":)" + Flags(idx) + (remove ? R"(,"d":true)" : "") + "}}"));
      for (int v : c.kept) EXPECT_EQ(m.Pass(Of(v)), !remove) << c.chosen[0] << " " << v;
      for (int v : c.dropped) EXPECT_EQ(m.Pass(Of(v)), remove) << c.chosen[0] << " " << v;
      EXPECT_EQ(m.PassFs(Of(111)), remove);
    }
  }
  // Only "11": the codes holding 1 at least twice, counted on their own.
  Prepared m(FilterZx2mValueNew()());
  ASSERT_FALSE(m.Prepare(R"({"m":"emzx","p":{"v":)" + Flags({TitleOf("11")}) + "}}"));
  int want = 0, kept = 0;
  for (int v = 0; v < 1000; ++v) {
    const Bytes d = Of(v);
    want += std::count(d.begin(), d.end(), 1) >= 2;
    kept += m.Pass(d);
  }
  EXPECT_EQ(kept, want);
  EXPECT_EQ(want, 28);
}

TEST(FilterZx2mValue, ShortListsDebugAndRefusal) {
  // A short list leaves the later pairs unchosen.
  Prepared shortList(FilterZx2mValueNew()());
  ASSERT_FALSE(shortList.Prepare(R"({"m":"emzx","p":{"v":[false,true]}})"));
  EXPECT_TRUE(shortList.Pass(Of(501)));
  EXPECT_FALSE(shortList.Pass(Of(599)));

  Prepared m(FilterZx2mValueNew()());
  ASSERT_FALSE(m.Prepare(R"({"m":"emzx","p":{"d":true,"v":)" + Flags({TitleOf("12")}) + "}}"));
  const auto [text, match] = m.Debug(Of(112));
  EXPECT_TRUE(match);  // the match, whatever "d" says
  EXPECT_FALSE(m.Pass(Of(112)));
  EXPECT_TRUE(text.find(R"("v":"11,12")") != std::string::npos || text.find(R"("v":"12,11")") != std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("f":"滤除|12")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("r":true)"), std::string::npos) << text;

  Prepared longer(FilterZx2mValueNew()());
  const tw::Error err = longer.Prepare(R"({"m":"emzx","p":{"v":)" + Flags({}, 56) + "}}");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "无效参数设置");
}

}  // namespace
}  // namespace tw::filter::p3
