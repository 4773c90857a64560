/*
 * Checks the text form, the stored binary form, range and page operations, deletion marks,
 * sorting, file access and the codec table of a set, using a toy codec in place of a real game.
 * The fixture registers that codec before each test, and its helpers build sets from text lines or
 * by splitting one large compound line into singles. Expected results are mostly written out as
 * lines or hex bytes; the large sort and the piecewise writer are instead compared with a second
 * way of getting the same result. Errors convert to true, so EXPECT_FALSE around a call means that
 * it succeeded. Tests that change the worker count or the codec table undo this at their end, as
 * both outlive a single set.
 */
#include "backend/filter/utils/fcode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/testing/test_codec.h"

namespace tw::filter::utils {
namespace {

using Lines = std::vector<std::string>;

// Bytes become two lower-case digits each with single spaces between, the layout that Unhex takes
// back.
std::string Hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string Unhex(std::string_view h) {
  std::string out;
  // Each byte takes three characters, two digits and a space, and the last has no space after it.
  // For "1b 00" i is 0 and then 3; an empty string gives no rounds.
  for (std::size_t i = 0; i + 1 < h.size() + 1; i += 3) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

class FCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestCodec(); }

  // Needs the codec from SetUp; without a registered driver NewGameFCode returns an error and
  // there is no value to move out.
  static FCode NewSet() {
    auto s = NewGameFCode(testing::kTestGame);
    EXPECT_TRUE(s.ok());
    return std::move(s.value());
  }
  static FCode SetOf(const Lines& lines) {
    FCode s = NewSet();
    for (const auto& l : lines) EXPECT_FALSE(s.AddStr(l)) << l;
    return s;
  }
  // The first n of the toy game's 600 singles, in split order.
  static FCode Singles(std::int64_t n) {
    // Ten front numbers taken three at a time give 120 choices, times five back numbers makes 600
    // singles. Cut then keeps the first n; an n of 0 would keep them all.
    FCode s = SetOf({"01 02 03 04 05 06 07 08 09 10+01 02 03 04 05"});
    EXPECT_FALSE(s.Split());
    s.Cut(n);
    return s;
  }
  static std::string Remark(const FCode& s) { return s.Code->GetRemark().value(); }
};

// Each case loads one text into a new set and checks four things: the error, the lines kept, the
// remark and Count. The failing cases also show that lines before the error stay and lines after
// it are not read.
TEST_F(FCodeTest, TextReaderRules) {
  struct Case {
    std::string name;
    std::string text;
    Lines lines;
    std::string remark;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"one-line block stays open until a line ends it",
       "01 02 03+01\n/* note */\n01 02 04+01\n01 02 05+01 */\n01 02 06+01",
       {"01 02 03+01", "01 02 06+01"}, "", ""},
      {"remark line", "//REMARK\tabc  \n01 02 03+01", {"01 02 03+01"}, "abc", ""},
      {"remark with nothing after the tab is a comment", "//REMARK\t\n// any\n01 02 03+01", {"01 02 03+01"}, "",
       ""},
      {"remark inside a block still counts", "/*\n//REMARK\tin\n*/\n01 02 03+01", {"01 02 03+01"}, "in", ""},
      {"CRLF, blanks and ideographic spaces", "01 02 03+01\r\n  01 02 04+02 \r\n\n\xe3\x80\x80" "01 02 05+03\r\n",
       {"01 02 03+01", "01 02 04+02", "01 02 05+03"}, "", ""},
      {"compound lines", "01 02 03 04+01 02", {"01 02 03 04+01 02"}, "", ""},
      {"a bad line ends the read, earlier lines stay", "01 02 03+01\nxx\n01 02 04+01", {"01 02 03+01"}, "",
       "号码格式错误: xx"},
      {"a refused remark ends the read", "01 02 03+01\n//REMARK\t!bad\n01 02 04+01", {"01 02 03+01"}, "",
       "无效备注: !bad"},
  };
  for (const Case& c : cases) {
    FCode s = NewSet();
    tw::Error err = s.LoadString(c.text);
    EXPECT_EQ(err.message(), c.err) << c.name;
    EXPECT_EQ(s.Slice(), c.lines) << c.name;
    EXPECT_EQ(Remark(s), c.remark) << c.name;
    EXPECT_EQ(s.Count, static_cast<std::int64_t>(c.lines.size())) << c.name;
  }
}

