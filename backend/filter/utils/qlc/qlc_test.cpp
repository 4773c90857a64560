// The two one-zone ball codecs: seven-of-30 and five-of-15.
#include "backend/filter/utils/qlc/qlc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/ssq/codec_testing.h"
#include "backend/filter/utils/swxw/swxw.h"

namespace tw::filter::utils {
namespace {

// The tests share these two constant codecs; every codec method called on them is const.
const qlc::code kQlc;
const swxw::code kSwxw;

using ssq::testing::Numbers;

// Prints each single of a split in the order Split appended it, so the tests can check both
// content and order.
std::vector<std::string> SplitTexts(const Code& code, const ByteBuffer& r) {
  BufferList out;
  code.Split(r, out);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < out.size(); ++i) texts.push_back(code.String(out.At(i)));
  return texts;
}

struct ReadCase {
  const Code* code;
  std::string text;
  bool fs;
  std::string printed;
  std::int64_t bets;
};

TEST(BallCodecs, ReadPrintAndCount) {
  // The bets are C(n, 7) or C(n, 5) over the distinct main numbers: 9 numbers give 36 and 30 give
  // 2035800 for the first codec, 8 give 56 and 15 give 3003 for the second. For the first, numbers
  // after the plus add nothing; for the second they count like the others.
  const std::vector<ReadCase> cases = {
      {&kQlc, "01 02 03 04 05 06 07", false, "01 02 03 04 05 06 07", 1},
      {&kQlc, "07 06 05 04 03 02 01", false, "07 06 05 04 03 02 01", 1},  // text order kept
      {&kQlc, "0102030405 06,07", false, "01 02 03 04 05 06 07", 1},
      {&kQlc, "01 02 03 04 05 06 07 08", true, "01 02 03 04 05 06 07 08", 8},
      {&kQlc, "01 02 03 04 05 06 07+08", true, "01 02 03 04 05 06 07+08", 1},
      {&kQlc, "01 02 03 04 05 06 07|08\t09", true, "01 02 03 04 05 06 07+08 09", 1},
      {&kQlc, "30 29 28 27 26 25 24 23 22+17 30", true, "22 23 24 25 26 27 28 29 30+17 30", 36},
      {&kQlc, "01 01 01 01 01 01 01 02", true, "01 02", 0},  // repeats count in the parse, not in the bets
      {&kQlc, Numbers(1, 30), true, Numbers(1, 30), 2035800},
      {&kSwxw, "01 02 03 04 05", false, "01 02 03 04 05", 1},
      {&kSwxw, "15 01 03 08 11", false, "15 01 03 08 11", 1},
      {&kSwxw, "01 02 03 04 05 06", true, "01 02 03 04 05 06", 6},
      {&kSwxw, "01 02 03+04 05 06", true, "01 02 03 04 05 06", 6},
      {&kSwxw, "09 10 11 12 13 14 15 01", true, "01 09 10 11 12 13 14 15", 56},
      {&kSwxw, Numbers(1, 15), true, Numbers(1, 15), 3003},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.code->IsFs(c.text), c.fs);
    auto r = c.code->New(c.text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->IsFs, c.fs);
    // A compound is stored as a bit map from the start, so both flags go together here, while a
    // single stays decimal until ToBin.
    EXPECT_EQ(r->IsBin, c.fs);
    EXPECT_EQ(c.code->String(*r), c.printed);
    EXPECT_EQ(c.code->Count(*r), c.bets);
    EXPECT_TRUE(c.code->CheckLen(r->Len, r->IsFs, r->IsBin, r->Style));
  }
  // A single stops after the seventh number: the special number is not read.
  auto ds = kQlc.NewDs("01 02 03 04 05 06 07+08");
  ASSERT_TRUE(ds.ok());
  EXPECT_EQ(kQlc.String(*ds), "01 02 03 04 05 06 07");
  // The eighth byte of a draw single is its special number.
  ByteBuffer draw = GetBuffer(8);
  // The record is filled by hand, because the readers produce only seven-byte singles.
  draw.Set(std::vector<std::uint8_t>{1, 5, 9, 12, 20, 25, 30, 8});
  EXPECT_EQ(kQlc.String(draw), "01 05 09 12 20 25 30+08");
}

