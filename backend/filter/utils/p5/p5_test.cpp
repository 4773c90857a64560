/*
 * Exercises the p5 codec through one constant instance, from reading and printing to splitting,
 * conversion and hit counting, plus the operations it does not offer. Fixed tables hold the
 * expected results, and the last test sends seeded random texts along the same path of reading,
 * splitting and rereading. Splits are compared as printed texts, so a mistake in String can
 * surface in the split tests too.
 */
#include "backend/filter/utils/p5/p5.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/range.h"
#include "backend/filter/utils/ssq/codec_testing.h"

namespace tw::filter::utils::p5 {
namespace {

const code kCode;

std::vector<std::string> SplitTexts(const ByteBuffer& r) {
  BufferList out;
  kCode.Split(r, out);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < out.size(); ++i) texts.push_back(kCode.String(out.At(i)));
  return texts;
}

TEST(FiveDigitCodec, ReadsPrintsAndCountsEveryForm) {
  struct Case {
    std::string text;
    std::string printed;
    std::int64_t bets;
    bool fs;
  };
  // The bets are the product of the digit counts: 01,23,4,5,6789 gives 2 x 2 x 1 x 1 x 4 = 16, and
  // five full positions give 100000.
  const std::vector<Case> cases = {
      {"12345", "12345", 1, false},
      {"1 2 3 4 5", "12345", 1, false},
      {"1,2,3,4,5", "12345", 1, false},
      {"1-2-3-4-5", "12345", 1, false},
      {"01,23,4,5,6789", "01,23,4,5,6789", 16, true},
      {"(01)(23)456", "01,23,4,5,6", 4, true},
      {"0123456789,0123456789,0123456789,0123456789,0123456789",
       "0123456789,0123456789,0123456789,0123456789,0123456789", 100000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = kCode.New(c.text);
    // The test must end here on a refusal, because the lines below dereference r.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(kCode.String(*r), c.printed);
    EXPECT_EQ(kCode.Count(*r), c.bets);
    EXPECT_EQ(r->IsFs, c.fs);
    EXPECT_EQ(r->Len, c.fs ? kBinLen : kLen);
    EXPECT_TRUE(kCode.CheckLen(r->Len, r->IsFs, r->IsBin, r->Style));
    // The printed form has to read back to an equal record even where it differs from the input,
    // as for (01)(23)456.
    auto back = kCode.New(kCode.String(*r));
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->Equal(*r));
  }
}

TEST(FiveDigitCodec, RefusesWithThePositionCount) {
  // Wrong position counts, a letter and an unclosed bracket must all be refused, with the whole
  // text quoted in the message.
  for (const char* t : {"1234", "123456", "12a45", "1,2,3,4", "", "1 2 3 4 5 6", "(12)(3"}) {
    SCOPED_TRACE(t);
    auto r = kCode.New(t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), std::string("无效排列5号码: ") + t);
  }
}

TEST(FiveDigitCodec, GroupReaderOfOtherPositionCounts) {
  // CoLen changes what the readers demand, while Len stays five. Here 01 means two positions
  // holding 0 and 1, not one position with two digits.
  const code two(2);
  EXPECT_EQ(two.Len(), 5);
  auto r = two.New("01");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Len, 2);
  EXPECT_EQ(ToDynByteArray(*r), (std::vector<std::vector<std::uint8_t>>{{0}, {1}}));
  auto refused = two.New("012");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "无效排列2号码: 012");
  const code four(4);
  auto g = four.New("0123");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(ToDynByteArray(*g), (std::vector<std::vector<std::uint8_t>>{{0}, {1}, {2}, {3}}));
}

TEST(FiveDigitCodec, SplitsFromAnyIndexInSplitsOrder) {
  // One large compound splits on many workers through this.
  ssq::testing::CheckRangedSplit(kCode, {"01,23,4,5,6789", "12345", "0123456789,0123456789,5,0123456789,79"});
  ByteBuffer bin = *kCode.New("01,23,4,5,6789");
  kCode.ToBin(bin);
  BufferList whole;
  kCode.Split(bin, whole);
  EXPECT_EQ(kCode.SplitSize(bin), whole.size());
}

TEST(FiveDigitCodec, SplitsConvertsAndCountsHits) {
  const auto singles = SplitTexts(*kCode.New("01,23,4,5,6789"));
  ASSERT_EQ(singles.size(), 16u);
  // The last position turns fastest: 02456 to 02459 use up 6789 before the second position moves
  // from 2 to 3.
  EXPECT_EQ((std::vector<std::string>(singles.begin(), singles.begin() + 5)),
            (std::vector<std::string>{"02456", "02457", "02458", "02459", "03456"}));
  EXPECT_EQ(singles.back(), "13459");

  ByteBuffer a = *kCode.New("12345");
  kCode.ToBin(a);
  EXPECT_EQ(a.Len, kBinLen);
  ByteBuffer b = *kCode.New("12395");
  kCode.ToBin(b);
  EXPECT_EQ(kCode.BinHit(a, b), 4);
  // The compound holds both 4 and 9 at the fourth position, so each digit of 12345 finds its bit.
  EXPECT_EQ(kCode.BinHit(a, *kCode.New("1,2,3,49,5")), 5);
  kCode.ToDec(a);
  EXPECT_TRUE(a.Equal(*kCode.New("12345")));
  ByteBuffer fs = *kCode.New("01,23,4,5,6789");
  const ByteBuffer before = fs;
  kCode.ToBin(fs);
  EXPECT_TRUE(fs.Equal(before));
  const std::vector<std::uint8_t> x{1, 2, 3, 4, 5}, y{1, 0, 3, 0, 5};
  EXPECT_EQ(Hit(x, y), 3);
  std::vector<std::uint8_t> bytes(kBinLen, 0);
  bytes[0] = 0x01;
  // Byte 9 lands 9 x 4 = 36 bits up, which pins the 4-bit step of the packing.
  bytes[9] = 0x02;
  EXPECT_EQ(kCode.Hash(bytes), 0x01u | (std::uint64_t{0x02} << 36));
}

TEST(FiveDigitCodec, UnsupportedOperations) {
  FCode set = NewFCode();
  EXPECT_THROW(kCode.MergeByCount(set, Range{}), std::logic_error);
  BufferList out;
  EXPECT_EQ(kCode.Extend(*kCode.New("12345"), out).message(), "implement me");
  EXPECT_FALSE(kCode.CheckLen(5, true, false, 0));
  EXPECT_FALSE(kCode.CheckLen(10, false, false, 0));
}

TEST(FiveDigitCodec, RandomTextsNeverCrash) {
  static const std::string kPieces[] = {"1", "2", "9", "0", " ", ",", "-", "|", "(", ")", "+", "\t", "a", "123", "89"};
  // The fixed seed makes each run try the same texts, built from zero to eleven of these pieces,
  // so a failure can be repeated.
  std::mt19937 rng(5);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
    auto r = kCode.New(text);
    if (!r.ok()) {
      EXPECT_EQ(r.error().message(), "无效排列5号码: " + text);
      continue;
    }
    const auto singles = SplitTexts(*r);
    // Split and Count reach the number of bets by different ways and must agree, for singles and
    // compounds alike.
    EXPECT_EQ(static_cast<std::int64_t>(singles.size()), kCode.Count(*r)) << text;
    auto back = kCode.New(kCode.String(*r));
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(SplitTexts(*back), singles) << text;
  }
}

}  // namespace
}  // namespace tw::filter::utils::p5
