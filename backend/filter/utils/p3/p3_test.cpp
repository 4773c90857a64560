#include "backend/filter/utils/p3/p3.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"

namespace tw::filter::utils::p3 {
namespace {

const code kCode;

std::vector<std::string> SplitTexts(const ByteBuffer& r) {
  BufferList out;
  kCode.Split(r, out);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < out.size(); ++i) texts.push_back(kCode.String(out.At(i)));
  return texts;
}

TEST(ThreeDigitCodec, ReadsPrintsAndCountsEveryForm) {
  struct Case {
    std::string text;
    std::string printed;
    std::int64_t bets;
    std::uint8_t style;
  };
  const std::vector<Case> cases = {
      {"123", "123", 1, 0},
      {"012", "012", 1, 0},
      {"456+1", "456", 1, 0},
      {"1 2 3", "123", 1, 0},
      {"1,2,3", "123", 1, 0},
      {"1-2-3", "123", 1, 0},
      {"(1)(2)(3)", "123", 1, 0},
      {"12,3,4", "12,3,4", 2, 0},
      {"0123,45,89", "0123,45,89", 16, 0},
      {"(12)3(45)", "12,3,45", 4, 0},
      {"21,3,4", "12,3,4", 2, 0},
      {"0123456789,0123456789,0123456789", "0123456789,0123456789,0123456789", 1000, 0},
      {"Z3|12", "Z3|12", 2, 1},
      {"Z3|11", "Z3|1", 0, 1},
      {"Z3|9102", "Z3|0129", 12, 1},
      {"Z6|123", "Z6|123", 1, 2},
      {"Z6|0123456789", "Z6|0123456789", 120, 2},
      {"ZX|123", "ZX|123", 7, 3},
      {"AB|123", "ZX|123", 7, 3},
      {"|123", "ZX|123", 7, 3},
      {"ZX|1234", "ZX|1234", 16, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = kCode.New(c.text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(kCode.String(*r), c.printed);
    EXPECT_EQ(kCode.Count(*r), c.bets);
    EXPECT_EQ(r->Style, c.style);
    EXPECT_EQ(r->Len, r->IsFs ? kBinLen : kLen);
    EXPECT_TRUE(kCode.CheckLen(r->Len, r->IsFs, r->IsBin, r->Style));
    // The printed text reads back as the same combination, except a group
    // whose repeats shrink it below its play's size.
    auto back = kCode.New(kCode.String(*r));
    if (c.text == "Z3|11") {
      EXPECT_FALSE(back.ok());
      continue;
    }
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->Equal(*r));
  }
}

TEST(ThreeDigitCodec, RefusesWithTheGamesMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"12", "无效3D、排列3号码: 12"},
      {"1234", "无效3D、排列3号码: 1234"},
      {"12a", "无效3D、排列3号码: 12a"},
      {"+456", "无效3D、排列3号码: +456"},
      {"1234+5", "无效3D、排列3号码: 1234"},
      {"1,2", "无效3D、排列3号码: 1,2"},
      {"1,2,3,4", "无效3D、排列3号码: 1,2,3,4"},
      {"1 2 3+4", "无效3D、排列3号码: 1 2 3+4"},
      {"(12", "无效3D、排列3号码: (12"},
      {"1|2|3", "无效号码"},
      {"Z3|1", "无效3D、排列3号码: Z3|1"},
      {"Z6|12", "无效3D、排列3号码: Z6|12"},
      {"ZX|12", "无效3D、排列3号码: ZX|12"},
      {"Z6|12a", "无效3D、排列3号码: Z6|12a"},
      {"Z6|1 2 3", "无效3D、排列3号码: Z6|1 2 3"},
      {"", "无效3D、排列3号码: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = kCode.New(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ThreeDigitCodec, SplitsConvertsAndCountsHits) {
  EXPECT_EQ(SplitTexts(*kCode.New("12,3,45")), (std::vector<std::string>{"134", "135", "234", "235"}));
  // A group is split as its direct product whatever its style.
  const auto z6 = SplitTexts(*kCode.New("Z6|123"));
  ASSERT_EQ(z6.size(), 27u);
  EXPECT_EQ(z6.front(), "111");
  EXPECT_EQ(z6[1], "112");
  EXPECT_EQ(z6.back(), "333");
  EXPECT_EQ(SplitTexts(*kCode.New("0123456789,0123456789,0123456789")).size(), 1000u);

  ByteBuffer a = *kCode.New("123");
  kCode.ToBin(a);
  EXPECT_TRUE(a.IsBin);
  EXPECT_EQ(kCode.String(a), "1,2,3");
  EXPECT_EQ(SplitTexts(a), std::vector<std::string>{"123"});
  ByteBuffer b = *kCode.New("124");
  kCode.ToBin(b);
  EXPECT_EQ(kCode.BinHit(a, b), 2);
  EXPECT_EQ(kCode.BinHit(a, *kCode.New("0123,45,89")), 1);
  kCode.ToDec(a);
  EXPECT_EQ(kCode.String(a), "123");
  ByteBuffer fs = *kCode.New("12,3,4");
  const ByteBuffer before = fs;
  kCode.ToBin(fs);
  kCode.ToDec(fs);
  EXPECT_TRUE(fs.Equal(before));
  ByteBuffer nine = *kCode.New("989");
  kCode.ToBin(nine);
  EXPECT_EQ(nine.B[1], 2);
  EXPECT_EQ(nine.B[3], 1);

  const std::vector<std::uint8_t> d112{1, 1, 2}, d211{2, 1, 1}, d123{1, 2, 3}, d121{1, 2, 1}, d122{1, 2, 2},
      d321{3, 2, 1};
  EXPECT_EQ(HitZu(d112, d211), 3);
  EXPECT_EQ(HitZu(d112, d123), 2);
  EXPECT_EQ(HitZu(d112, d121), 3);
  EXPECT_EQ(HitZu(d112, d122), 2);
  EXPECT_EQ(Hit(d123, d321), 1);
  EXPECT_EQ(Hit(d123, d123), 3);

  // 4-bit steps: neighbouring bytes overlap.
  const std::uint8_t bytes[] = {0x01, 0x10, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(kCode.Hash(bytes), 0x01u | (0x10u << 4) | (0x01u << 20));
  EXPECT_EQ(kCode.Len(), 3);
}

TEST(ThreeDigitCodec, IsFsAndUnsupportedOperations) {
  for (const char* t : {"1 2 3", "1,2,3", "1-2-3", "(1)23", "Z3|12"}) EXPECT_TRUE(kCode.IsFs(t)) << t;
  for (const char* t : {"123", "1\t2\t3", "123+4"}) EXPECT_FALSE(kCode.IsFs(t)) << t;
  FCode set = NewFCode();
  EXPECT_THROW(kCode.MergeByCount(set, Range{}), std::logic_error);
  BufferList out;
  EXPECT_EQ(kCode.Extend(*kCode.New("123"), out).message(), "implement me");
  EXPECT_FALSE(kCode.GetRemark().error());
  EXPECT_FALSE(const_cast<code&>(kCode).SetRemark("x"));
  EXPECT_FALSE(kCode.CheckLen(6, false, false, 0));
  EXPECT_FALSE(kCode.CheckLen(6, true, true, 4));
  EXPECT_FALSE(kCode.CheckLen(3, false, false, 1));
}

// Random texts of digits, separators and stray characters: refused with a
// message or read into a combination that prints and reads back the same.
TEST(ThreeDigitCodec, RandomTextsNeverCrash) {
  static const std::string kPieces[] = {"1", "2", "9", "0", " ", ",", "-", "|", "(", ")", "+", "\t", "Z3", "Z6",
                                        "ZX", "a", "\xe3\x80\x80", "123", "45"};
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += kPieces[rng() % std::size(kPieces)];
    auto r = kCode.New(text);
    if (!r.ok()) {
      const std::string m = r.error().message();
      EXPECT_TRUE(m == "无效号码" || m.rfind("无效3D、排列3号码: ", 0) == 0) << text << ": " << m;
      continue;
    }
    // What prints reads back to the same bets: a compound of one digit per
    // position reads back as its single, and only a group whose repeats
    // shrink it below its play's size does not read back.
    auto back = kCode.New(kCode.String(*r));
    if (!back.ok()) {
      EXPECT_NE(r->Style, 0) << text;
      continue;
    }
    EXPECT_EQ(SplitTexts(*back), SplitTexts(*r)) << text;
    EXPECT_EQ(back->Style, r->Style) << text;
  }
}

}  // namespace
}  // namespace tw::filter::utils::p3
