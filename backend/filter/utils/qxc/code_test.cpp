/*
 * Exercises the seven-position codec through one shared constant instance, going from text to
 * record and back. Texts are read with New, and the printed form, the count or the singles from
 * Split are compared with what is expected. SplitTexts turns those singles into text, so their
 * order and content are checked together. The merge test works on an FCode set, and the last test
 * holds Count, Split and String against one another on random texts.
 */
#include "backend/filter/utils/qxc/code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/range.h"
#include "backend/filter/utils/ssq/codec_testing.h"

namespace tw::filter::utils::qxc {
namespace {

const code kCode;

std::vector<std::string> SplitTexts(const ByteBuffer& r) {
  BufferList out;
  kCode.Split(r, out);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < out.size(); ++i) texts.push_back(kCode.String(out.At(i)));
  return texts;
}

TEST(SevenPositionCodec, ReadsPrintsAndCountsEveryForm) {
  struct Case {
    std::string text;
    std::string printed;
    std::int64_t bets;
    bool fs;
    bool readsBack = true;
  };
  // Bets are the product of the number counts: 2 x 2 x 3 = 12 for "12 34 5 6 7 8+0 1 2", and 10^6
  // x 15 = 15000000 for the last row. In "012345 6 7 8 9 1+2" the first group fills positions 1-6
  // and the other six numbers all go to the seventh, printed in ascending order.
  const std::vector<Case> cases = {
      {"1234567", "1 2 3 4 5 6+7", 1, false},
      {"123456+14", "1 2 3 4 5 6+14", 1, false},
      {"1 2 3 4 5 6+14", "1 2 3 4 5 6+14", 1, false},
      {"123456 7", "1 2 3 4 5 6+7", 1, false},
      {"1,2,3,4,5,6,78", "1 2 3 4 5 6+7 8", 2, true},
      {"1 2 3 4 5 6+0 1", "1 2 3 4 5 6+0 1", 2, true},
      {"123456 7 8", "1 2 3 4 5 6+7 8", 2, true},
      {"12 34 5 6 7 8+0 1 2", "12 34 5 6 7 8+0 1 2", 12, true},
      {"(12)34567(0123)", "12 3 4 5 6 7+0 1 2 3", 8, true},
      {"012345 6 7 8 9 1+2", "0 1 2 3 4 5+1 2 6 7 8 9", 6, true},
      {"1 2 3 4 5 6+0123", "1 2 3 4 5 6+0", 1, false},
      {"1+23 4 5 6 7 8", "1 14 4 5 6 7+8", 1, false, false},  // 14 at position 2 reads back as 1, 4
      {"12 3 4 5 6 7+8 10 14", "12 3 4 5 6 7+8 10 14", 6, true},
      {"0123456789 0123456789 0123456789 0123456789 0123456789 0123456789+0 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
       "0123456789 0123456789 0123456789 0123456789 0123456789 0123456789+0 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
       15000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = kCode.New(c.text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(kCode.String(*r), c.printed);
    EXPECT_EQ(kCode.Count(*r), c.bets);
    EXPECT_EQ(r->IsFs, c.fs);
    EXPECT_EQ(r->Len, c.fs ? kBinLen : kLen);
    EXPECT_TRUE(kCode.CheckLen(r->Len, r->IsFs, r->IsBin, r->Style));
    auto back = kCode.New(kCode.String(*r));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->Equal(*r), c.readsBack);
  }
  // The numbers of the singles.
  EXPECT_EQ(ToDynByteArray(*kCode.New("1+23 4 5 6 7 8")),
            (std::vector<std::vector<std::uint8_t>>{{1}, {14}, {4}, {5}, {6}, {7}, {8}}));
  // Once six groups are done, bracketed digits stand alone, so 0 to 3 arrive as four groups and
  // all land at the seventh position.
  EXPECT_EQ(ToDynByteArray(*kCode.New("(12)34567(0123)")),
            (std::vector<std::vector<std::uint8_t>>{{1, 2}, {3}, {4}, {5}, {6}, {7}, {0, 1, 2, 3}}));
}

TEST(SevenPositionCodec, SixNumbersAtTheFirstPositionDoNotReadBack) {
  auto r = kCode.New("012345 1 2 3 4 5 6 7");  // six digits written together are positions 1-6
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(kCode.String(*r), "0 1 2 3 4 5+1 2 3 4 5 6 7");
  ByteBuffer wide = *kCode.New("12 3 4 5 6 7+8");
  wide.B[0] = 0x3f;  // 0-5 at the first position, which no text can give
  EXPECT_EQ(kCode.Count(wide), 6);
  EXPECT_EQ(kCode.String(wide), "012345 3 4 5 6 7+8");
  auto back = kCode.New(kCode.String(wide));
  ASSERT_TRUE(back.ok());
  EXPECT_FALSE(back->Equal(wide));
  // The six leading digits become positions 1-6, and the other groups, 3 to 7 and the 8 after the
  // plus, gather at the seventh.
  EXPECT_EQ(ToDynByteArray(*back)[6], (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 8}));
}

TEST(SevenPositionCodec, RefusesWithTheGamesMessage) {
  // The refusals come from different checks: "12345678" is one group, "123456 78" gives 7 + 8 + 9
  // = 24, "+0 15" gives 10 + 5 = 15, and the unclosed "(6" is dropped, which leaves five groups.
  for (const char* t : {"12345678", "123456 78", "", "abc", "+", "1 2 3 4 5", "1+99 4 5 6 7 8", "1 2 3 4 5 6+15",
                        "1 2 3 4 5 6+0 15", "1 2 3 4 5 6 7 8+19", "1 2 3,4 5(6"}) {
    SCOPED_TRACE(t);
    auto r = kCode.New(t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), std::string("无效七星彩号码: ") + t);
  }
}