// The same lines through LoadString would set the remark to "in", as the reader tests remarks
// before blocks. AddStrings tests blocks first, so only the remark after the closing line takes
// effect.
TEST_F(FCodeTest, AddStringsTestsBlocksBeforeRemarks) {
  const Lines lines = {"/*", "//REMARK\tin", "*/", " 01 02 03+01 ", "//REMARK\tout", "/* x */", "01 02 04+01"};
  FCode s = NewSet();
  ASSERT_FALSE(s.AddStrings(lines));
  EXPECT_EQ(s.Slice(), (Lines{"01 02 03+01"}));  // "/* x */" opened a block that never closed
  EXPECT_EQ(Remark(s), "out");
  FCode r = NewSet();
  // With no later remark to overwrite it, this proves that the one inside the block was never set.
  ASSERT_FALSE(r.AddStrings(Lines{"/*", "//REMARK\tin", "*/"}));
  EXPECT_EQ(Remark(r), "");
}

TEST_F(FCodeTest, LongLines) {
  FCode s = NewSet();
  // Two slashes and 65534 letters make exactly 65536 bytes, the longest line accepted. Being a
  // comment, it adds no record.
  const std::string longest = "//" + std::string(65534, 'x');
  EXPECT_FALSE(s.LoadString(longest + "\n01 02 03+01\n"));
  EXPECT_EQ(s.Count, 1);
  // One byte more is refused. The first line was already added and stays, while the line after the
  // long one is not reached, so Count is 1.
  EXPECT_EQ(s.LoadString("01 02 03+01\n" + longest + "x\n01 02 04+01").message(), "行太长: 超过65536字节");
  EXPECT_EQ(s.Count, 1);
}

TEST_F(FCodeTest, SaveWritesRemarkAndLiveLines) {
  FCode s = SetOf({"01 02 03+01", "01 02 04+01", "04 05 06+02"});
  // Delete only marks the record, so this checks that the text writers skip marked records rather
  // than relying on compaction.
  s.Delete(1);
  EXPECT_EQ(s.Text(), "01 02 03+01\n04 05 06+02\n");
  ASSERT_FALSE(s.Code->SetRemark("abc"));
  EXPECT_EQ(s.Text(), "//REMARK\tabc\n01 02 03+01\n04 05 06+02\n");
  EXPECT_EQ(s.MarshalText().value(), s.Text());
  // String leaves out both the remark and the final newline, unlike Text.
  EXPECT_EQ(s.String(), "01 02 03+01\n04 05 06+02");
  std::ostringstream out;
  EXPECT_FALSE(s.Save(out));
  EXPECT_EQ(out.str(), s.Text());

  FCode back = NewSet();
  ASSERT_FALSE(back.LoadString(s.Text()));
  EXPECT_EQ(back.Slice(), s.Slice());
  EXPECT_EQ(Remark(back), "abc");
}

