// The three-digit omission dimensions over digits, positions, sums and
// spans: the keys of the edge-case draws, the counts and cycles that do not
// follow from counting codes, and the keys of the omission value condition.
#include "backend/filter/p3/omit_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/filter/omit/testing/hits.h"
#include "backend/filter/p3/omit_models.h"
#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::p3 {
namespace {

using Keys = std::set<int>;

// The keys a draw hits, as the dimension marks them.
Keys Hit(const omit::Hit& m, const std::vector<std::uint8_t>& draw) {
  const auto keys = omit::testing::Hits(m, draw);
  return {keys.begin(), keys.end()};
}

// The key of the unordered pair {i, j}: its place among the pairs listed
// smaller digit first, ascending.
int PairPlace(int i, int j) {
  if (i > j) std::swap(i, j);
  int place = 0;
  for (int a = 0; a < 10; ++a) {
    for (int b = a; b < 10; ++b, ++place) {
      if (a == i && b == j) return place;
    }
  }
  return -1;
}

const omit::Hit& Model(const std::string& bucket) {
  static const auto* list = new std::vector<OmitModel>(OmitModels());
  for (const auto& m : *list) {
    if (m.Model->Bucket() == bucket) return *m.Model;
  }
  ADD_FAILURE() << "no dimension " << bucket;
  static const HitP3 none;
  return none;
}

TEST(P3OmitDimensions, EdgeCaseDraws) {
  const struct {
    std::string bucket;
    std::vector<std::uint8_t> draw;
    Keys want;
  } cases[] = {
      {"dw012", {0, 0, 0}, {0}},       {"hz", {0, 0, 0}, {0}},        {"hz.dx", {0, 0, 0}, {1}},
      {"hzw", {0, 0, 0}, {0}},         {"jhjj", {0, 0, 0}, {0}},      {"zx2m", {0, 0, 0}, {0}},
      {"p3_012lu", {0, 0, 0}, {0}},    {"hz", {9, 9, 9}, {27}},       {"hz.dx", {9, 9, 9}, {0}},
      {"hzw", {9, 9, 9}, {7}},         {"pjz", {9, 9, 9}, {9}},       {"p3_zx", {9, 9, 9}, {999}},
      {"zx2m", {9, 9, 9}, {54}},       {"hz.dx", {0, 0, 9}, {}},      {"hz.dx", {9, 9, 0}, {}},
      {"hz.dx", {0, 0, 8}, {1}},       {"hz.dx", {1, 9, 9}, {0}},     {"pjz", {1, 1, 2}, {1}},
      {"dw012", {1, 1, 2}, {1, 2}},    {"zx2m", {1, 1, 2}, {10, 11}}, {"zx2m", {5, 5, 5}, {PairPlace(5, 5)}},
      {"p3_012lu", {3, 4, 8}, {5}},    {"dw2", {3, 4, 8}, {8}},       {"p3_big", {3, 4, 8}, {8}},
      {"p3_small", {3, 4, 8}, {3}},    {"jhjj", {3, 4, 8}, {5}},      {"p3_zx", {0, 4, 8}, {48}},
      // A list of one number is the sum itself.
      {"hz", {17}, {17}},              {"hz.dx", {20}, {0}},
      // Outside the contract: nothing is marked, nothing is read past.
      {"p3_zx", {1, 2}, {}},           {"hz", {12, 2, 3}, {}},        {"dw1", {1}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Hit(Model(c.bucket), c.draw), c.want) << c.bucket << " " << c.draw.size();
}

// The code counts that are not simply the codes hitting a key, and the
// cycles that follow from the counts.
TEST(P3OmitDimensions, CountsAndCyclesOfEveryKey) {
  // The average's count is of the codes whose sum over 3 lies nearest.
  std::vector<std::int64_t> nearest(10, 0);
  for (int v = 0; v < 1000; ++v) ++nearest[static_cast<std::size_t>((v / 100 + v / 10 % 10 + v % 10 + 1) / 3)];
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Model("pjz").Num(k), nearest[static_cast<std::size_t>(k)]) << k;
  EXPECT_EQ(Model("pjz").Num(0), 4);
  for (int k : {0, 481, 999}) {
    EXPECT_EQ(Model("p3_zx").Num(k), 1000);
    EXPECT_DOUBLE_EQ(Model("p3_zx").Cycle(k), 1000);
  }
  for (int k : {0, 1}) EXPECT_DOUBLE_EQ(Model("hz.dx").Cycle(k), 6);
  for (const char* bucket : {"dw012", "hz", "pjz", "p3_big", "p3_small", "jhjj", "zx2m", "p3_012lu"}) {
    const omit::Hit& m = Model(bucket);
    for (int k = 0; k < m.Len(); ++k) {
      EXPECT_DOUBLE_EQ(m.Cycle(k), 1000.0 / static_cast<double>(m.Num(k))) << bucket << " " << k;
    }
  }
  EXPECT_DOUBLE_EQ(Model("dw012").Cycle(3), 3.690036900369004);
  EXPECT_EQ(Model("p3_012lu").Num(5), 36);
  EXPECT_EQ(Model("p3_012lu").Num(26), 27);
  EXPECT_EQ(Model("zx2m").Num(PairPlace(4, 4)), 28);
  EXPECT_EQ(Model("zx2m").Num(PairPlace(4, 7)), 54);
  // Keys outside a table count nothing.
  EXPECT_EQ(Model("hz").Num(28), 0);
  EXPECT_EQ(Model("p3_012lu").Num(-1), 0);
}

TEST(P3OmitDimensions, IndexesAndTitlesOfTheValueCondition) {
  const auto codec = utils::p3::New();
  const auto code = [&](const char* t) {
    auto b = codec->NewDs(t);
    EXPECT_TRUE(b) << t;
    return *b;
  };
  const struct {
    std::shared_ptr<const qxc::OmitIndex> dim;
    const char* code;
    int index;
    std::string title;
  } cases[] = {
      {std::make_shared<OmitHitDw>(0), "381", 3, "3"},
      {std::make_shared<OmitHitDw>(2), "381", 1, "1"},
      {std::make_shared<HitP3Hz>(), "381", 12, "12"},
      {std::make_shared<HitP3Zx>(), "081", 81, "081"},
      {std::make_shared<HitP3Zx>(), "000", 0, "000"},
      {std::make_shared<HitP3012Lu>(), "348", 5, "012"},
      {std::make_shared<HitP3012Lu>(), "999", 0, "000"},
      {std::make_shared<HitP3012Lu>(), "258", 26, "222"},
  };
  for (const auto& c : cases) {
    c.dim->Init();
    const int k = c.dim->Index(code(c.code));
    EXPECT_EQ(k, c.index) << c.dim->Bucket() << " " << c.code;
    EXPECT_EQ(c.dim->Title(k), c.title) << c.dim->Bucket() << " " << c.code;
  }
  EXPECT_EQ(OmitHitDw(2).Bucket(), "dw2");
  EXPECT_EQ(HitP3012Lu().Title(27), "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PositionHit(i).Bucket(), "dw" + std::to_string(i));
}

}  // namespace
}  // namespace tw::filter::p3
