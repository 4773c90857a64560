#include "backend/filter/utils/buffer_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "backend/filter/utils/record_set.h"

namespace tw::filter::utils {
namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

Rows RowsOf(const BufferList& l) {
  Rows out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    auto b = l.Numbers(i);
    out.emplace_back(b.begin(), b.end());
  }
  return out;
}

BufferList ListOf(const Rows& rows) {
  BufferList l;
  for (const auto& r : rows) l.Append(r);
  return l;
}

TEST(BufferListTest, UniformSinglesTakeTheirBytesPlusOne) {
  BufferList l;
  const std::size_t n = 1 << 20;
  l.Reserve(n, 7);
  std::uint8_t rec[7] = {1, 2, 3, 4, 5, 6, 7};
  for (std::size_t i = 0; i < n; ++i) {
    rec[0] = static_cast<std::uint8_t>(i);
    l.Append(rec);
  }
  EXPECT_TRUE(l.Uniform());
  EXPECT_EQ(l.Stride(), 7u);
  EXPECT_LE(static_cast<double>(l.MemoryBytes()) / n, 8.5);
  EXPECT_EQ(l.Numbers(n - 1)[0], static_cast<std::uint8_t>(n - 1));
}

TEST(BufferListTest, MixedRecordsKeepTheirOwnAttributesUntilCompacted) {
  BufferList l;
  l.Append(std::vector<std::uint8_t>{1, 2, 3, 4});
  BufferMeta fs{true, true, 2, 0};
  l.Append(std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7}, fs);  // longer and different
  l.Append(std::vector<std::uint8_t>{5, 6, 7, 8});
  EXPECT_FALSE(l.Uniform());
  EXPECT_EQ(l.Stride(), 6u);
  EXPECT_EQ(RowsOf(l), (Rows{{1, 2, 3, 4}, {7, 7, 7, 7, 7, 7}, {5, 6, 7, 8}}));
  const ByteBuffer c = l.At(1);
  EXPECT_TRUE(c.IsFs && c.IsBin);
  EXPECT_EQ(c.Mul, 2);
  EXPECT_EQ(c.Len, 6);

  l.SetDel(1);
  EXPECT_EQ(l.Compact(), 1u);
  EXPECT_TRUE(l.Uniform());
  EXPECT_EQ(l.Stride(), 4u);
  EXPECT_EQ(RowsOf(l), (Rows{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  EXPECT_EQ(l.At(1).Mul, 1);
}

TEST(BufferListTest, CopiesShareUntilOneChanges) {
  BufferList a = ListOf({{1}, {2}, {3}});
  BufferList b = a;
  b.SetDel(0);
  b.Append(std::vector<std::uint8_t>{4});
  EXPECT_FALSE(a.IsDel(0));
  EXPECT_EQ(RowsOf(a), (Rows{{1}, {2}, {3}}));
  EXPECT_EQ(b.size(), 4u);
  a.Clear();
  EXPECT_EQ(b.size(), 4u);
  EXPECT_TRUE(b.IsDel(0));
}

TEST(BufferListTest, AddingARecordOfTheListItself) {
  BufferList l = ListOf({{1, 2}, {3, 4}});
  for (int i = 0; i < 100; ++i) l.Add(l.At(0));  // storage moves while copying
  l.AddAll(l);
  EXPECT_EQ(l.size(), 204u);
  EXPECT_EQ(RowsOf(l).back(), (std::vector<std::uint8_t>{1, 2}));
}

TEST(BufferListTest, ViewsCompactInPlaceAndJoinInOrder) {
  Rows rows;
  for (std::uint8_t i = 0; i < 10; ++i) rows.push_back({i, static_cast<std::uint8_t>(i * 2)});
  BufferList l = ListOf(rows);
  std::vector<BufferList> views;
  views.push_back(l.View(0, 4));
  views.push_back(l.View(4, 4));
  views.push_back(l.View(8, 2));
  // Each chunk drops its odd first bytes.
  for (BufferList& v : views) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v.Numbers(i)[0] % 2 == 1) v.SetDel(i);
    }
    v.Compact();
  }
  EXPECT_EQ(views[1].size(), 2u);
  EXPECT_THROW(views[0].Append(std::vector<std::uint8_t>{1, 1}), std::logic_error);
  std::vector<BufferList*> ptrs{&views[0], &views[1], &views[2]};
  l.JoinViews(ptrs);
  EXPECT_EQ(RowsOf(l), (Rows{{0, 0}, {2, 4}, {4, 8}, {6, 12}, {8, 16}}));
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_FALSE(l.IsDel(i));
}