TEST_F(FCodeTest, StoredFileBytes) {
  FCode s = SetOf({"01 02 03+04", "05 06 07+01"});
  ASSERT_FALSE(s.Code->SetRemark("abc"));
  s.Delete(1);
  std::string bytes;
  auto [n, err] = s.WriteTo(bytes);
  ASSERT_FALSE(err);
  // Header 7, remark 3, attributes 6 and numbers 4 make 20 bytes. The marked second record adds
  // nothing.
  EXPECT_EQ(n, 20);
  // 1b opens the header, 03 00 00 00 is the remark's length and 61 62 63 is "abc". The record
  // follows: its length 04, five more attribute bytes with the multiple 01 among them, then the
  // numbers 01 02 03 04.
  EXPECT_EQ(Hex(bytes), "1b 00 00 03 00 00 00 61 62 63 04 00 00 00 01 00 01 02 03 04");
  std::ostringstream os;
  EXPECT_EQ(s.WriteTo(os).first, 20);
  EXPECT_EQ(os.str(), bytes);

  FCode back = NewSet();
  auto [m, rerr] = back.ReadFrom(bytes);
  EXPECT_FALSE(rerr);
  EXPECT_EQ(m, 20);
  EXPECT_EQ(back.Slice(), (Lines{"01 02 03+04"}));
  EXPECT_EQ(Remark(back), "abc");
  std::istringstream is(bytes);
  EXPECT_EQ(back.ReadFrom(is).first, 20);
  // The set already held this record from the first read, so a Count of 1 shows that ReadFrom
  // replaces the content instead of adding to it.
  EXPECT_EQ(back.Count, 1);

  // Compound and binary records keep their form; an empty remark is a zero length.
  FCode mixed = SetOf({"01 02 03 04+01 02", "01 02 03+01"});
  mixed.Code->SetRemark("");
  // The range is half-open, so only record 1 gets the multiple 3.
  mixed.List.SetMul(1, 2, 3);
  bytes.clear();
  ASSERT_FALSE(mixed.WriteTo(bytes).second);
  // The compound record stores bit masks: numbers 1 to 4 set the low four bits, 0f, and back
  // numbers 1 and 2 give 03. The single keeps plain numbers, with its multiple 03 as the fifth
  // attribute byte.
  EXPECT_EQ(Hex(bytes), "1b 00 00 00 00 00 00 03 01 01 00 01 00 0f 00 03 04 00 00 00 03 00 01 02 03 01");
  FCode again = NewSet();
  ASSERT_FALSE(again.ReadFrom(bytes).second);
  EXPECT_EQ(again.Slice(), mixed.Slice());
  EXPECT_EQ(again.At(1).Mul, 3);
  EXPECT_TRUE(again.At(0).IsFs);
}

// The pieces that a writer at offsets gets cover the stored form once and
// make WriteTo's bytes, for sets of one shape or several, marked or not,
// cut into one part or many.
TEST_F(FCodeTest, StoredFileInPiecesAtOffsets) {
  FCode small = SetOf({"01 02 03+04", "05 06 07+01"});
  ASSERT_FALSE(small.Code->SetRemark("abc"));
  small.Delete(1);
  FCode mixed = SetOf({"01 02 03 04+01 02", "01 02 03+01"});
  mixed.List.SetMul(1, 2, 3);
  FCode large = NewSet();
  const FCode singles = Singles(600);
  // AddAll works on the list beneath the set, so Count has to be set by hand afterwards. 40 times
  // 600 singles and one compound make 24001 records, enough for up to five parts of at least 4096.
  for (int k = 0; k < 40; ++k) large.List.AddAll(singles.List);
  large.Add(mixed.At(0));
  large.Count = static_cast<std::int64_t>(large.List.size());
  // Marking every seventh record spreads gaps over all parts, so offsets computed from record
  // numbers instead of live bytes would come out wrong.
  for (std::size_t i = 0; i < large.List.size(); i += 7) large.Delete(i);
  for (int workers : {1, 3}) {
    SetWorkers(workers);
    for (const FCode* set : {&small, &mixed, &large}) {
      std::string want;
      ASSERT_FALSE(set->WriteTo(want).second);
      auto size = set->BinarySize();
      ASSERT_TRUE(size);
      ASSERT_EQ(*size, want.size());
      std::string got(want.size(), '\0');
      // Counts how often each byte is written. Comparing the bytes alone would miss two pieces
      // that overlap with equal content.
      std::vector<int> covered(want.size(), 0);
      std::mutex mu;
      ASSERT_FALSE(set->WriteBinaryAt([&](std::uint64_t offset, std::string_view bytes) -> tw::Error {
        // Pieces can arrive from several threads, and both got and covered are shared between the
        // calls.
        std::lock_guard lock(mu);
        if (offset + bytes.size() > got.size()) return tw::Error("past the end");
        got.replace(offset, bytes.size(), bytes);
        for (std::size_t k = 0; k < bytes.size(); ++k) ++covered[offset + k];
        return {};
      }));
      EXPECT_TRUE(got == want) << set->Count;
      EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<std::ptrdiff_t>(covered.size()));
    }
    // The writer's first error ends the writing.
    EXPECT_EQ(large.WriteBinaryAt([](std::uint64_t offset, std::string_view) {
                return offset > 0 ? tw::Error("disk full") : tw::Error();
              }).message(),
              "disk full");
  }
  SetWorkers(0);
}

