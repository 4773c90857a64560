#include "backend/filter/utils/qxc/qxc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::utils::qxc {
namespace {

// A seven-position code in the base's layout, enough to merge and print:
// six digits, then the last number (0-14) after "+".
class Seven : public Qxc {
 public:
  std::int64_t Count(const ByteBuffer&) const override { return 1; }
  int Len() const override { return 7; }
  void Merge(FCode& set) const override { qxc::Merge(set); }
  void MergeByCount(FCode&, const Range&) const override { throw std::logic_error("implement me"); }
  tw::Result<ByteBuffer> NewDs(std::string_view) const override { return ErrImplementMe(); }
  tw::Result<ByteBuffer> NewFs(std::string_view) const override { return ErrImplementMe(); }
  void Split(const ByteBuffer&, BufferList&) const override {}
  std::string String(const ByteBuffer& r) const override {
    std::string s;
    const auto b = r.Numbers();
    for (std::size_t p = 0; p < 7; ++p) {
      const auto digits = r.IsBin ? PositionDigits(b[2 * p], b[2 * p + 1]) : std::vector<std::uint8_t>{b[p]};
      s += p == 6 ? "+" : p > 0 ? " " : "";
      for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0) s += ' ';
        s += std::to_string(digits[i]);
      }
    }
    return s;
  }
};

ByteBuffer Dec(std::vector<std::uint8_t> digits) {
  ByteBuffer r = GetBuffer(digits.size());
  r.Set(digits);
  return r;
}

std::vector<std::string> Texts(const FCode& set) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < set.List.size(); ++i) out.push_back(set.Code->String(set.List.At(i)));
  return out;
}

TEST(DigitBase, SplitTextReaderGroupsAndCompoundFlag) {
  struct Case {
    std::string text;
    std::vector<std::string> groups;
    bool fs;
  };
  const std::vector<Case> cases = {
      {"1 2 3 4 5 6+14", {"1", "2", "3", "4", "5", "6", "14"}, false},
      {"12 3 4 5 6 7 8", {"12", "3", "4", "5", "6", "7", "8"}, true},
      {"1234567", {"1234567"}, true},
      {"1,2,3,4,5,6,78", {"1", "2", "3", "4", "5", "6", "7", "8"}, true},
      {"(12)34567(0123)", {"12", "3", "4", "5", "6", "7", "0", "1", "2", "3"}, true},
      {"(12", {}, false},
      {"1 2\t3", {"1", "23"}, true},
      {"1-2|3,4 5 6 7", {"1", "2", "3", "4", "5", "6", "7"}, false},
      {"1 2 3 4 5 6+0 1", {"1", "2", "3", "4", "5", "6", "0", "1"}, true},
      {"1 2 3 4 5 6+01", {"1", "2", "3", "4", "5", "6", "01"}, false},
      {"12+3", {"12", "3"}, true},
      {"(1)(2)(3)", {"1", "2", "3"}, false},
      {"abc", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [groups, fs] = Kh2Dh(c.text);
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(fs, c.fs);
  }
}

TEST(DigitBase, ConversionsAndHitCounts) {
  const Seven seven;
  ByteBuffer a = Dec({1, 2, 3, 4, 5, 6, 14});
  seven.ToBin(a);
  EXPECT_TRUE(a.IsBin);
  EXPECT_EQ(a.Len, 14);
  EXPECT_EQ(a.B[2], 0b100);
  EXPECT_EQ(a.B[13], 1u << 6);
  EXPECT_EQ(BinHit(a, a), 6 + 256);
  EXPECT_EQ(FBinIndexDiff(a.Numbers(), a.Numbers()), 0);
  ByteBuffer b = Dec({1, 2, 3, 4, 9, 6, 14});
  seven.ToBin(b);
  EXPECT_EQ(FBinIndexDiff(a.Numbers(), b.Numbers()), 4);
  EXPECT_EQ(BinHit(a, b), 5 + 256);
  ByteBuffer c = Dec({0, 2, 3, 4, 9, 6, 14});
  seven.ToBin(c);
  EXPECT_EQ(FBinIndexDiff(a.Numbers(), c.Numbers()), -1);
  // A mask shorter than the positions leaves the others uncounted.
  const bool mask[] = {true, false, true};
  EXPECT_EQ(BinHitBy(a, b, mask), 2);
  EXPECT_EQ(BinHitBy(a, b, {}), 0);
  seven.ToDec(b);
  EXPECT_EQ(std::vector<std::uint8_t>(b.B.begin(), b.B.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 9, 6, 14}));
  EXPECT_FALSE(b.IsBin);
  EXPECT_TRUE(seven.IsFs("1\t2"));
  EXPECT_TRUE(seven.IsFs("1+2"));
  EXPECT_FALSE(seven.IsFs("1234567"));
}