TEST(BufferListTest, Reordering) {
  BufferList l = ListOf({{0}, {1}, {2}, {3}, {4}});
  l.SetDel(1);
  l.Swap(0, 4);
  EXPECT_EQ(RowsOf(l), (Rows{{4}, {1}, {2}, {3}, {0}}));
  l.Reverse();
  EXPECT_EQ(RowsOf(l), (Rows{{0}, {3}, {2}, {1}, {4}}));
  EXPECT_TRUE(l.IsDel(3));  // the mark travels with its record
  const std::vector<std::uint32_t> order{2, 0, 1};
  l.Permute(order);
  EXPECT_EQ(RowsOf(l), (Rows{{2}, {0}, {3}, {1}, {4}}));
  l.Erase(1, 3);
  EXPECT_EQ(RowsOf(l), (Rows{{2}, {1}, {4}}));
  l.Keep(1, 3);
  EXPECT_EQ(RowsOf(l), (Rows{{1}, {4}}));
}

// A permutation carries each record's mark with it, in small lists and in
// lists reordered on the workers, with marks or without any.
TEST(BufferListTest, PermuteCarriesTheMarks) {
  for (std::size_t n : {std::size_t{6}, std::size_t{200000}}) {
    for (bool anyMarked : {false, true}) {
      BufferList l;
      for (std::size_t i = 0; i < n; ++i) {
        l.Append(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                           static_cast<std::uint8_t>(i >> 16)});
      }
      auto marked = [&](std::size_t i) { return anyMarked && i % 5 == 1; };
      for (std::size_t i = 0; i < n; ++i) l.SetDel(i, marked(i));
      std::vector<std::uint32_t> order(n);
      for (std::size_t p = 0; p < n; ++p) order[p] = static_cast<std::uint32_t>((p * 7 + 3) % n);  // 7 is prime to both sizes
      l.Permute(order);
      std::size_t wrong = 0;
      for (std::size_t p = 0; p < n; ++p) {
        const std::size_t i = order[p];
        const auto b = l.Numbers(p);
        wrong += b[0] != static_cast<std::uint8_t>(i) || b[1] != static_cast<std::uint8_t>(i >> 8) ||
                 b[2] != static_cast<std::uint8_t>(i >> 16) || l.IsDel(p) != marked(i);
      }
      EXPECT_EQ(wrong, 0u) << n << " " << anyMarked;
    }
  }
}

TEST(BufferListTest, MultipleOfARange) {
  BufferList l = ListOf({{1}, {2}, {3}});
  l.SetMul(0, 3, 2);
  EXPECT_TRUE(l.Uniform());
  EXPECT_EQ(l.At(2).Mul, 2);
  l.SetMul(1, 2, 5);
  EXPECT_FALSE(l.Uniform());
  EXPECT_EQ(l.At(0).Mul, 2);
  EXPECT_EQ(l.At(1).Mul, 5);
}