// In each case n is the number of bytes accepted and kept the number of records left. A header of
// 7 bytes and one good record of 10 give 17 when the second record fails; a fault inside the
// header gives 0.
TEST_F(FCodeTest, TruncatedOrCorruptStoredFilesAreRefused) {
  const std::string rec = "04 00 00 00 01 00 01 02 03 04";
  struct Case {
    std::string hex;
    std::int64_t n;
    std::string err;
    std::int64_t kept;
  };
  const std::vector<Case> cases = {
      {"", 0, "EOF", 0},
      {"1b", 0, "EOF", 0},
      {"1b 00", 0, "unexpected EOF", 0},
      {"1b 00 00", 0, "EOF", 0},
      {"1b 00 00 03 00", 0, "unexpected EOF", 0},
      {"1b 00 00 00 00 00 00", 7, "", 0},
      {"1b 00 00 03 00 00 00", 0, "EOF", 0},
      {"1b 00 00 03 00 00 00 61", 0, "unexpected EOF", 0},
      {"1b 00 00 ff ff ff ff 61 62", 0, "unexpected EOF", 0},
      {"1b 00 00 02 00 00 00 21 78 " + rec, 0, "无效备注: !x", 0},
      {"1b 00 00 00 00 00 00 " + rec + " 04 00 00", 17, "read metadata failed: insufficient bytes", 1},
      {"1b 00 00 00 00 00 00 " + rec + " 04 00 00 00 01 00", 17, "unexpected EOF", 1},
      {"1b 00 00 00 00 00 00 " + rec + " 04 00 00 00 01 00 01 02", 17, "unexpected EOF", 1},
      {"1b 00 00 00 00 00 00 " + rec + " 02 00 00 00 01 00 01 02", 17, "号码记录长度不符: 第2条记录长2字节", 1},
      {"1b 00 00 00 00 00 00 c8 00 00 00 01 00 01 02", 7, "号码记录长度不符: 第1条记录长200字节", 0},
      {"1b 00 00 00 00 00 00 04 01 01 00 01 00 07 00 01", 7, "号码记录长度不符: 第1条记录长4字节", 0},
      {rec + " " + rec, 20, "", 2},  // the older form without header
  };
  for (const Case& c : cases) {
    // Starts with a record that none of the inputs contain, so anything left over from before the
    // read would show in the checks below.
    FCode s = SetOf({"09 08 07+05"});
    auto [n, err] = s.ReadFrom(Unhex(c.hex));
    EXPECT_EQ(n, c.n) << c.hex;
    EXPECT_EQ(err.message(), c.err) << c.hex;
    EXPECT_EQ(s.Count, c.kept) << c.hex;
    EXPECT_EQ(static_cast<std::int64_t>(s.List.size()), c.kept) << c.hex;
    for (const auto& line : s.Slice()) EXPECT_EQ(line, "01 02 03+04") << c.hex;
  }
}