// The merge's joins depend on the set order and on the refusing values.
TEST(DigitBase, MergeJoinsByOrder) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> singles;
    std::vector<std::string> merged;
  };
  auto last = [](int from, int to) {
    std::vector<std::vector<std::uint8_t>> v;
    for (int d = from; from <= to ? d <= to : d >= to; d += from <= to ? 1 : -1) {
      v.push_back({1, 2, 3, 4, 5, 6, static_cast<std::uint8_t>(d)});
    }
    return v;
  };
  auto fifth = [](bool up) {
    std::vector<std::vector<std::uint8_t>> v;
    for (int i = 0; i < 10; ++i) v.push_back({1, 2, 3, 4, static_cast<std::uint8_t>(up ? i : 9 - i), 6, 0});
    return v;
  };
  const std::vector<Case> cases = {
      {"two", last(0, 1), {"1 2 3 4 5 6+0 1"}},
      {"fifteen ascending", last(0, 14), {"1 2 3 4 5 6+0 1 2 3 4 5 6", "1 2 3 4 5 6+7 8 9 10 11 12 13 14"}},
      {"ten ascending", fifth(true), {"1 2 3 4 0 1 2 3 4 5 6 7 6+0", "1 2 3 4 8 9 6+0"}},
      {"ten descending", fifth(false), {"1 2 3 4 0 1 2 3 4 5 6 7 8 9 6+0"}},
      {"one", last(3, 3), {"1 2 3 4 5 6+3"}},
      {"equal", {{1, 2, 3, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 6, 0}}, {"1 2 3 4 5 6+0", "1 2 3 4 5 6+0"}},
      {"two positions", {{1, 2, 3, 4, 5, 6, 0}, {1, 2, 3, 4, 5, 7, 1}}, {"1 2 3 4 5 6+0", "1 2 3 4 5 7+1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FCode set(std::make_shared<Seven>());
    for (const auto& s : c.singles) set.Add(Dec(s));
    Merge(set);
    EXPECT_EQ(Texts(set), c.merged);
    for (std::size_t i = 0; i < set.List.size(); ++i) {
      const ByteBuffer r = set.List.At(i);
      EXPECT_EQ(r.IsBin, r.IsFs) << "singles come back in decimal form";
    }
  }
}

TEST(DigitBase, ThreeDigitMergeRefusesTheFullLowByte) {
  const auto code = p3::New();
  for (bool up : {true, false}) {
    FCode set(code);
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(set.AddStr(std::string("1") + char('0' + (up ? i : 9 - i)) + "3"));
    code->Merge(set);
    const std::vector<std::string> want =
        up ? std::vector<std::string>{"1,01234567,3", "1,89,3"} : std::vector<std::string>{"1,0123456789,3"};
    EXPECT_EQ(Texts(set), want);
  }
  // Singles that differ at several positions stay apart; their order stays.
  FCode set(code);
  for (const char* t : {"123", "456", "124"}) ASSERT_FALSE(set.AddStr(t));
  code->Merge(set);
  EXPECT_EQ(Texts(set), (std::vector<std::string>{"1,2,34", "456"}));
}

}  // namespace
}  // namespace tw::filter::utils::qxc