TEST(SevenPositionCodec, SplitsInNestedOrderAndHashes) {
  const auto singles = SplitTexts(*kCode.New("12 34 5 6 7 8+0 1 2"));
  ASSERT_EQ(singles.size(), 12u);
  EXPECT_EQ(singles.front(), "1 3 5 6 7 8+0");
  EXPECT_EQ(singles[1], "1 3 5 6 7 8+1");
  // The three numbers of position 7 run through before position 2 moves on, so index 3 is the
  // first single with a 4 there.
  EXPECT_EQ(singles[3], "1 4 5 6 7 8+0");
  EXPECT_EQ(singles.back(), "2 4 5 6 7 8+2");
  EXPECT_EQ(SplitTexts(*kCode.New("1234567")), std::vector<std::string>{"1 2 3 4 5 6+7"});

  ByteBuffer a = *kCode.New("1 2 3 4 5 6+14");
  kCode.ToBin(a);
  EXPECT_EQ(a.Len, kBinLen);
  EXPECT_EQ(a.B[13], 1u << 6);
  EXPECT_EQ(kCode.String(a), "1 2 3 4 5 6+14");
  EXPECT_EQ(SplitTexts(a), std::vector<std::string>{"1 2 3 4 5 6+14"});
  ByteBuffer b = *kCode.New("1 2 0 4 5 6+14");
  kCode.ToBin(b);
  // The codes differ only at position 3, so five of the first six positions share a number, and
  // the seventh adds 1 x 256.
  EXPECT_EQ(kCode.BinHit(a, b), 5 + 256);

  std::vector<std::uint8_t> bytes(kBinLen, 0);
  bytes[0] = 0x01;
  bytes[1] = 0x10;
  bytes[13] = 0x40;
  EXPECT_EQ(kCode.Hash(bytes), 0x01u | (0x10u << 4) | (std::uint64_t{0x40} << 52));
}