// A positive Cut keeps records from the front, a negative one from the back, and 0 keeps all.
// RemoveRange with one number removes from the front or the back in the same way, and a number
// beyond the size empties the set. With two numbers the range is half-open, and one that runs past
// the end changes nothing.
TEST_F(FCodeTest, CutAndRemoveRange) {
  struct Case {
    std::string name;
    std::function<void(FCode&)> op;
    std::vector<int> kept;  // indexes of the original ten
  };
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i < b; ++i) v.push_back(i);
    return v;
  };
  const std::vector<Case> cases = {
      {"cut 3", [](FCode& s) { s.Cut(3); }, range(0, 3)},
      {"cut -3", [](FCode& s) { s.Cut(-3); }, range(7, 10)},
      {"cut 10", [](FCode& s) { s.Cut(10); }, range(0, 10)},
      {"cut -10", [](FCode& s) { s.Cut(-10); }, range(0, 10)},
      {"cut 0", [](FCode& s) { s.Cut(0); }, range(0, 10)},
      {"remove 3", [](FCode& s) { s.RemoveRange({3}); }, range(3, 10)},
      {"remove -3", [](FCode& s) { s.RemoveRange({-3}); }, range(0, 7)},
      {"remove 20", [](FCode& s) { s.RemoveRange({20}); }, {}},
      {"remove -20", [](FCode& s) { s.RemoveRange({-20}); }, {}},
      {"remove 2..5", [](FCode& s) { s.RemoveRange({2, 5}); }, {0, 1, 5, 6, 7, 8, 9}},
      {"remove 5..5", [](FCode& s) { s.RemoveRange({5, 5}); }, range(0, 10)},
      {"remove 8..11", [](FCode& s) { s.RemoveRange({8, 11}); }, range(0, 10)},
      {"three integers", [](FCode& s) { s.RemoveRange({1, 2, 3}); }, range(0, 10)},
  };
  const Lines all = Singles(10).Slice();
  for (const Case& c : cases) {
    FCode s = Singles(10);
    c.op(s);
    Lines want;
    for (int i : c.kept) want.push_back(all[static_cast<std::size_t>(i)]);
    EXPECT_EQ(s.Slice(), want) << c.name;
    EXPECT_EQ(s.Count, static_cast<std::int64_t>(want.size())) << c.name;
  }
}

TEST_F(FCodeTest, Pages) {
  const FCode s = Singles(12);
  const Lines all = s.Slice();
  struct Case {
    std::int64_t start, n;
    std::size_t from, to;
  };
  // The odd cases: start 20 of 12 sets end to 12, so the loop never runs; n of -1 from 3 sets end
  // to 2, also nothing. A start of -4 is raised to 0 before n is applied, so three lines come
  // back, not fewer.
  for (const Case& c : {Case{5, 0, 5, 12}, Case{0, 10, 0, 10}, Case{10, 10, 10, 12}, Case{-4, 3, 0, 3},
                        Case{12, 0, 12, 12}, Case{20, 5, 12, 12}, Case{3, -1, 3, 3}}) {
    const auto from = all.begin() + static_cast<std::ptrdiff_t>(c.from);
    const Lines want(from, from + static_cast<std::ptrdiff_t>(c.to - c.from));
    EXPECT_EQ(s.Page(c.start, c.n), want) << c.start << " " << c.n;
  }
}

