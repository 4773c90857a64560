// The pick-of-80 codec: reading every text form with its pick size,
// printing, splitting, the two forms, export text, random bets and refusals.
#include "backend/filter/utils/kl8/kl8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/ssq/codec_testing.h"

namespace tw::filter::utils {
namespace {

const kl8::code kKl8;
using ssq::testing::Numbers;

// Returns the printed form of what Split appends, in the order appended, so that the first and
// last selections can be compared as text.
std::vector<std::string> SplitTexts(const ByteBuffer& r) {
  BufferList out;
  kKl8.Split(r, out);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < out.size(); ++i) texts.push_back(kKl8.String(out.At(i)));
  return texts;
}

std::uint64_t Choose(std::uint64_t n, std::uint64_t k) {
  // Without this test n - k would wrap, both being unsigned.
  if (k > n) return 0;
  std::uint64_t c = 1;
  // Multiplying before dividing keeps each step exact, because c is a whole binomial coefficient
  // after every round. For n 12 and k 10 it runs 3, 6, 10, 15 and on to 66.
  for (std::uint64_t i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

// Each row is read, checked field by field, printed and split. In the last row the 2 stays pending
// across the three bytes of a full-width blank until the bar makes it the pick size, and the
// letter, comma and plus sign are passed over.
TEST(Kl8Codec, ReadPrintAndSplit) {
  const struct {
    std::string text;
    int pick;
    bool fs;
    std::vector<std::uint8_t> numbers;
    std::string printed;
    std::size_t singles;  // what Split appends
    std::string first, last;
  } cases[] = {
      {"10|01 02 03 04 05 06 07 08 09 10 11 12", 10, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "10|01 02 03 04 05 06 07 08 09 10 11 12", 66, "10|01 02 03 04 05 06 07 08 09 10",
       "10|03 04 05 06 07 08 09 10 11 12"},
      {"5|01 02 03 04 05", 5, false, {1, 2, 3, 4, 5}, "5|01 02 03 04 05", 1, "5|01 02 03 04 05", "5|01 02 03 04 05"},
      {"01 02 03", 0, false, {1, 2, 3}, "01 02 03", 1, "01 02 03", "01 02 03"},
      // More picks than numbers: one code, never compound.
      {"3|01 02", 3, false, {1, 2}, "3|01 02", 1, "3|01 02", "3|01 02"},
      // Digits pair up in reading order whatever stands between them.
      {"1 2 3 4", 0, false, {12, 34}, "12 34", 1, "12 34", "12 34"},
      {"01 02 3", 0, false, {1, 2}, "01 02", 1, "01 02", "01 02"},
      {"0102", 0, false, {1, 2}, "01 02", 1, "01 02", "01 02"},
      // Order of reading kept, repeats kept.
      {"10|20 05 03", 10, false, {20, 5, 3}, "10|20 05 03", 1, "10|20 05 03", "10|20 05 03"},
      {"2|05 05 07", 2, true, {5, 5, 7}, "2|05 05 07", 3, "2|05 05", "2|05 07"},
      // A one-digit prefix, a completed-number prefix, and a "|" later on
      // that is ignored.
      {"8|80 79 78 77 76 75 74 73 72", 8, true, {80, 79, 78, 77, 76, 75, 74, 73, 72}, "8|80 79 78 77 76 75 74 73 72", 9,
       "8|80 79 78 77 76 75 74 73", "8|79 78 77 76 75 74 73 72"},
      {"01|07 08", 1, true, {7, 8}, "1|07 08", 2, "1|07", "1|08"},
      {"01 02|03", 0, false, {1, 2, 3}, "01 02 03", 1, "01 02 03", "01 02 03"},
      {"2\xe3\x80\x80|x11,12+13", 2, true, {11, 12, 13}, "2|11 12 13", 3, "2|11 12", "2|12 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(kKl8.IsFs(c.text));
    auto r = kKl8.New(c.text);
    // An ASSERT leaves the test here, since the lines below dereference r.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->Style, c.pick);
    EXPECT_EQ(r->IsFs, c.fs);
    EXPECT_FALSE(r->IsBin);
    EXPECT_EQ(std::vector<std::uint8_t>(r->Numbers().begin(), r->Numbers().end()), c.numbers);
    EXPECT_EQ(r->Len, c.numbers.size());
    EXPECT_EQ(kKl8.Count(*r), 1);
    EXPECT_EQ(kKl8.String(*r), c.printed);
    EXPECT_TRUE(kKl8.CheckLen(r->Len, r->IsFs, r->IsBin, r->Style));
    const auto singles = SplitTexts(*r);
    // Has to stop on a mismatch too: front() and back() of an empty vector are undefined.
    ASSERT_EQ(singles.size(), c.singles);
    EXPECT_EQ(singles.front(), c.first);
    EXPECT_EQ(singles.back(), c.last);
  }
  EXPECT_EQ(kKl8.Len(), 1);
  // Every split single keeps the pick size and holds exactly that many bytes.
  BufferList out;
  // Ten out of twenty numbers make 184756 selections. Only the first, the middle and the last are
  // looked at.
  kKl8.Split(*kKl8.New("10|" + Numbers(1, 20)), out);
  ASSERT_EQ(out.size(), 184756u);
  for (std::size_t i : {std::size_t{0}, out.size() / 2, out.size() - 1}) {
    EXPECT_EQ(out.At(i).Len, 10);
    EXPECT_EQ(out.At(i).Style, 10);
    EXPECT_FALSE(out.At(i).IsFs);
  }
  // The bounds of CheckLen: a list of 0 or 81 numbers is refused, and the binary form is accepted
  // with exactly 10 bytes.
  EXPECT_FALSE(kKl8.CheckLen(0, false, false, 0));
  EXPECT_FALSE(kKl8.CheckLen(81, false, false, 10));
  EXPECT_TRUE(kKl8.CheckLen(10, false, true, 10));
  EXPECT_FALSE(kKl8.CheckLen(9, false, true, 10));
}

TEST(Kl8Codec, RefusalsQuoteTheWholeText) {
  // Eighty numbers and a repeated 01. The limit counts entries, not distinct values, so the 81st
  // is refused although its number is already there.
  const std::string tooMany = Numbers(1, 80) + " 01";
  // The refusals come from a number above 80, the number 00, texts with no digits, prefixes with
  // nothing after them, a lone digit and too many numbers. c_str() gives all the list elements one
  // type, which the braced list needs.
  for (const std::string text : {"81 01", "00 05", "", "abc |", "5|", "10|", "7", tooMany.c_str()}) {
    auto r = kKl8.New(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message(), "无效快乐8开奖号码: " + text);
  }
  auto all = kKl8.New("10|" + Numbers(1, 80));
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->Len, 80);
  EXPECT_EQ(kKl8.NewFs("01 02").error().message(), "implement me");
  BufferList none;
  // The kl8 codec does not override Extend, so this answer comes from its base class.
  EXPECT_EQ(kKl8.Extend(*all, none).message(), "implement me");
  FCode set = kl8::NewFCode();
  EXPECT_THROW(kKl8.Merge(set), std::logic_error);
  EXPECT_THROW(kKl8.MergeByCount(set, Range{}), std::logic_error);
  EXPECT_THROW(kKl8.Hash(all->Numbers()), std::logic_error);
}

TEST(Kl8Codec, BinaryFormHitsAndExport) {
  // Starts from unsorted numbers to show that the bit set forgets the reading order: 20 05 03
  // comes back as 03 05 20, in both forms, with the pick size intact.
  ByteBuffer r = *kKl8.New("10|20 05 03");
  kKl8.ToBin(r);
  EXPECT_TRUE(r.IsBin);
  EXPECT_EQ(r.Len, 10);
  EXPECT_EQ(r.Style, 10);
  EXPECT_EQ(r.Numbers()[0], 0b10100);  // 3 and 5
  EXPECT_EQ(r.Numbers()[2], 0b1000);   // 20
  EXPECT_EQ(kKl8.String(r), "10|03 05 20");
  kKl8.ToDec(r);
  EXPECT_FALSE(r.IsBin);
  EXPECT_EQ(kKl8.String(r), "10|03 05 20");
  // The repeated 09 sets the same bit twice, so four numbers shrink to three on the way back.
  ByteBuffer rep = *kKl8.New("09 80 09 01");
  kKl8.ToBin(rep);
  kKl8.ToDec(rep);
  EXPECT_EQ(kKl8.String(rep), "01 09 80");
  EXPECT_EQ(rep.Len, 3);

  ByteBuffer a = *kKl8.New("01 02 03");
  ByteBuffer b = *kKl8.New("02 03 04");
  kKl8.ToBin(a);
  kKl8.ToBin(b);
  // The first bytes are 0b0111 and 0b1110; their AND is 0b0110, which has two bits set.
  EXPECT_EQ(kKl8.BinHit(a, b), 2);
  ByteBuffer c = *kKl8.New("01 09 17 80");
  ByteBuffer d = *kKl8.New(Numbers(1, 80));
  kKl8.ToBin(c);
  kKl8.ToBin(d);
  EXPECT_EQ(kKl8.BinHit(c, d), 4);
  // Bytes 0, 2 and 9 are switched on. The 9 sits in byte 1, which is off, so it is the one number
  // of c that does not count.
  bool flags[10] = {true, false, true, false, false, false, false, false, false, true};
  EXPECT_EQ(kKl8.BinHitBy(c, d, flags), 3);  // 1, 17 and 80
  EXPECT_EQ(kKl8.CodeOf(*kKl8.New("5|07 03"))->front(), (std::vector<std::uint8_t>{7, 3}));

  BufferList list;
  list.Add(*kKl8.New("10|20 05 03"));
  // c is in the binary form by now and the record before it is a list, so the export is checked on
  // a mixed set.
  list.Add(c);
  EXPECT_EQ(*kKl8.FormatString(list, "NoPrefix"), "20 05 03\r\n01 09 17 80\r\n");
  EXPECT_EQ(*kKl8.FormatString(list, "Prefix"), "");
  EXPECT_EQ(kKl8.FormatString(BufferList(), "NoPrefix").error().message(), "号码为空");
  EXPECT_FALSE(kKl8.GetRemark()->size());
  kl8::code mutableCodec;
  EXPECT_FALSE(mutableCodec.SetRemark("x"));
}

TEST(Kl8Codec, RandomBets) {
  std::set<std::string> seen;
  // Fifty seeds with the same two bankers: each bet must hold both, be ascending, free of repeats
  // and within 1 to 80.
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    Randomizer r;
    r.R.Seed(seed);
    r.Len = 10;
    r.Dan = {5, 9};
    auto bet = kKl8.Random(r);
    ASSERT_TRUE(bet.ok()) << bet.error().message();
    const std::vector<std::uint8_t> n(bet->Numbers().begin(), bet->Numbers().end());
    ASSERT_EQ(n.size(), 10u);
    EXPECT_EQ(bet->Style, 10);
    EXPECT_FALSE(bet->IsFs);
    EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
    // Finding no equal neighbours proves there are no repeats only because the order was checked
    // just before.
    EXPECT_EQ(std::adjacent_find(n.begin(), n.end()), n.end());
    EXPECT_TRUE(std::binary_search(n.begin(), n.end(), 5));
    EXPECT_TRUE(std::binary_search(n.begin(), n.end(), 9));
    EXPECT_GE(n.front(), 1);
    EXPECT_LE(n.back(), 80);
    seen.insert(kKl8.String(*bet));
  }
  // Shows that the seed matters; a generator that ignored it would leave one text in the set.
  EXPECT_GT(seen.size(), 40u);

  // Candidates with and without bankers: only candidates and bankers.
  Randomizer c;
  c.R.Seed(7);
  c.Len = 4;
  // All candidates are multiples of ten and lie below the banker, so after sorting 77 must come
  // last and the rest must divide by ten.
  c.Value = {10, 20, 30, 40, 50};
  c.Dan = {77};
  auto bet = kKl8.Random(c);
  ASSERT_TRUE(bet.ok());
  const std::vector<std::uint8_t> n(bet->Numbers().begin(), bet->Numbers().end());
  EXPECT_EQ(n.back(), 77);
  for (std::size_t i = 0; i + 1 < n.size(); ++i) EXPECT_EQ(n[i] % 10, 0);

  // Pick sizes that cannot be filled, and bankers out of range.
  const struct {
    // The rows without candidates test the draw over all 80 numbers, the others the checks made in
    // Random. The last row has three places left after its banker but only two candidates to fill
    // them.
    int pick;
    std::vector<std::uint8_t> value, dan;
    std::string message;
  } bad[] = {
      {0, {}, {}, "选号个数有误: 0"},
      {81, {}, {}, "选号个数有误: 81"},
      {3, {}, {81}, "胆码81超出号码范围"},
      {3, {}, {4, 4}, "胆码4重复"},
      {3, {1, 2}, {90}, "胆码90超出号码范围"},
      {3, {1, 99}, {}, "号码99超出号码范围"},
      {4, {1, 2}, {3}, "号码范围只有2个号码，不够选3个"},
  };
  for (const auto& b : bad) {
    Randomizer r;
    r.R.Seed(3);
    r.Len = static_cast<std::uint8_t>(b.pick);
    r.Value = b.value;
    r.Dan = b.dan;
    auto res = kKl8.Random(r);
    ASSERT_FALSE(res.ok()) << b.message;
    EXPECT_EQ(res.error().message(), b.message);
  }
}

// Builds 4000 texts from digits and separators. Each must either be refused with the whole text
// quoted or survive printing and reading again without change.
TEST(Kl8Codec, RandomTextsNeverCrash) {
  static const std::string kOther[] = {" ", "|", "+", ",", "\t", "a", "\xe3\x80\x80", "\x80", "||"};
  // With a fixed seed mt19937 yields the same sequence on every run, so a failure can be repeated
  // and the counts at the end do not vary.
  std::mt19937 rng(22);
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    if (rng() % 2) text += std::to_string(rng() % 12) + "|";
    const int pieces = static_cast<int>(rng() % 30);
    for (int i = 0; i < pieces; ++i) {
      if (rng() % 3 != 0) {
        // Values reach 84, so some numbers are out of range. Dropping the first digit one time in
        // ten shifts the pairing of the digits that follow.
        const unsigned n = rng() % 85;
        if (rng() % 10 != 0) text += static_cast<char>('0' + n / 10);
        text += static_cast<char>('0' + n % 10);
      } else {
        text += kOther[rng() % std::size(kOther)];
      }
    }
    SCOPED_TRACE(text);
    auto r = kKl8.New(text);
    if (!r) {
      EXPECT_EQ(r.error().message(), "无效快乐8开奖号码: " + text);
      continue;
    }
    ++read;
    // The printed text is the normal form: reading it back must give the same print, pick size and
    // compound flag, whatever separators the original had.
    const std::string printed = kKl8.String(*r);
    auto again = kKl8.New(printed);
    ASSERT_TRUE(again) << printed;
    EXPECT_EQ(kKl8.String(*again), printed);
    EXPECT_EQ(again->Style, r->Style);
    EXPECT_EQ(again->IsFs, r->IsFs);
    if (r->IsFs) {
      BufferList singles;
      kKl8.Split(*r, singles);
      // A compound must split into as many singles as the binomial coefficient says.
      EXPECT_EQ(singles.size(), Choose(r->Len, r->Style));
    }
  }
  // The two bounds make sure that both outcomes really occur: more than 500 texts are read and
  // more than 100 refused.
  EXPECT_GT(read, 500);
  EXPECT_LT(read, 3900);
}

}  // namespace
}  // namespace tw::filter::utils
