/*
 * Checks the codec's reading, printing, bet counts, layouts, split order and hit scores against
 * values worked out by hand, then against stored draws and random texts. The tests share one const
 * codec and build records through MustNew, which reports a failed read and carries on with an
 * empty record. Tests of whole sets go through Driver and FCode instead. The draw test reads a
 * file under TW_FIXTURES_DIR, which the build has to define.
 */
#include "backend/filter/utils/ssq/ssq.h"

#include <gtest/gtest.h>

#include "backend/filter/utils/ssq/codec_testing.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"

namespace tw::filter::utils::ssq {
namespace {

const code kCode;

using ssq::testing::Numbers;

ByteBuffer MustNew(const std::string& text) { return ssq::testing::MustNew(kCode, text); }

TEST(SsqCodec, ReadsEveryAcceptedFormAndPrintsIt) {
  struct Case {
    std::string text;
    bool fs;
    std::string printed;
    std::int64_t bets;
  };
  // Singles keep the order read while compounds print ascending, because only the latter are bit
  // masks. "0 1" reads as 01, since a blank does not break a pair. Seven reds with one blue are
  // C(7, 6) = 7 bets, and the full board is C(33, 6) = 1107568 red choices times 16 blues.
  const std::vector<Case> cases = {
      {"01 02 03 04 05 06+07", false, "01 02 03 04 05 06+07", 1},
      {"01,02,03,04,05,06|07", false, "01 02 03 04 05 06+07", 1},
      {"01 02 03 04 05 06\t07", false, "01 02 03 04 05 06+07", 1},
      {"0 1 02 03 04 05 06+07", false, "01 02 03 04 05 06+07", 1},
      {"01\xe3\x80\x80" "02\xe3\x80\x80" "03 04 05 06 + 07", false, "01 02 03 04 05 06+07", 1},
      {"01 02 03 04 05 06++07", false, "01 02 03 04 05 06+07", 1},
      {"06 05 04 03 02 01+07", false, "06 05 04 03 02 01+07", 1},
      {"01 02 03 04 05 06 07+08", true, "01 02 03 04 05 06 07+08", 7},
      {"01 02 03 04 05 06+07 08", true, "01 02 03 04 05 06+07 08", 2},
      {"07 06 05 04 03 02 01+02 01", true, "01 02 03 04 05 06 07+01 02", 14},
      {Numbers(1, 10) + "+01 02 03", true, Numbers(1, 10) + "+01 02 03", 630},
      {"01 02 03 04 05 06+" + Numbers(1, 16), true, "01 02 03 04 05 06+" + Numbers(1, 16), 16},
      {"01 02 03 04 05 06+09", false, "01 02 03 04 05 06+09", 1},
      {"33 09 17 25 01 08+16 01", true, "01 08 09 17 25 33+01 16", 2},
      {Numbers(1, 33) + "+" + Numbers(1, 16), true, Numbers(1, 33) + "+" + Numbers(1, 16), 1107568 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kCode.IsFs(c.text), c.fs);
    const ByteBuffer r = MustNew(c.text);
    EXPECT_EQ(r.IsFs, c.fs);
    // A compound is binary from the moment it is read, and a single is decimal until ToBin.
    EXPECT_EQ(r.IsBin, c.fs);
    EXPECT_EQ(r.Len, 7);
    EXPECT_EQ(kCode.String(r), c.printed);
    EXPECT_EQ(kCode.Count(r), c.bets);
    // What String prints reads back as the same combination.
    EXPECT_TRUE(MustNew(kCode.String(r)).Equal(r));
  }
}

TEST(SsqCodec, RefusesBadTextWithTheWholeText) {
  std::string longText;
  // Gives 30000 red pairs, of which the seventh already repeats 01. Reading stops there, yet the
  // message must still carry the whole text.
  for (int i = 0; i < 5000; ++i) longText += "01 02 03 04 05 06 ";
  longText += "+07";
  const std::vector<std::string> bad = {
      "",
      "+",
      "|||",
      "1 2 3 4 5 6+7",                  // pairs 12 34 56
      "01 02 03 04 05 06 07",           // no separator: no blue
      "01 02 03 04 05+07",              // five reds
      "01 02 03 04 05 06+",             // no blue
      "+01 02 03 04 05 06 07",          // no red
      "00 02 03 04 05 06+07",           // red below range
      "01 02 03 04 05 34+07",           // red above range
      "01 02 03 04 05 06+17",           // blue above range
      "01 02 03 04 05 06+00",           // blue below range
      "01 01 02 03 04 05+07",           // repeated red in a single
      "01 01 02 03 04 05 06+07",        // repeated red in a compound
      "01 02 03 04 05 06+07 07",        // repeated blue
      "01 02 03 04 05 06 07 99+01",     // compound with a number out of range
      longText,                         // huge compound of repeats
      Numbers(1, 33) + " 40+" + Numbers(1, 16),
  };
  for (const std::string& text : bad) {
    // Cut short so that the huge text does not flood the output of a failure.
    SCOPED_TRACE(text.substr(0, 60));
    auto r = kCode.New(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "无效双色球号码: " + text);
  }
}

// Calling NewDs directly skips the choice between the readers, so its own limits have to hold. The
// last text has 49 numbers for seven places.
TEST(SsqCodec, SingleReaderNeverStoresMoreThanItsPlaces) {
  // Draw texts reach NewDs directly; extra numbers in either zone are refused.
  const std::vector<std::string> texts = {"01 02 03 04 05 06 07 08+09 10", "01 02 03 04 05 06+07 08",
                                         "01 02 03 04 05 06 07+08", Numbers(1, 33) + "+" + Numbers(1, 16)};
  for (const std::string& text : texts) {
    auto r = kCode.NewDs(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message(), "无效双色球号码: " + text);
  }
}

TEST(SsqCodec, BadLineAddsNothingToASet) {
  FCode set = Driver().NewFCode();
  // The returned error tests true only when something went wrong, so false means that the line was
  // added.
  EXPECT_FALSE(set.AddStr("01 02 03 04 05 06+07"));
  auto err = set.AddStr("01 02 03 04 05 06+17");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "无效双色球号码: 01 02 03 04 05 06+17");
  EXPECT_EQ(set.Count, 1);
  EXPECT_EQ(set.Len(), 1u);
}

// Splits a text and prints each piece, checking on the way that the pieces are decimal singles.
std::vector<std::string> SplitLines(const std::string& text) {
  BufferList out;
  kCode.Split(MustNew(text), out);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const ByteBuffer r = out.At(i);
    EXPECT_FALSE(r.IsFs);
    EXPECT_FALSE(r.IsBin);
    lines.push_back(kCode.String(r));
  }
  return lines;
}

