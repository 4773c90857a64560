/*
 * Tests the whole-set operations on a toy game with three numbers in the first zone and one in the
 * second, small enough for results to be written out by hand. Sets are built from text lines,
 * changed by one operation and compared as text again. Where the order of a result is not fixed or
 * not of interest, both sides are sorted first. The split limit is shared by the whole process, so
 * a test that lowers it must have it reset before the next one runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/testing/test_codec.h"

namespace tw::filter::utils {
namespace {

using Lines = std::vector<std::string>;

Lines Sorted(Lines l) {
  std::sort(l.begin(), l.end());
  return l;
}

class SetOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestCodec(); }
  // Drops a limit set by a test, which would otherwise make splits in later tests fail.
  void TearDown() override { SetSplitLimit(0); }

  static FCode SetOf(const Lines& lines) {
    FCode s = std::move(NewGameFCode(testing::kTestGame).value());
    // The offending line is printed on failure, as a rejected line would otherwise show up as a
    // wrong result much later.
    for (const auto& l : lines) EXPECT_FALSE(s.AddStr(l)) << l;
    return s;
  }
  // All 600 singles of the toy game.
  static FCode Full() {
    // Ten numbers taken three at a time give 120 combinations, times 5 second-zone numbers makes
    // 600.
    FCode s = SetOf({"01 02 03 04 05 06 07 08 09 10+01 02 03 04 05"});
    EXPECT_FALSE(s.Split());
    return s;
  }
};

TEST_F(SetOpsTest, SplitKeepsUntouchedEntriesFirstAndPassesMultiples) {
  FCode s = SetOf({"09 08 07+05", "01 02 03+01 02 03", "04 05 06+01"});
  // The range end is exclusive, so just the second entry, the compound, gets the multiple 2.
  s.List.SetMul(1, 2, 2);
  ASSERT_FALSE(s.Split());
  // The third entry moves ahead of the singles made from the second, because untouched entries
  // come first.
  EXPECT_EQ(s.Slice(), (Lines{"07 08 09+05", "04 05 06+01", "01 02 03+01", "01 02 03+02", "01 02 03+03"}));
  EXPECT_EQ(s.Count, 5);
  EXPECT_EQ(s.Del, 0);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(s.At(i).Mul, i < 2 ? 1 : 2) << i;
  EXPECT_TRUE(s.List.Uniform() == false);

  FCode full = Full();
  EXPECT_EQ(full.Count, 600);
  EXPECT_TRUE(full.List.Uniform());
  // Three first-zone numbers and one second-zone number take a byte each.
  EXPECT_EQ(full.List.Stride(), 4u);
}

TEST(SplitLimit, BudgetsThePeakOfAKeptAllRun) {
  // A two-zone single: seven number bytes and the delete byte; kept whole,
  // the run also holds its stored encoding: about 21 bytes per single.
  EXPECT_EQ(SplitPeakBytes(8), 21);
  // Half a gibibyte is held back before dividing. With 1 GiB available, 536870912 / 21 gives
  // 25565281 singles; with 1000 bytes above the reserve the quotient would be 47, so the floor of
  // a million applies.
  struct Case {
    std::int64_t available;
    std::int64_t want;
  } cases[] = {
      // 24 GB: a request near the cap fits, about 21 bytes per single.
      {std::int64_t{24} << 30, ((std::int64_t{24} << 30) - (std::int64_t{512} << 20)) / 21},
      {std::int64_t{1} << 30, (std::int64_t{512} << 20) / 21},
      {(std::int64_t{512} << 20) + 1000, 1'000'000},  // never below a million
      {0, 1'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLimitFor(c.available, 8), c.want) << c.available;
  SetSplitLimit(77);
  EXPECT_EQ(SplitLimit(8), 77);
  // This test does not use the fixture, so it has to reset the limit itself.
  SetSplitLimit(0);
}

TEST_F(SetOpsTest, SplittingAboveTheLimitIsRefused) {
  SetSplitLimit(100);
  // One plain single and one compound of 600. The messages below name 600 and not 601, because
  // plain singles are not counted against the limit.
  const Lines big = {"01 02 03+01", "01 02 03 04 05 06 07 08 09 10+01 02 03 04 05"};
  FCode a = SetOf(big);
  EXPECT_EQ(a.Split().message(), "注数过多: 600");
  // A refused split must leave the entries as they were.
  EXPECT_EQ(a.Slice(), SetOf(big).Slice());
  FCode b = SetOf(big);
  EXPECT_EQ(b.SplitDedup().message(), "注数过多: 600");
  std::ostringstream out;
  EXPECT_EQ(b.SplitToWriter(out).message(), "注数过多: 600");
  // The limit is checked for all entries before the first line is written, so not even the plain
  // single gets out.
  EXPECT_TRUE(out.str().empty());
  FCode c = SetOf({"01 02 03+01"});
  Randomizer r;
  r.Count = 101;
  EXPECT_EQ(c.Random(r).message(), "注数过多: 101");

  // A total equal to the limit is still allowed. The result has 601 entries, the plain single
  // included.
  SetSplitLimit(600);
  FCode d = SetOf(big);
  EXPECT_FALSE(d.Split());
  EXPECT_EQ(d.Count, 601);
}

TEST_F(SetOpsTest, SplitDedup) {
  FCode singles = SetOf({"01 02 03+01", "01 02 04+01"});
  ASSERT_FALSE(singles.SplitDedup());
  // Plain singles are not carried over by SplitDedup, so nothing is left.
  EXPECT_EQ(singles.Count, 0);

  FCode two = SetOf({"01 02 03 04+01", "01 02 03 05+01"});
  ASSERT_FALSE(two.SplitDedup());
  // Each entry makes four singles and they share 01 02 03+01, so 4 + 3 = 7 remain.
  EXPECT_EQ(two.Slice(), (Lines{"01 02 03+01", "01 02 04+01", "01 03 04+01", "02 03 04+01", "01 02 05+01",
                                "01 03 05+01", "02 03 05+01"}));

  // Above 100 entries the work is parallel; the result is the sequential one.
  Lines many;
  // The pattern repeats after 7 * 5 = 35 lines, so the 150 entries hold duplicates that lie in the
  // ranges of different workers.
  for (int i = 0; i < 150; ++i) {
    const int a = 1 + i % 7;
    char line[32];
    std::snprintf(line, sizeof line, "%02d %02d %02d 10+%02d %02d", a, a + 1, a + 2, 1 + i % 5, 1 + (i + 2) % 5);
    many.push_back(line);
  }
  FCode par = SetOf(many);
  ASSERT_FALSE(par.SplitDedup());
  FCode seq = SetOf(many);
  ASSERT_FALSE(seq.Split());
  // Split followed by Unique keeps first appearances in entry order, which is the order the
  // parallel path has to reproduce.
  seq.Unique();
  EXPECT_EQ(par.Slice(), seq.Slice());
  EXPECT_EQ(par.Count, seq.Count);
}

TEST_F(SetOpsTest, SplitToWriter) {
  FCode s = SetOf({"01 02 03 04+01 02", "05 06 07+03", "08 09 10+04", "01 02 03 04 05+05"});
  // A marked entry must not show up in the output.
  s.Delete(2);
  std::ostringstream out;
  ASSERT_FALSE(s.SplitToWriter(out));
  Lines got;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) got.push_back(l);
  FCode want = SetOf({"01 02 03 04+01 02", "05 06 07+03", "01 02 03 04 05+05"});
  ASSERT_FALSE(want.Split());
  // Sorted on both sides, since the workers finish their blocks in no fixed order.
  EXPECT_EQ(Sorted(got), Sorted(want.Slice()));

  // A stream without a buffer is in a bad state from the start, so the first write fails and the
  // workers have to be released.
  std::ostream broken(nullptr);
  EXPECT_EQ(s.SplitToWriter(broken).message(), "write failed");
}

TEST_F(SetOpsTest, Algebra) {
  const std::string x = "01 02 03+01", y = "04 05 06+02", z = "07 08 09+03", w = "01 05 09+04";
  struct Case {
    std::string name;
    std::function<void(FCode&, const std::vector<const FCode*>&)> op;
    Lines self;
    std::vector<Lines> others;
    Lines want;
    // False where the order of the result is not part of what is checked; both sides are sorted
    // then.
    bool ordered;
  };
  // In the second case the others count y and x once each, then this set raises x to 2 and adds w
  // with 1, so w and y remain.
  const std::vector<Case> cases = {
      {"diff counts this set each time", [](FCode& s, auto& o) { s.DiffF(o); }, {x, x, y}, {{y, z}}, {z}, false},
      {"diff keeps what only one side has", [](FCode& s, auto& o) { s.DiffF(o); }, {x, w}, {{y}, {y, x}}, {w, y},
       false},
      {"mixed alone", [](FCode& s, auto& o) { s.MixedF(o); }, {x, x}, {}, {x}, false},
      {"mixed over sets", [](FCode& s, auto& o) { s.MixedF(o); }, {x, y}, {{y, z}, {z}}, {y, z}, false},
      {"mixed range 2~2", [](FCode& s, auto& o) { s.MixedRangeF(Range{2, 2}, o); }, {y, x}, {{x}, {x, y}}, {y},
       false},
      {"minus keeps order", [](FCode& s, auto& o) { s.MinusF(o); }, {x, y, z}, {{y}}, {x, z}, true},
      {"minus of several", [](FCode& s, auto& o) { s.MinusF(o); }, {x, y, z, w}, {{w}, {x}}, {y, z}, true},
      {"union without others changes nothing", [](FCode& s, auto& o) { s.UnionF(o); }, {x, x}, {}, {x, x}, true},
      {"union with an empty set removes duplicates", [](FCode& s, auto& o) { s.UnionF(o); }, {x, y, x}, {{}}, {x, y},
       false},
      {"union", [](FCode& s, auto& o) { s.UnionF(o); }, {x, y}, {{y, z}, {w}}, {x, y, z, w}, false},
      {"merge appends", [](FCode& s, auto& o) { s.MergeF(o); }, {x}, {{y, x}, {z}}, {x, y, x, z}, true},
  };
  for (const Case& c : cases) {
    FCode s = SetOf(c.self);
    std::vector<FCode> owned;
    for (const auto& o : c.others) owned.push_back(SetOf(o));
    std::vector<const FCode*> others;
    for (const auto& o : owned) others.push_back(&o);
    c.op(s, others);
    EXPECT_EQ(c.ordered ? s.Slice() : Sorted(s.Slice()), c.ordered ? c.want : Sorted(c.want)) << c.name;
    EXPECT_EQ(s.Count, static_cast<std::int64_t>(c.want.size())) << c.name;
    EXPECT_EQ(s.Del, 0) << c.name;
    // The operations must leave the other sets unchanged.
    for (std::size_t k = 0; k < owned.size(); ++k) EXPECT_EQ(owned[k].Slice(), c.others[k]) << c.name;
  }
}

TEST_F(SetOpsTest, Unique) {
  FCode s = SetOf({"01 02 03+01", "04 05 06+02", "01 02 03+01", "01 02 03+01"});
  EXPECT_TRUE(s.Unique());
  EXPECT_EQ(s.Slice(), (Lines{"01 02 03+01", "04 05 06+02"}));
  // A second run finds nothing to remove and says so.
  EXPECT_FALSE(s.Unique());
  EXPECT_EQ(s.Count, 2);
}

TEST_F(SetOpsTest, MergeSortsByBetCount) {
  FCode s = SetOf({"04 05 06+01", "01 02 03+01", "01 02 03+02", "07 08 09+03", "01 02 03+04", "07 08 09+05"});
  s.Merge();
  // The merged entries hold three, two and one bets, which is the descending order expected.
  EXPECT_EQ(s.Slice(), (Lines{"01 02 03+01 02 04", "07 08 09+03 05", "04 05 06+01"}));
  EXPECT_EQ(s.Order().kind(), By::Kind::kCountDesc);

  FCode r = SetOf({"04 05 06+01", "01 02 03+01", "01 02 03+02", "07 08 09+03", "01 02 03+04", "07 08 09+05"});
  r.MergeByCount(Range{3, 5});
  EXPECT_EQ(r.Slice().front(), "01 02 03+01 02 04");
  // Only 01 02 03 has a number of bets within 3 to 5 and is merged into one entry; the two of 07
  // 08 09 and the one of 04 05 06 stay single, so 1 + 2 + 1 = 4.
  EXPECT_EQ(r.Count, 4);
}

TEST_F(SetOpsTest, Extend) {
  FCode one = SetOf({"01 02 03+01"});
  ASSERT_FALSE(one.Extend(1));
  EXPECT_EQ(one.Slice(), (Lines{"01 02 04+01", "01 02 03+02"}));

  // 01 02 03+01 and 01 02 04+01 are extensions of each other. They are removed as old entries and
  // come back as new ones, so all six extensions are expected.
  FCode two = SetOf({"01 02 03+01", "01 02 04+01"});
  ASSERT_FALSE(two.Extend(1));
  EXPECT_EQ(Sorted(two.Slice()),
            Sorted({"01 02 04+01", "01 02 03+02", "01 03 04+01", "01 02 03+01", "01 02 05+01", "01 02 04+02"}));

  FCode none = SetOf({"01 02 03 04+01"});
  ASSERT_FALSE(none.Extend(0));
  EXPECT_EQ(none.Count, 4);  // only split
}

TEST_F(SetOpsTest, ShrinkIsASeededWheel) {
  const std::int64_t k = 2 + 256;  // two first-zone hits and the same second-zone number
  FCode a = Full();
  a.Shrink(k, 7);
  // With a single entry left, the pair check below would pass without comparing anything.
  ASSERT_GT(a.Count, 1);
  for (std::size_t i = 0; i < a.Len(); ++i) {
    for (std::size_t j = i + 1; j < a.Len(); ++j) ASSERT_LT(a.Code->BinHit(a.At(i), a.At(j)), k);
  }
  // The same seed on an equal set must choose the same entries in the same order.
  FCode b = Full();
  b.Shrink(k, 7);
  EXPECT_EQ(a.Slice(), b.Slice());
  FCode c = SetOf({"01 02 03+01"});
  EXPECT_EQ(&c.Shrink(k, 0), &c);
  EXPECT_EQ(c.Count, 1);
}

TEST_F(SetOpsTest, Shrink3PicksByCountModulo512) {
  struct Case {
    std::int64_t n;
    std::size_t first;
  };
  // 600 % 512 is 88 and 512 % 512 is 0, while 100 % 512 is 100 and is cut to the last index, 99.
  for (const Case& c : {Case{600, 88}, Case{512, 0}, Case{100, 99}}) {
    FCode s = Full();
    s.Cut(c.n);
    // Shrink3 sorts before it picks and empties the set, so the expected order comes from a sorted
    // copy made beforehand.
    FCode sorted = s.Clone();
    sorted.Sort(ByDesc);
    const Lines order = sorted.Slice();
    FCode r = s.Shrink3(1 << 20);  // nothing is close enough to be dropped
    EXPECT_EQ(s.Count, 0) << c.n;
    ASSERT_EQ(r.Count, c.n) << c.n;
    EXPECT_EQ(r.Slice()[0], order[c.first]) << c.n;
    EXPECT_FALSE(r.At(0).IsBin) << c.n;
  }
  FCode s = Full();
  FCode r = s.Shrink3(3);
  for (std::size_t i = 0; i < r.Len(); ++i) {
    for (std::size_t j = i + 1; j < r.Len(); ++j) ASSERT_LT(r.Code->BinHit(r.At(i), r.At(j)), 3);
  }
}

TEST_F(SetOpsTest, ChunksViewTheSetAndJoinInOrder) {
  FCode three = SetOf({"01 02 03+01", "01 02 03+02", "01 02 03+03"});
  // A chunk size of 0 is read as 1, so three entries make three chunks.
  EXPECT_EQ(three.SplitF(0).size(), 3u);
  auto one = three.SplitF(5);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Count, 3);
  EXPECT_TRUE(FCode(three.Code).SplitF(4).empty());

  FCode s = Full();
  FCode more = Full();
  s.MergeF({&more});
  // 1003 is 6 * 167 + 1, which leaves a last chunk with a single entry.
  s.Cut(1003);
  FCode want = s.Clone();
  // Byte 3 is the second-zone number, after the three numbers of the first zone.
  auto odd = [](const ByteBuffer& r) { return r.B[3] % 2 == 1; };
  for (std::size_t i = 0; i < want.Len(); ++i) {
    if (!odd(want.At(i))) want.Delete(i);
  }
  want.Flush();

  auto chunks = s.SplitF(167);
  ASSERT_EQ(chunks.size(), 7u);
  EXPECT_EQ(chunks[6].Count, 1);
  for (FCode& c : chunks) {
    // Marking does not change Count, so indexes stay valid until the flush of the chunk.
    for (std::int64_t i = 0; i < c.Count; ++i) {
      if (!odd(c.At(static_cast<std::size_t>(i)))) c.Delete(static_cast<std::size_t>(i));
    }
    c.Flush();
  }
  s.JoinChunks(chunks);
  EXPECT_EQ(s.Count, want.Count);
  // Filtering chunk by chunk and joining must give the same entries in the same order as filtering
  // the whole set.
  EXPECT_EQ(s.Slice(), want.Slice());
}

TEST_F(SetOpsTest, RandomFilling) {
  FCode s = SetOf({});
  Randomizer r;
  r.Count = 4;
  r.Len = 5;
  r.Value = {1, 2, 3, 4, 5};
  ASSERT_FALSE(s.Random(r));  // pick size not below the values: not usable
  EXPECT_EQ(s.Count, 0);
  r.Len = 3;
  r.Count = -3;
  ASSERT_FALSE(s.Random(r));
  EXPECT_EQ(s.Count, 0);

  r.Count = 20;
  r.R.Seed(42);
  ASSERT_FALSE(s.Random(r));
  EXPECT_EQ(s.Count, 20);
  for (std::size_t i = 0; i < s.Len(); ++i) {
    const auto b = s.At(i).B;
    // Byte 2 is the last and largest first-zone number, so this bounds all three by the largest
    // allowed value.
    EXPECT_LE(b[2], 5) << s.GetText(i);
  }
  FCode t = SetOf({});
  // Drawing has moved the generator on, so it is seeded again to repeat the same records.
  r.R.Seed(42);
  ASSERT_FALSE(t.Random(r));
  EXPECT_EQ(t.Slice(), s.Slice());

  r.Len = 4;
  r.Value.clear();
  // With no values to choose from, the pick size of 4 gets as far as the codec, whose error Random
  // passes on.
  EXPECT_EQ(t.Random(r).message(), "选号个数有误: 4");
}

TEST_F(SetOpsTest, ShuffleAndReverseKeepTheEntries) {
  FCode s = Full();
  const Lines before = s.Slice();
  s.Shuffle();
  // The shuffle is seeded from the clock, so the test checks that no entry is lost or changed and
  // not the order itself.
  EXPECT_EQ(Sorted(s.Slice()), Sorted(before));
  s.Reverse();
  s.Reverse();
  EXPECT_EQ(s.Count, 600);
}

}  // namespace
}  // namespace tw::filter::utils
