#include "backend/filter/utils/dlt/dlt.h"

#include <gtest/gtest.h>

#include "backend/filter/utils/ssq/codec_testing.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"
#include "backend/lot/lot.h"

namespace tw::filter::utils::dlt {
namespace {

const code kCode;

using ssq::testing::Numbers;

ByteBuffer MustNew(const std::string& text) { return ssq::testing::MustNew(kCode, text); }

TEST(DltCodec, ReadsEveryAcceptedFormAndPrintsIt) {
  struct Case {
    std::string text;
    bool fs;
    std::string printed;
    std::int64_t bets;
  };
  const std::vector<Case> cases = {
      {"01 02 03 04 05+06 07", false, "01 02 03 04 05+06 07", 1},
      {"01,02,03,04,05|06,07", false, "01 02 03 04 05+06 07", 1},
      {"01 02 03 04 05\t06 07", false, "01 02 03 04 05+06 07", 1},
      {"0 1 02 03 04 05+0 6 07", false, "01 02 03 04 05+06 07", 1},
      {"03 01 02 05 04+12 06", false, "03 01 02 05 04+12 06", 1},
      {"01\xe3\x80\x80" "02\xe3\x80\x80" "03 04 05 + 06 07", false, "01 02 03 04 05+06 07", 1},
      {"01 02 03 04 05 06+07 08", true, "01 02 03 04 05 06+07 08", 6},
      {"01 02 03 04 05+06 07 08", true, "01 02 03 04 05+06 07 08", 3},
      {"07 06 05 04 03 02 01+03 02 01", true, "01 02 03 04 05 06 07+01 02 03", 63},
      {"01 02 03 04 05 06+01 02 12", true, "01 02 03 04 05 06+01 02 12", 18},
      {Numbers(1, 35) + "+" + Numbers(1, 12), true, Numbers(1, 35) + "+" + Numbers(1, 12), 324632LL * 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kCode.IsFs(c.text), c.fs);
    const ByteBuffer r = MustNew(c.text);
    EXPECT_EQ(r.IsFs, c.fs);
    EXPECT_EQ(r.IsBin, c.fs);
    EXPECT_EQ(r.Len, 7);
    EXPECT_EQ(kCode.String(r), c.printed);
    EXPECT_EQ(kCode.Count(r), c.bets);
    EXPECT_TRUE(MustNew(kCode.String(r)).Equal(r));
  }
}

TEST(DltCodec, RefusesBadTextWithTheWholeText) {
  std::string longText;
  for (int i = 0; i < 5000; ++i) longText += "01 02 03 04 05 ";
  longText += "+07 08";
  const std::vector<std::string> bad = {
      "",
      "+",
      "01 02 03 04 05+06",           // one back number
      "01 02 03 04 05 06 07",        // no separator: no backs
      "01 02 03 04+05 06",           // four fronts
      "+01 02 03 04 05 06 07",       // no fronts
      "00 02 03 04 05+06 07",
      "01 02 03 04 36+06 07",        // front above range
      "01 02 03 04 05+06 13",        // back above range
      "01 02 03 04 05+00 07",
      "01 01 02 03 04+06 07",        // repeated front in a single
      "01 02 03 04 05+06 06",        // repeated back in a single
      "01 01 02 03 04 05+06 07",     // repeated front in a compound
      "01 02 03 04 05+06 07 07",     // repeated back in a compound
      longText,
      Numbers(1, 35) + "+" + Numbers(1, 13),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 60));
    auto r = kCode.New(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "无效大乐透号码: " + text);
  }
  const std::vector<std::string> tooMany = {"01 02 03 04 05 06 07+08 09", "01 02 03 04 05+06 07 08",
                                            Numbers(1, 35) + "+" + Numbers(1, 12)};
  for (const std::string& text : tooMany) {
    auto r = kCode.NewDs(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message(), "无效大乐透号码: " + text);
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  BufferList out;
  kCode.Split(MustNew(text), out);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < out.size(); ++i) lines.push_back(kCode.String(out.At(i)));
  return lines;
}

TEST(DltCodec, SplitsFrontsOuterBackPairsInner) {
  const auto lines = SplitLines("01 02 03 04 05 06+01 02 03");
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "01 02 03 04 05+01 02");
  EXPECT_EQ(lines[1], "01 02 03 04 05+01 03");
  EXPECT_EQ(lines[2], "01 02 03 04 05+02 03");
  EXPECT_EQ(lines[3], "01 02 03 04 06+01 02");
  EXPECT_EQ(lines[17], "02 03 04 05 06+02 03");
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i - 1], lines[i]);
  EXPECT_EQ(SplitLines("07 06 05 04 03 02 01+03 02 01").size(), 63u);
  EXPECT_EQ(SplitLines("03 01 02 05 04+12 06"), std::vector<std::string>{"03 01 02 05 04+12 06"});

  FCode set = Driver().NewFCode();
  ASSERT_FALSE(set.AddStr("01 02 03 04 05 06 07+01 02 03"));
  ASSERT_FALSE(set.Split());
  EXPECT_EQ(set.Count, 63);
}

TEST(DltCodec, SplitsAnyRangeOfTheSplitOrder) {
  ssq::testing::CheckRangedSplit(kCode, {"01 02 03 04 05 06+01 02 03", "07 06 05 04 03 02 01+03 02 01",
                                         "03 01 02 05 04+12 06", Numbers(1, 9) + "+" + Numbers(1, 12),
                                         Numbers(25, 35) + "+11 12"});
  EXPECT_EQ(kCode.SplitSize(GetFsBuffer(7)), 0u);
}