TEST(SevenPositionCodec, SplitsFromAnyIndexInSplitsOrder) {
  // One large compound splits on many workers through this.
  ssq::testing::CheckRangedSplit(kCode, {"12 34 5 6 7 8+0 1 2", "1234567",
                                         "0123456789 0123456789 5 6 7 89+0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"});
  ByteBuffer bin = *kCode.New("12 34 5 6 7 8+0 1 2");
  kCode.ToBin(bin);
  BufferList whole;
  kCode.Split(bin, whole);
  EXPECT_EQ(kCode.SplitSize(bin), whole.size());
}

TEST(SevenPositionCodec, MergeKeepsExactlyTheSingles) {
  std::vector<std::string> input;
  FCode set = NewFCode();
  // A full 2 x 2 x 3 grid over positions 1, 4 and 7: each text has others that differ from it at
  // one position, so there is something to join.
  for (int a : {1, 2}) {
    for (int b : {4, 7}) {
      for (int last : {0, 9, 13}) {
        const std::string t = std::to_string(a) + " 2 3 " + std::to_string(b) + " 5 6+" + std::to_string(last);
        input.push_back(t);
        ASSERT_FALSE(set.AddStr(t));
      }
    }
  }
  set.Merge();
  EXPECT_LT(set.List.size(), input.size());
  std::vector<std::string> singles;
  for (std::size_t i = 0; i < set.List.size(); ++i) {
    for (auto& s : SplitTexts(set.List.At(i))) singles.push_back(std::move(s));
  }
  // Merging can change the order, so both lists are sorted; equality then shows that no single was
  // lost, added or doubled.
  std::sort(singles.begin(), singles.end());
  std::sort(input.begin(), input.end());
  EXPECT_EQ(singles, input);
}

TEST(SevenPositionCodec, UnsupportedOperations) {
  FCode set = NewFCode();
  EXPECT_THROW(kCode.MergeByCount(set, Range{}), std::logic_error);
  BufferList out;
  EXPECT_EQ(kCode.Extend(*kCode.New("1234567"), out).message(), "implement me");
  EXPECT_EQ(kCode.FormatString(out, "").error().message(), "implement me");
  EXPECT_EQ(kCode.Len(), 7);
  // One argument is wrong in each call: a compound of 7 bytes, 14 bytes not marked binary, a
  // length of 6, and a style other than 0.
  EXPECT_FALSE(kCode.CheckLen(7, true, false, 0));
  EXPECT_FALSE(kCode.CheckLen(14, false, false, 0));
  EXPECT_FALSE(kCode.CheckLen(6, false, false, 0));
  EXPECT_FALSE(kCode.CheckLen(7, false, false, 1));
}

// Random texts: refused with the game's message, or read into a combination
// whose printed text stands for the same bets.
TEST(SevenPositionCodec, RandomTextsNeverCrash) {
  static const std::string kPieces[] = {"1", "2", "9", "0", "14", " ", ",", "-", "|", "(", ")", "+", "\t",
                                        "a", "\xe3\x80\x80", "123456", "45", "78"};
  // A fixed seed repeats the same texts on every run, so a failing one can be reproduced.
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 16);
    for (int i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
    auto r = kCode.New(text);
    if (!r.ok()) {
      EXPECT_EQ(r.error().message(), "无效七星彩号码: " + text);
      continue;
    }
    EXPECT_GE(kCode.Count(*r), 1) << text;
    const auto singles = SplitTexts(*r);
    // For a compound, Count multiplies bit counts while Split builds the singles, so two separate
    // calculations are held against each other.
    EXPECT_EQ(static_cast<std::int64_t>(singles.size()), kCode.Count(*r)) << text;
    auto back = kCode.New(kCode.String(*r));
    ASSERT_TRUE(back.ok()) << text;
    // Six numbers at position 1 print as six digits together, which NewFs reads as positions 1-6.
    // The first two bytes are a bit pair only in a compound, hence the IsFs test first.
    if (r->IsFs && kBitCount[r->B[0]] + kBitCount[r->B[1]] == 6) continue;  // the one form that does not read back
    EXPECT_EQ(SplitTexts(*back), singles) << text;
  }
}

}  // namespace
}  // namespace tw::filter::utils::qxc
