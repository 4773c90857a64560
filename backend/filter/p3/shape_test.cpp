#include "backend/filter/p3/shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::p3 {
namespace {

using Bytes = std::array<std::uint8_t, 3>;

Bytes Of(int v) { return {static_cast<std::uint8_t>(v / 100), static_cast<std::uint8_t>(v / 10 % 10),
                          static_cast<std::uint8_t>(v % 10)}; }

// Class sizes over the 1000 codes, counted by hand:
// - basic: ABB, ABA, BBA 10 x 9 each, AAA 10, ABC 10 x 9 x 8;
// - runs: 10 circular runs with 2 ordered writings each (20) of their 6
//   (40 out of order); a doubled digit next to the third, 10 x 2 x 3 = 60;
//   one adjacent pair at fixed positions, 20 ordered pairs x 6 third digits
//   that are new and make no run = 120 each; no adjacent digits:
//   10 + 10 x 7 x 3 + 6 x 50 (3-sets of a 10-cycle without neighbours) = 520;
// - rise/fall: C(10,3) rising and falling, sum of b^2 peaks and valleys,
//   10 flat, 180 others;
// - groups: 45 + 45 group-three forms, C(10,3) group-six forms.
TEST(Shape, ClassSizesOverAllCodes) {
  std::array<int, 5> jb{};
  std::array<int, 7> lh{};
  std::array<int, 6> ot{};
  int zu3 = 0, zu6 = 0, seq = 0, seq2 = 0, seqn = 0;
  for (int v = 0; v < 1000; ++v) {
    const Bytes b = Of(v);
    const Digits d(b);
    ASSERT_EQ(Index(d), v);
    const int j = JbLx(d), l = LhLx(d), o = OtLx(d);
    ++jb[j];
    ++lh[l];
    ++ot[o];
    // Every predicate of a family holds exactly for its own class.
    const std::array<bool, 5> jp = {IsABB(d), IsABA(d), IsBBA(d), utils::p3::IsAAA(d), IsABC(d)};
    const std::array<bool, 7> lp = {IsSeq3(d), IsSeq3Not(d), IsSeq2Z3(d), IsSeq01(d), IsSeq02(d), IsSeq12(d), IsSeqN(d)};
    const std::array<bool, 6> op = {IsSx(d), IsJx(d), IsTx(d), IsAx(d), IsBz(d), IsOther(d)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(jp[i], i == j) << v;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lp[i], i == l) << v;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(op[i], i == o) << v;
    zu3 += IsZu3(d);
    zu6 += IsZu6(d);
    seq += IsSeq(d);
    seq2 += IsSeq2(d);
    seqn += IsSeqN(d);
  }
  EXPECT_EQ(jb, (std::array<int, 5>{90, 90, 90, 10, 720}));
  EXPECT_EQ(lh, (std::array<int, 7>{20, 40, 60, 120, 120, 120, 520}));
  EXPECT_EQ(ot, (std::array<int, 6>{120, 120, 285, 285, 10, 180}));
  EXPECT_EQ(zu3, 90);
  EXPECT_EQ(zu6, 120);
  EXPECT_EQ(seq, 60);
  EXPECT_EQ(seq2, 420);
  EXPECT_EQ(seqn, 520);
}

TEST(Shape, EdgeCodes) {
  struct Case {
    int code;
    int jb, lh, ot;
    bool zu3;
  };
  const std::vector<Case> cases = {
      {890, 4, 0, 2, false}, {98, 4, 0, 2, false},  {980, 4, 1, 1, false}, {809, 4, 1, 3, false},
      {789, 4, 0, 0, false}, {987, 4, 0, 1, false}, {135, 4, 6, 0, false}, {99, 0, 2, 5, true},
      {909, 1, 2, 3, false}, {112, 2, 2, 5, true},  {111, 3, 6, 4, false}, {509, 4, 5, 3, false},
      {590, 4, 5, 2, false}, {94, 4, 3, 2, false},  {405, 4, 4, 3, false}, {211, 0, 2, 5, false},
      {121, 1, 2, 2, false}, {212, 1, 2, 3, false}, {122, 0, 2, 5, true},  {555, 3, 6, 4, false},
  };
  for (const auto& c : cases) {
    const Bytes b = Of(c.code);
    const Digits d(b);
    EXPECT_EQ(JbLx(d), c.jb) << c.code;
    EXPECT_EQ(LhLx(d), c.lh) << c.code;
    EXPECT_EQ(OtLx(d), c.ot) << c.code;
    EXPECT_EQ(IsZu3(d), c.zu3) << c.code;
  }
  EXPECT_TRUE(IsZu6(Digits(Of(123))));
  EXPECT_FALSE(IsZu6(Digits(Of(132))));
  EXPECT_EQ(Index(Digits(Of(7))), 7);
}

TEST(Shape, SeqText) {
  const std::vector<std::pair<int, std::string>> cases = {
      {123, "123"}, {125, "12"}, {451, "45"}, {112, "12"}, {357, ""}, {89, "89"}, {19, "01"}, {901, "01"},
  };
  for (const auto& [code, text] : cases) {
    const Bytes b = Of(code);
    EXPECT_EQ(SeqText(Digits(b)), text) << code;
  }
}

}  // namespace
}  // namespace tw::filter::p3