TEST(BallCodecs, RefuseWithTheGamesMessages) {
  // The texts cover numbers out of range in either zone, too few numbers, and a compound whose
  // eight pairs include only six main numbers. The message must repeat the text unchanged.
  const struct {
    const Code* code;
    std::string text;
    std::string message;
  } cases[] = {
      {&kQlc, "31 01 02 03 04 05 06", "无效七乐彩号码: 31 01 02 03 04 05 06"},
      {&kQlc, "00 01 02 03 04 05 06", "无效七乐彩号码: 00 01 02 03 04 05 06"},
      {&kQlc, "01 02 03 04 05 06", "无效七乐彩号码: 01 02 03 04 05 06"},
      {&kQlc, "1 2 3 4 5 6 7 8 9 10 11 12 13 14", "无效七乐彩号码: 1 2 3 4 5 6 7 8 9 10 11 12 13 14"},
      {&kQlc, "01 02 03 04 05 06 07 08+31", "无效七乐彩号码: 01 02 03 04 05 06 07 08+31"},
      {&kQlc, "01 02 03 04 05 06+07 08", "无效七乐彩号码: 01 02 03 04 05 06+07 08"},
      {&kQlc, "", "无效七乐彩号码: "},
      {&kSwxw, "16 01 02 03 04", "无效15选5号码: 16 01 02 03 04"},
      {&kSwxw, "01 02 03 04", "无效15选5号码: 01 02 03 04"},
      {&kSwxw, "1 2 3 4 5 6 7 8 9 10 11 12 13 14", "无效15选5号码: 1 2 3 4 5 6 7 8 9 10 11 12 13 14"},
      {&kSwxw, "01 02 03 04 05 16", "无效15选5号码: 01 02 03 04 05 16"},
  };
  for (const auto& c : cases) {
    auto r = c.code->New(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Called directly, this single reader refuses a sixth number, whereas the other codec's reader
  // stops after its seventh and ignores the rest.
  auto six = kSwxw.NewDs("01 02 03 04 05 06");
  ASSERT_FALSE(six.ok());
  EXPECT_EQ(six.error().message(), "无效15选5号码: 01 02 03 04 05 06");
  // Long input never writes past the fixed places.
  const std::string longText = Numbers(1, 30) + " " + Numbers(1, 30) + "+" + Numbers(1, 30);
  // Ninety numbers still fit the nine bytes, since a repeated number sets the same bit again.
  auto fs = kQlc.New(longText);
  ASSERT_TRUE(fs.ok());
  EXPECT_EQ(fs->Len, qlc::kBinLen);
  EXPECT_EQ(kQlc.String(*fs), Numbers(1, 30) + "+" + Numbers(1, 30));
}

TEST(BallCodecs, SplitConvertHitAndHash) {
  // C(8, 7) = 8 singles, each leaving out one number: the first lacks 08 and the last lacks 01.
  const auto eight = SplitTexts(kQlc, *kQlc.New("01 02 03 04 05 06 07 08"));
  ASSERT_EQ(eight.size(), 8u);
  EXPECT_EQ(eight.front(), "01 02 03 04 05 06 07");
  EXPECT_EQ(eight.back(), "02 03 04 05 06 07 08");
  // The special number takes no part in the split, so a draw yields its one main selection.
  EXPECT_EQ(SplitTexts(kQlc, *kQlc.New("01 02 03 04 05 06 07+08")),
            std::vector<std::string>{"01 02 03 04 05 06 07"});
  const auto six = SplitTexts(kSwxw, *kSwxw.New("01 02 03 04 05 06"));
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six.front(), "01 02 03 04 05");
  EXPECT_EQ(six.back(), "02 03 04 05 06");

  // The numbers are given out of order on purpose: the bit map forgets the order, so they come
  // back ascending.
  ByteBuffer s = *kQlc.New("05 03 01 02 04 06 07");
  kQlc.ToBin(s);
  EXPECT_TRUE(s.IsBin);
  EXPECT_FALSE(s.IsFs);
  EXPECT_EQ(s.Len, 9);
  EXPECT_EQ(kQlc.String(s), "01 02 03 04 05 06 07");
  kQlc.ToDec(s);
  EXPECT_EQ(kQlc.String(s), "01 02 03 04 05 06 07");
  EXPECT_FALSE(s.IsBin);
  const ByteBuffer dec = s;
  // Converting a record that is already decimal must change nothing.
  kQlc.ToDec(s);
  EXPECT_TRUE(s.Equal(dec));
  ByteBuffer fs = *kQlc.New("01 02 03 04 05 06 07 08");
  const ByteBuffer fsBefore = fs;
  // Compounds pass through both conversions untouched, since they have no decimal form to go to.
  kQlc.ToDec(fs);
  kQlc.ToBin(fs);
  EXPECT_TRUE(fs.Equal(fsBefore));

  const ByteBuffer drawn = *kQlc.New("01 02 03 04 05 06 07+08");
  // The bet shares 01, 02 and 03 with the draw's main numbers, and its 08 meets the draw's special
  // number, which adds 256.
  ByteBuffer bet = *kQlc.New("01 02 03 10 11 12 08");
  kQlc.ToBin(bet);
  EXPECT_EQ(kQlc.BinHit(drawn, bet), 3 + 256);
  EXPECT_THROW(kQlc.BinHitBy(drawn, bet, {}), std::logic_error);

  // The same five numbers in opposite order must give equal bit maps, and with them equal hashes
  // and five hits.
  ByteBuffer a = *kSwxw.New("01 03 08 11 15");
  ByteBuffer b = *kSwxw.New("15 11 08 03 01");
  kSwxw.ToBin(a);
  kSwxw.ToBin(b);
  EXPECT_EQ(a.Len, 5);
  EXPECT_EQ(kSwxw.BinHit(a, b), 5);
  // Numbers 1, 3 and 8 set bits 0, 2 and 7 of the low byte; 11 and 15 set bits 2 and 6 of the
  // next.
  EXPECT_EQ(kSwxw.Hash(a.Numbers()), 0b01000100'10000101u);
  EXPECT_EQ(kSwxw.Hash(a.Numbers()), kSwxw.Hash(b.Numbers()));
  ByteBuffer c = *kSwxw.New("01 03 08 11 14");
  kSwxw.ToBin(c);
  EXPECT_NE(kSwxw.Hash(a.Numbers()), kSwxw.Hash(c.Numbers()));
  // Swapping 15 for 14 loses one shared bit, which must change both the hash and the hit count.
  EXPECT_EQ(kSwxw.BinHit(a, c), 4);
  kSwxw.ToDec(b);
  EXPECT_EQ(kSwxw.String(b), "01 03 08 11 15");

  // The eighth byte, 99, must leave no trace in the hash of the first seven, where byte 0 sits
  // lowest.
  const std::uint8_t seven[] = {1, 2, 3, 4, 5, 6, 7, 99};
  EXPECT_EQ(kQlc.Hash(seven), 0x07060504030201u);
  EXPECT_EQ(kQlc.CodeOf(drawn)->front(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(kSwxw.CodeOf(a).error().message(), "implement me");
  // The set is empty; only the exceptions matter here.
  FCode set(std::make_shared<qlc::code>());
  EXPECT_THROW(kQlc.Merge(set), std::logic_error);
  EXPECT_THROW(kSwxw.Merge(set), std::logic_error);
}

TEST(BallCodecs, RandomTextsNeverCrash) {
  // Both codecs go through the shared random-text check, each with the prefix of its own refusal
  // message.
  ssq::testing::CheckRandomTexts(kQlc, "无效七乐彩号码: ", 30, 30, 11, true);
  ssq::testing::CheckRandomTexts(kSwxw, "无效15选5号码: ", 15, 15, 12, true);
}

}  // namespace
}  // namespace tw::filter::utils