// Follows deletion marks through their life: Delete sets them, output skips them, Reset takes them
// off, and Flush removes the marked records for good. Clone and Copy of a marked set hold only the
// live records.
TEST_F(FCodeTest, MarksCompactionAndCopies) {
  FCode s = Singles(5);
  const Lines all = s.Slice();
  s.Delete(1);
  s.Delete(3);
  EXPECT_EQ(s.Del, 2);
  EXPECT_EQ(s.Slice(), (Lines{all[0], all[2], all[4]}));  // output skips marks
  int seen = 0;
  s.Loop([&seen](std::size_t, const ByteBuffer&) { ++seen; });  // Loop does not
  EXPECT_EQ(seen, 5);

  FCode clone = s.Clone();
  EXPECT_EQ(clone.Count, 3);
  EXPECT_EQ(clone.Slice(), s.Slice());
  FCode copy = s.Copy();
  EXPECT_EQ(copy.Count, 3);

  s.Reset();
  EXPECT_EQ(s.Del, 0);
  EXPECT_EQ(s.Slice(), all);
  s.Delete(0);
  s.Flush();
  EXPECT_EQ(s.Count, 4);
  EXPECT_EQ(s.Del, 0);
  EXPECT_EQ(s.Slice(), (Lines{all[1], all[2], all[3], all[4]}));
  // After Flush the indexes have moved up, so index 0 is now all[1].
  s.Remove(0);
  EXPECT_EQ(s.Slice(), (Lines{all[2], all[3], all[4]}));

  // A clone without marks shares the storage but not the changes.
  FCode shared = s.Clone();
  shared.Delete(0);
  shared.Flush();
  EXPECT_EQ(s.Count, 3);
  EXPECT_EQ(s.Slice().front(), all[2]);
  EXPECT_EQ(shared.Count, 2);
}

TEST_F(FCodeTest, SortOrders) {
  FCode s = NewSet();
  auto rec = [](std::initializer_list<std::uint8_t> b) {
    ByteBuffer r = GetBuffer(b.size());
    r.Set(std::span<const std::uint8_t>(b.begin(), b.size()));
    return r;
  };
  // Raw records of unequal length show that the order is byte by byte and that a prefix comes
  // first: 1 2 before 1 2 3, which comes before 1 3.
  s.Add({rec({2, 0}), rec({1, 2, 3}), rec({1, 3}), rec({1, 2})});
  s.Sort(ByAsc);
  std::vector<std::vector<std::uint8_t>> got;
  for (std::size_t i = 0; i < s.Len(); ++i) got.emplace_back(s.At(i).B.begin(), s.At(i).B.end());
  EXPECT_EQ(got, (std::vector<std::vector<std::uint8_t>>{{1, 2}, {1, 2, 3}, {1, 3}, {2, 0}}));
  EXPECT_TRUE(s.Less(0, 1));
  s.Sort(ByDesc);
  got.clear();
  for (std::size_t i = 0; i < s.Len(); ++i) got.emplace_back(s.At(i).B.begin(), s.At(i).B.end());
  EXPECT_EQ(got, (std::vector<std::vector<std::uint8_t>>{{2, 0}, {1, 3}, {1, 2, 3}, {1, 2}}));

  FCode c = SetOf({"01 02 03+01", "01 02 03 04+01", "01 02 03 04 05+01 02"});
  // The lines stand for 1, 4 and 20 singles: three numbers of four can be chosen in 4 ways, three
  // of five in 10, times two back numbers.
  c.Sort(byCountDesc(c.Code));
  EXPECT_EQ(c.Slice(), (Lines{"01 02 03 04 05+01 02", "01 02 03 04+01", "01 02 03+01"}));
  c.Sort(byCountAsc(c.Code));
  EXPECT_EQ(c.Slice(), (Lines{"01 02 03+01", "01 02 03 04+01", "01 02 03 04 05+01 02"}));
  // Both compounds are stored as 3 mask bytes and the single as 4 numbers, so the single ends up
  // last.
  c.Sort(By([](const ByteBuffer& a, const ByteBuffer& b) { return a.Len < b.Len; }));
  EXPECT_EQ(c.At(2).Len, 4);
}