TEST(SsqCodec, SplitsRedsOuterBluesInner) {
  const auto lines = SplitLines("07 06 05 04 03 02 01+02 01");
  // Seven choices of six reds, each with two blues. The first choice leaves out 07 and the last
  // leaves out 01.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "01 02 03 04 05 06+01");
  EXPECT_EQ(lines[1], "01 02 03 04 05 06+02");
  EXPECT_EQ(lines[2], "01 02 03 04 05 07+01");
  EXPECT_EQ(lines[13], "02 03 04 05 06 07+02");
  // Numbers are two digits wide throughout, so comparing the texts compares the numbers, and a
  // strict rise also rules out duplicates.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i - 1], lines[i]);

  const auto blues = SplitLines("01 02 03 04 05 06+" + Numbers(1, 16));
  ASSERT_EQ(blues.size(), 16u);
  for (int b = 1; b <= 16; ++b) EXPECT_EQ(blues[b - 1], "01 02 03 04 05 06+" + Numbers(b, b));

  EXPECT_EQ(SplitLines(Numbers(1, 10) + "+01 02 03").size(), 630u);
  // A single, in either form, splits into one copy of itself.
  EXPECT_EQ(SplitLines("06 05 04 03 02 01+07"), std::vector<std::string>{"06 05 04 03 02 01+07"});
}