// A run appended at once reads like the same records appended one by one,
// whatever the list held before.
TEST(BufferListTest, RunsOfRecordsAppendLikeSingleRecords) {
  const std::vector<std::uint8_t> run = {1, 2, 3, 4, 5, 6, 9};  // two records of 3, one stray byte
  struct Case {
    const char* name;
    Rows before;
    BufferMeta meta;
  } cases[] = {
      {"empty list", {}, {}},
      {"same shape", {{7, 7, 7}}, {}},
      {"longer records before", {{7, 7, 7, 7}}, {}},
      {"other attributes", {{7, 7, 7}}, {false, true, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufferList bulk = ListOf(c.before);
    BufferList one = ListOf(c.before);
    bulk.AppendMany(run, 3, c.meta);
    one.Append(std::span(run).subspan(0, 3), c.meta);
    one.Append(std::span(run).subspan(3, 3), c.meta);
    ASSERT_EQ(bulk.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(RowsOf(bulk)[i], RowsOf(one)[i]);
      EXPECT_EQ(bulk.MetaAt(i), one.MetaAt(i));
      EXPECT_FALSE(bulk.IsDel(i));
    }
  }
  // A run taken from the list itself.
  BufferList self = ListOf({{1, 2}, {3, 4}});
  auto own = self.Numbers(0);
  self.AppendMany(std::span(own.data(), 4), 2);
  EXPECT_EQ(RowsOf(self), (Rows{{1, 2}, {3, 4}, {1, 2}, {3, 4}}));
}

// The binary form of the live records at once equals the records' own
// forms, deleted ones left out, for uniform and mixed lists.
TEST(BufferListTest, EncodesLiveRecordsAtOnce) {
  for (bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed" : "uniform");
    BufferList l = ListOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    if (mixed) l.SetMul(1, 2, 3);
    l.SetDel(2);
    std::string want;
    std::uint8_t rec[6 + 255];
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (!l.IsDel(i)) want.append(reinterpret_cast<const char*>(rec), l.EncodeAt(i, rec));
    }
    std::string got = "x";
    EXPECT_EQ(l.EncodeLive(0, l.size(), got), 3u);
    EXPECT_EQ(got, "x" + want);
    std::string part;
    EXPECT_EQ(l.EncodeLive(1, 3, part), 1u);
    EXPECT_EQ(part.size(), 9u);
    EXPECT_EQ(l.EncodeLive(3, 1, part), 0u);
  }
}

TEST(RecordSetTest, KeysByMode) {
  BufferList l;
  l.Append(std::vector<std::uint8_t>{1, 2});
  l.Append(std::vector<std::uint8_t>{1, 2}, {}, true);        // differs by the deleted mark
  l.Append(std::vector<std::uint8_t>{1, 2}, {false, true});   // differs by form
  l.Append(std::vector<std::uint8_t>{1, 2});                  // a true duplicate
  struct Case {
    KeyMode mode;
    std::vector<bool> added;
  };
  for (const Case& c : {Case{KeyMode::kFull, {true, true, true, false}},
                        Case{KeyMode::kNoDel, {true, false, true, false}},
                        Case{KeyMode::kNumbers, {true, false, false, false}}}) {
    RecordSet s(l, c.mode);
    for (std::size_t i = 0; i < l.size(); ++i) {
      EXPECT_EQ(s.Insert(i).second, c.added[i]) << static_cast<int>(c.mode) << " " << i;
    }
  }
}

TEST(RecordSetTest, GrowsAndFindsAcrossLists) {
  BufferList l;
  for (std::uint32_t i = 0; i < 50000; ++i) {
    const std::uint8_t r[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                               static_cast<std::uint8_t>(i >> 16)};
    l.Append(r);
  }
  RecordSet s(l, KeyMode::kFull);
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(s.Insert(i).second);
  EXPECT_EQ(s.size(), 50000u);
  BufferList probe = ListOf({{7, 0, 0}, {7, 0, 1}, {79, 195, 0}});
  EXPECT_EQ(s.Find(probe, 0), 7u);
  EXPECT_EQ(s.Find(probe, 1), RecordSet::npos);
  EXPECT_EQ(s.Find(probe, 2), 49999u);
}

// After a run the recycler keeps only what the bound allows, the vectors
// put last: those are still handed out again, without a fresh allocation,
// and the one given back is not (its fresh pages come zeroed).
TEST(LargeRecycler, KeepsTheNewestWithinTheBound) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  detail::KeepLarge(0);
  std::vector<const std::uint8_t*> at;
  for (std::size_t mib : {2, 3, 4}) {
    detail::Bytes v = detail::TakeLarge(mib * kMiB);
    v.resize(mib * kMiB, 1);
    at.push_back(v.data());
    detail::PutLarge(std::move(v));
  }
  detail::KeepLarge(7 * kMiB);
  const detail::Bytes three = detail::TakeLarge(3 * kMiB);
  const detail::Bytes four = detail::TakeLarge(4 * kMiB);
  EXPECT_EQ(three.data(), at[1]);
  EXPECT_EQ(four.data(), at[2]);
  EXPECT_TRUE(three.empty());
  detail::Bytes two = detail::TakeLarge(2 * kMiB);
  two.resize(2 * kMiB);  // left unwritten: a recycled vector would show its 1s
  EXPECT_EQ(std::count(two.begin(), two.end(), 1), 0);
}

}  // namespace
}  // namespace tw::filter::utils