// On sets far above the small-sort size, with many equal keys told apart
// only by their multiples, every order puts the records where an index sort
// through the records puts them.
TEST_F(FCodeTest, LargeSortsKeepTheOrderOfAnIndexSort) {
  const FCode singles = Singles(600);
  const FCode compounds = SetOf({"01 02 03 04+01", "01 02 03 04 05+01 02", "01 02 03+01", "01 02 03 04 05 06+01"});
  // Singles alone (one record length) and singles among compounds.
  for (const int withCompounds : {0, 1}) {
    FCode s = NewSet();
    for (int k = 0; k < 6; ++k) s.List.AddAll(singles.List);
    for (int k = 0; k < 50 * withCompounds; ++k) s.List.AddAll(compounds.List);
    s.Count = static_cast<std::int64_t>(s.List.size());
    std::mt19937 rng(7);
    // A shuffle with a fixed seed, so every run sorts the same starting order.
    for (std::size_t i = s.List.size(); i > 1; --i) s.Swap(i - 1, rng() % i);
    // Every third record gets a multiple from 2 to 6. The sort keys ignore it, so it tells apart
    // records that compare equal.
    for (std::size_t i = 0; i < s.List.size(); i += 3) s.List.SetMul(i, i + 1, static_cast<std::uint8_t>(2 + i % 5));
    auto seen = [](const FCode& set) {
      std::vector<std::pair<std::string, int>> out;
      for (std::size_t i = 0; i < set.Len(); ++i) out.emplace_back(set.GetText(i), set.At(i).Mul);
      return out;
    };
    auto bytesLess = [](const ByteBuffer& a, const ByteBuffer& b) {
      return std::lexicographical_compare(a.B.begin(), a.B.end(), b.B.begin(), b.B.end());
    };
    // Entry k has to express the same order as orders[k] below, since the loop pairs them by
    // index.
    const std::function<bool(const ByteBuffer&, const ByteBuffer&)> refs[] = {
        bytesLess,
        [&](const ByteBuffer& a, const ByteBuffer& b) { return bytesLess(b, a); },
        [&](const ByteBuffer& a, const ByteBuffer& b) { return s.Code->Count(a) > s.Code->Count(b); },
        [&](const ByteBuffer& a, const ByteBuffer& b) { return s.Code->Count(a) < s.Code->Count(b); },
    };
    const By orders[] = {ByAsc, ByDesc, byCountDesc(s.Code), byCountAsc(s.Code)};
    for (std::size_t k = 0; k < 4; ++k) {
      // Each order from the order the previous one left, as the sort tools do.
      std::vector<std::uint32_t> idx(s.List.size());
      std::iota(idx.begin(), idx.end(), 0u);
      // std::sort does not keep equal keys in their old order, so the expected result is one
      // particular permutation. Sort has to reproduce it exactly, with one worker and with four.
      std::sort(idx.begin(), idx.end(), [&](std::uint32_t a, std::uint32_t b) { return refs[k](s.At(a), s.At(b)); });
      std::vector<std::pair<std::string, int>> want;
      for (std::uint32_t i : idx) want.emplace_back(s.GetText(i), s.At(i).Mul);
      for (int workers : {1, 4}) {
        FCode copy = s.Copy();
        SetWorkers(workers);
        copy.Sort(orders[k]);
        SetWorkers(0);
        EXPECT_TRUE(seen(copy) == want) << "order " << k << " workers " << workers << " compounds " << withCompounds;
      }
      // Only now does s itself change; until here it served as the common input for the index sort
      // and both copies.
      s.Sort(orders[k]);
    }
  }
}