TEST(SsqCodec, SplitsAnyRangeOfTheSplitOrder) {
  // The shapes differ in how many blues follow each choice of reds. With 16 blues and six reds
  // there is one red choice, so every range falls inside it; 14 reds with one blue give 3003
  // singles and a new red choice at each.
  ssq::testing::CheckRangedSplit(kCode, {"07 06 05 04 03 02 01+02 01", Numbers(1, 10) + "+01 02 03",
                                         "01 02 03 04 05 06+" + Numbers(1, 16), "06 05 04 03 02 01+07",
                                         Numbers(20, 33) + "+16"});
  // Too few numbers in a zone: no singles, nothing offered.
  EXPECT_EQ(kCode.SplitSize(GetFsBuffer(kLen)), 0u);
}

TEST(SsqCodec, SetSplitThroughTheDriver) {
  FCode set = Driver().NewFCode();
  ASSERT_FALSE(set.AddStr("01 02 03 04 05 06 07+01 02"));
  ASSERT_FALSE(set.Split());
  EXPECT_EQ(set.Count, 14);
  // The first text is a single and no longer the compound, so the set now holds the pieces.
  EXPECT_EQ(set.GetText(0), "01 02 03 04 05 06+01");
}

TEST(SsqCodec, BinaryAndDecimalForms) {
  ByteBuffer r = MustNew("06 05 04 03 02 01+09");
  auto [red, blue] = ToDynByteArray(r);
  EXPECT_EQ(red, (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(blue, (std::vector<std::uint8_t>{9}));

  kCode.ToBin(r);
  EXPECT_TRUE(r.IsBin);
  EXPECT_FALSE(r.IsFs);
  // Reds 1-6 are the six low bits of byte 0. Blue 9 is the first number of the second back byte,
  // so it sets bit 0 of byte 6.
  EXPECT_EQ(r.B, (NumberBytes{0x3f, 0, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(kCode.String(r), "01 02 03 04 05 06+09");
  EXPECT_EQ(kCode.Count(r), 1);
  std::tie(red, blue) = ToDynByteArray(r);
  EXPECT_EQ(red, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(blue, (std::vector<std::uint8_t>{9}));

  kCode.ToDec(r);
  EXPECT_FALSE(r.IsBin);
  // Ascending now, although the text ran from 06 down to 01: the masks do not keep the order.
  EXPECT_EQ(r.B, (NumberBytes{1, 2, 3, 4, 5, 6, 9}));

  ByteBuffer big = MustNew("33 25 17 09 01 02+16 01 03");  // bits at every byte edge
  // Reds 01 and 02 share byte 0, while 09, 17, 25 and 33 each open a byte of their own. Blues 01
  // and 03 make 0x05, and 16 is the top bit of the last byte.
  EXPECT_EQ(big.B, (NumberBytes{0x03, 0x01, 0x01, 0x01, 0x01, 0x05, 0x80}));
  // Compounds stay as they are.
  const ByteBuffer before = big;
  kCode.ToDec(big);
  kCode.ToBin(big);
  EXPECT_TRUE(big.Equal(before));
}

TEST(SsqCodec, HitsAgainstADraw) {
  ByteBuffer draw = MustNew("01 02 03 04 05 06+07");
  kCode.ToBin(draw);
  struct Case {
    std::string text;
    std::int64_t hit;
  };
  // A compound scores the numbers it shares with the draw, not its bets, so even the full board
  // gets 6 + 256.
  const std::vector<Case> cases = {
      {"01 02 03 04 05 06+07", 6 + 256},
      {"06 05 04 03 02 01+08", 6},
      {"01 02 03 10 11 12+07", 3 + 256},
      {"10 11 12 13 14 15+16", 0},
      {"01 02 03 04 05 06 07+07 08", 6 + 256},
      {Numbers(1, 33) + "+" + Numbers(1, 16), 6 + 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ByteBuffer r = MustNew(c.text);
    kCode.ToBin(r);
    EXPECT_EQ(kCode.BinHit(r, draw), c.hit);
  }

  // The shared reds 01, 09, 17, 25 and 33 lie in five different bytes, and the differing 02 and 03
  // both lie in byte 0. Each flag is therefore worth exactly one hit.
  ByteBuffer a = MustNew("01 09 17 25 33 02+07");
  kCode.ToBin(a);
  ByteBuffer b = MustNew("01 09 17 25 33 03+07");
  kCode.ToBin(b);
  const bool all[5] = {true, true, true, true, true};
  const bool firstTwo[5] = {true, true, false, false, false};
  const bool one[1] = {true};
  EXPECT_EQ(kCode.BinHitBy(a, b, all), 5 + 256);
  EXPECT_EQ(kCode.BinHitBy(a, b, firstTwo), 2 + 256);
  // A short flag list counts only the bytes it names.
  EXPECT_EQ(kCode.BinHitBy(a, b, one), 1 + 256);
  // With no flags the front counts nothing, but the blue hit remains because flags apply to front
  // bytes only.
  EXPECT_EQ(kCode.BinHitBy(a, b, {}), 256);
}

TEST(SsqCodec, HashRemarkAndOperationsNotOffered) {
  const std::uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  // The first byte is the lowest, so the digits read backwards.
  EXPECT_EQ(kCode.Hash(bytes), 0x07060504030201ull);
  code c;
  EXPECT_FALSE(c.SetRemark("x"));
  ASSERT_TRUE(c.GetRemark().ok());
  EXPECT_EQ(*c.GetRemark(), "");

  FCode set = Driver().NewFCode();
  // Caught by hand because the message is checked too; EXPECT_THROW below checks only the type.
  try {
    kCode.Merge(set);
    ADD_FAILURE() << "Merge did not fail";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "implement me");
  }
  EXPECT_THROW(kCode.MergeByCount(set, Range{}), std::logic_error);
  Randomizer pick;
  auto r = kCode.Random(pick);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "implement me");
  BufferList out;
  EXPECT_EQ(kCode.Extend(MustNew("01 02 03 04 05 06+07"), out).message(), "implement me");
}

TEST(SsqCodec, RegistersUnderItsGame) {
  RegisterCodec();
  auto set = NewGameFCode(lot::kSsq);
  ASSERT_TRUE(set.ok());
  EXPECT_FALSE(set->AddStr("01 02 03 04 05 06+07"));
  EXPECT_EQ(set->GetText(0), "01 02 03 04 05 06+07");
}

TEST(SsqCodec, ReadsEveryRealDraw) {
  std::ifstream in(std::string(TW_FIXTURES_DIR) + "/draws/ssq.csv");
  ASSERT_TRUE(in);
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a CRLF file on the line, where it would spoil the
    // comparison with the printed text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The numbers are the last column. Without a comma rfind gives npos, and adding 1 wraps to 0,
    // so the whole line is taken.
    const std::string numbers = line.substr(line.rfind(',') + 1);
    SCOPED_TRACE(numbers);
    EXPECT_FALSE(kCode.IsFs(numbers));
    auto r = kCode.NewDs(numbers);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(kCode.String(*r), numbers);
    ++rows;
  }
  // Without this count an empty or shortened file would pass unnoticed.
  EXPECT_EQ(rows, 300);
}

TEST(SsqCodec, RandomTextsNeverCrashAndReadBackAsPrinted) {
  // The fixed seed makes a failure repeatable with the same standard library; how std::shuffle
  // draws from the generator may differ between libraries. Repeats stay at the default false, as
  // both readers refuse repeated numbers and a text that is read stands for at least one bet.
  ssq::testing::CheckRandomTexts(kCode, "无效双色球号码: ", kRedMax, kBlueMax, 20261219);
}

}  // namespace
}  // namespace tw::filter::utils::ssq