TEST(DltCodec, BinaryAndDecimalForms) {
  ByteBuffer r = MustNew("03 01 02 05 04+12 06");
  auto [front, back] = ToDynByteArray(r);
  EXPECT_EQ(front, (std::vector<std::uint8_t>{3, 1, 2, 5, 4}));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{12, 6}));
  kCode.ToBin(r);
  EXPECT_TRUE(r.IsBin);
  EXPECT_EQ(r.B, (NumberBytes{0x1f, 0, 0, 0, 0, 0x20, 0x08}));
  std::tie(front, back) = ToDynByteArray(r);
  EXPECT_EQ(front, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{6, 12}));
  EXPECT_EQ(kCode.String(r), "01 02 03 04 05+06 12");
  kCode.ToDec(r);
  EXPECT_FALSE(r.IsBin);
  EXPECT_EQ(r.B, (NumberBytes{1, 2, 3, 4, 5, 6, 12}));

  // Two backs in one byte are both kept.
  ByteBuffer same = MustNew("35 34 33 09 08+02 01");
  kCode.ToBin(same);
  EXPECT_EQ(same.B, (NumberBytes{0x80, 0x01, 0, 0, 0x07, 0x03, 0}));
}

TEST(DltCodec, HitsAgainstADraw) {
  ByteBuffer draw = MustNew("01 02 03 04 05+06 07");
  kCode.ToBin(draw);
  struct Case {
    std::string text;
    std::int64_t hit;
  };
  const std::vector<Case> cases = {
      {"05 04 03 02 01+07 06", 5 + 2 * 256},
      {"01 02 03 30 31+06 12", 3 + 256},
      {"10 11 12 13 14+01 02", 0},
      {"01 02 03 04 05 06+06 07 08", 5 + 2 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteBuffer r = MustNew(c.text);
    kCode.ToBin(r);
    EXPECT_EQ(kCode.BinHit(r, draw), c.hit);
  }
  ByteBuffer a = MustNew("01 09 17 25 33+01 09");
  kCode.ToBin(a);
  const bool some[5] = {false, true, false, true, true};
  const bool one[1] = {true};
  EXPECT_EQ(kCode.BinHitBy(a, a, some), 3 + 2 * 256);
  EXPECT_EQ(kCode.BinHitBy(a, a, one), 1 + 2 * 256);
}

TEST(DltCodec, ConvertsIntoSmallerCompounds) {
  const std::vector<std::uint8_t> fronts = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<std::uint8_t> backs = {1, 2, 3};
  auto set = Convert(fronts, backs, 6, 2);
  ASSERT_TRUE(set.ok());
  ASSERT_EQ(set->Count, 21);
  EXPECT_EQ(set->GetText(0), "01 02 03 04 05 06+01 02");
  EXPECT_EQ(set->GetText(1), "01 02 03 04 05 06+01 03");
  EXPECT_EQ(set->GetText(20), "02 03 04 05 06 07+02 03");
  for (std::size_t i = 0; i < set->List.size(); ++i) EXPECT_EQ(kCode.Count(set->List.At(i)), 6);

  auto whole = Convert(fronts, backs, 7, 3);
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(whole->Count, 1);
  EXPECT_EQ(whole->GetText(0), "01 02 03 04 05 06 07+01 02 03");

  auto tooFew = Convert(fronts, backs, 8, 2);
  ASSERT_FALSE(tooFew.ok());
  EXPECT_EQ(tooFew.error().message(), "号码选择有误无法转换");
  EXPECT_FALSE(Convert(fronts, backs, 6, 4).ok());

  auto none = Convert(fronts, backs, 0, 2);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->Count, 0);

  // Numbers without a place in the seven bytes are left out, not written past them.
  const std::vector<std::uint8_t> wide = {1, 40, 41, 200};
  EXPECT_EQ(NewRedFs(wide).B, (NumberBytes{0x01, 0, 0, 0, 0x80, 0, 0}));
  const std::vector<std::uint8_t> wideBack = {1, 16, 17, 30};
  EXPECT_EQ(NewBlueFs(wideBack).B, (NumberBytes{0, 0, 0, 0, 0, 0x01, 0x80}));
}

TEST(DltCodec, HashRemarkRegistrationAndOperationsNotOffered) {
  const std::uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(kCode.Hash(bytes), 0x07060504030201ull);
  code c;
  EXPECT_FALSE(c.SetRemark("x"));
  EXPECT_EQ(*c.GetRemark(), "");
  FCode set = Driver().NewFCode();
  EXPECT_THROW(kCode.Merge(set), std::logic_error);
  EXPECT_THROW(kCode.MergeByCount(set, Range{}), std::logic_error);
  Randomizer pick;
  EXPECT_EQ(kCode.Random(pick).error().message(), "implement me");

  RegisterCodec();
  auto g = NewGameFCode(lot::kDlt);
  ASSERT_TRUE(g.ok());
  EXPECT_FALSE(g->AddStr("01 02 03 04 05+06 07"));
}

TEST(DltCodec, ReadsRealDraws) {
  std::ifstream in(std::string(TW_FIXTURES_DIR) + "/draws/dlt.csv");
  ASSERT_TRUE(in);
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string numbers = line.substr(line.rfind(',') + 1);
    SCOPED_TRACE(numbers);
    EXPECT_FALSE(kCode.IsFs(numbers));
    auto r = kCode.NewDs(numbers);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(kCode.String(*r), numbers);
    ++rows;
  }
  EXPECT_EQ(rows, 300);
}

TEST(DltCodec, RandomTextsNeverCrashAndReadBackAsPrinted) {
  ssq::testing::CheckRandomTexts(kCode, "无效大乐透号码: ", kFrontMax, kBackMax, 20261219);
}

}  // namespace
}  // namespace tw::filter::utils::dlt