TEST_F(FCodeTest, BinaryAndDecimalForms) {
  FCode s = SetOf({"01 02 03+01", "08 09 10+05", "01 02 03 04+02"});
  s.ToBin();
  EXPECT_EQ(s.At(0).Len, 3);
  EXPECT_TRUE(s.At(0).IsBin);
  // Bit n - 1 stands for number n: 8 sets the top bit of the first byte, 80; 9 and 10 set the low
  // two bits of the second, 03; back number 5 gives 10 in the third.
  EXPECT_EQ(Hex(s.At(1).encode()), "03 00 01 00 01 00 80 03 10");
  EXPECT_EQ(s.Slice(), (Lines{"01 02 03+01", "08 09 10+05", "01 02 03 04+02"}));
  s.ToDec();
  EXPECT_EQ(s.At(1).Len, 4);
  EXPECT_FALSE(s.At(1).IsBin);
  // The compound stays a compound after the way back, while the singles return to 4 plain bytes.
  EXPECT_TRUE(s.At(2).IsFs);
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tw_fcode_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST_F(FCodeTest, Files) {
  TempDir dir;
  // GB18030: "//测试", a remark "中", and two combinations.
  const std::string gb = "//\xb2\xe2\xca\xd4\n//REMARK\t\xd6\xd0\n01 02 03+01\n04 05 06+02\n";
  // The upper-case name is there because the extension test is case-sensitive: A.JSM is read
  // without decoding, like a.txt, and keeps the remark's two raw bytes.
  for (const char* name : {"a.jsm", "a.ymt", "a.zsm", "A.JSM", "a.txt"}) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ReadFile opens it.
    std::ofstream(dir.File(name), std::ios::binary) << gb;
    FCode s = NewSet();
    ASSERT_FALSE(s.ReadFile(dir.File(name))) << name;
    EXPECT_EQ(s.Count, 2) << name;
    const bool converted = std::string_view(name).ends_with(".jsm") || std::string_view(name).ends_with(".ymt") ||
                           std::string_view(name).ends_with(".zsm");
    EXPECT_EQ(Remark(s), converted ? "中" : "\xd6\xd0") << name;
  }

  // 81 begins a longer character and nothing follows. The line before it is valid, so the error
  // can only come from the decoder.
  std::ofstream(dir.File("bad.jsm"), std::ios::binary) << "01 02 03+01\n\x81";
  FCode bad = NewSet();
  EXPECT_EQ(bad.ReadFile(dir.File("bad.jsm")).message(), "gb18030: input ends inside a character");

  FCode s = SetOf({"01 02 03+01", "04 05 06 07+02"});
  ASSERT_FALSE(s.WriteFile(dir.File("out.txt")));
  FCode back = NewSet();
  ASSERT_FALSE(back.ReadFile(dir.File("out.txt")));
  EXPECT_EQ(back.Slice(), s.Slice());

  // Opening fails before the set is emptied, so the old record has to survive.
  FCode untouched = SetOf({"01 02 03+01"});
  const tw::Error err = untouched.ReadFile(dir.File("missing.txt"));
  EXPECT_TRUE(err.message().starts_with("open ")) << err.message();
  EXPECT_EQ(untouched.Count, 1);
  EXPECT_TRUE(s.WriteFile(dir.File("no/such/dir.txt")).message().starts_with("open "));
}

TEST_F(FCodeTest, DriverTable) {
  for (lot::ID id : {0, 6, 19, 28}) {
    EXPECT_EQ(NewGameFCode(id).error().message(), "暂时不支持的号码格式") << id;
    EXPECT_EQ(NewGameCode(id).error().message(), "暂时不支持的号码格式") << id;
  }
  auto code = NewGameCode(testing::kTestGame);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ((*code)->Len(), 4);

  // A later registration replaces the earlier one.
  struct Other : CodeDriver {
    std::shared_ptr<Code> NewCode() override { return nullptr; }
  };
  RegisterCodeDriver(testing::kTestGame + 1, std::make_shared<testing::TestDriver>());
  RegisterCodeDriver(testing::kTestGame + 1, std::make_shared<Other>());
  EXPECT_EQ(NewGameCode(testing::kTestGame + 1).value(), nullptr);
  // The driver table is shared, so the extra entry is taken out again before other tests run.
  CodeDrivers().erase(testing::kTestGame + 1);
}

}  // namespace
}  // namespace tw::filter::utils
