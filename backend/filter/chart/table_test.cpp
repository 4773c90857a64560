#include "backend/filter/chart/table.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <random>
#include <set>

namespace tw::filter::chart {
namespace {

namespace bj = boost::json;
using States = std::set<int>;

States StatesOf(const FtCell& c) {
  States s;
  for (int i = 0; i <= help::kLastStat; ++i) {
    if (c.Has(i)) s.insert(i);
  }
  return s;
}

help::ChartItem Header(help::FtCellStat stat, std::vector<std::string> subs = {}, std::int64_t shape = 0) {
  help::ChartItem h;
  h.Title = "t";
  h.Stat = stat;
  h.SubTitle = std::move(subs);
  h.Shape = shape;
  return h;
}

// A table of one item column from rows drawn as text: 'x' is a hit.
FtTable Grid(help::FtCellStat stat, const std::vector<std::string>& rows, std::vector<std::string> subs = {}) {
  FtTable t;
  t.Init(1);
  t.Header.push_back(Header(stat, std::move(subs)));
  for (const auto& r : rows) {
    FtRow row(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i] == 'x') row[i].SetText("1");
    }
    t.Column[1].push_back(std::move(row));
    t.Column[0].push_back(FtRow(1));
  }
  return t;
}

const FtCell& CellOf(const FtTable& t, std::size_t row, std::size_t pos) { return t.Column[1][row][pos]; }

TEST(FtCell, Setters) {
  FtCell c;
  c.SetLgcValue("5");  // no state set: unchanged
  EXPECT_EQ(c.Text(), "");
  EXPECT_EQ(c.Count(), 0);
  EXPECT_FALSE(c.HasStats());

  c.SetLgcText("5");
  EXPECT_EQ(StatesOf(c), States{14});
  EXPECT_EQ(c.Count(), 0);
  c.SetLgcValue("5");
  EXPECT_EQ(StatesOf(c), States{});
  EXPECT_EQ(c.Count(), 1);
  c.SetLgcValue("5");  // drawn twice: the emptied set still counts as a set
  EXPECT_EQ(c.Count(), 2);

  FtCell pre;
  pre.SetPreText(3, 7, "07");
  EXPECT_EQ(pre.ID(), "3.7");
  EXPECT_EQ(pre.Text(), "07");
  EXPECT_EQ(StatesOf(pre), States{16});

  FtCell blue, omit, stats, miss, lgc;
  blue.SetBlueText("16");
  omit.SetOmitText("ab");
  stats.SetStatsText("出现总数");  // longer than the inline text
  miss.SetMiss(9);
  lgc.SetLgc(0);
  EXPECT_EQ(blue.Count(), 1);
  EXPECT_EQ(StatesOf(blue), States{15});
  EXPECT_EQ(StatesOf(omit), (States{1, 13}));
  EXPECT_EQ(omit.Count(), 1);
  EXPECT_EQ(stats.Text(), "出现总数");
  EXPECT_EQ(StatesOf(stats), (States{1, 2}));
  EXPECT_EQ(miss.Miss(), 9);
  EXPECT_EQ(StatesOf(miss), States{2});
  EXPECT_EQ(lgc.Text(), "0");
  EXPECT_EQ(StatesOf(lgc), States{14});

  // Copies of the long form are deep.
  FtCell copy = stats;
  stats.SetText("x");
  EXPECT_EQ(copy.Text(), "出现总数");
  FtCell moved = std::move(copy);
  EXPECT_EQ(moved.Text(), "出现总数");
}

TEST(FtCell, Json) {
  FtCell empty;
  std::string out;
  empty.WriteJSON(out);
  EXPECT_EQ(out, "{}");

  FtCell c;
  for (int s : {16, 2, 10, 1}) c.AddStat(s);
  c.SetText("<b>");
  c.SetTooltip("2024-01-02");
  c.SetMissValue(3);
  out.clear();
  c.WriteJSON(out);
  EXPECT_EQ(out, R"({"s":{"1":true,"10":true,"16":true,"2":true},"t":"\u003cb\u003e","d":"2024-01-02","m":3,"c":1})");

  FtCell pre;
  pre.SetPreText(1, 2, "平");
  out.clear();
  pre.WriteJSON(out);
  EXPECT_EQ(out, R"({"s":{"16":true},"t":"平","id":"1.2"})");
}

TEST(FtCell, FastSizeIsWhatTheFastWriterWrites) {
  // The size pass of large tables relies on this to place each column.
  std::mt19937 rng(11);
  const std::int32_t values[] = {0, 1, 9, 10, 99, 100, -1, -10, 123456, -2147483647 - 1, 2147483647};
  char buf[FtCell::kMaxFast];
  for (int i = 0; i < 2000; ++i) {
    FtCell c;
    const auto stats = rng() & ((1u << 17) - 1);
    for (int s = 0; s <= 16; ++s) {
      if (i % 3 != 0 && (stats >> s & 1u) != 0) c.AddStat(s);
    }
    const std::string texts[] = {"", "1", "07", "1234567", "<", "x\"y"};
    if (i % 5 != 0) c.SetText(texts[rng() % 6]);
    c.SetMissValue(values[rng() % std::size(values)]);
    c.SetCount(values[rng() % std::size(values)]);
    char* end = c.WriteFast(buf);
    EXPECT_EQ(c.FastSize(), end == nullptr ? 0 : static_cast<std::size_t>(end - buf)) << i;
  }
}

TEST(FtTable, IssueRow) {
  Code c;
  c.Issue = 2024001;
  c.Date = *db::ParseDate("2024-01-02 21:15:00+08:00");
  auto row = FtTable::CtIssue(c);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].Text(), "24-001");
  EXPECT_EQ(row[0].Tooltip(), "2024-01-02");
  EXPECT_EQ(row[0].Count(), 1);
  EXPECT_EQ(StatesOf(row[0]), States{1});
  c.Issue = 16097;
  EXPECT_EQ(FtTable::CtIssue(c)[0].Text(), "09-7");
  c.Issue = 123;  // shorter than four digits: as it is
  EXPECT_EQ(FtTable::CtIssue(c)[0].Text(), "123");
}

TEST(FtTable, RunPass) {
  struct Mark {
    std::size_t row, pos;
    States want;
  };
  struct Case {
    const char* why;
    std::vector<std::string> rows;
    std::vector<Mark> marks;  // every other cell has no state
  } cases[] = {
      {"horizontal run with the miss that ends it",
       {"..xxx.."},
       {{0, 2, {5}}, {0, 3, {4, 5}}, {0, 4, {4, 5}}, {0, 5, {5}}}},
      {"a run reaching the row's end is not marked", {"....xxx"}, {{0, 5, {4}}, {0, 6, {4}}}},
      {"two diagonal cells", {"x..", ".x."}, {{1, 1, {8}}}},
      {"three diagonal cells", {"x..", ".x.", "..x"}, {{0, 0, {6, 10}}, {1, 1, {6, 8, 10}}, {2, 2, {6, 8, 10}}}},
      {"left-down diagonal", {"..x", ".x.", "x.."}, {{0, 2, {6, 10}}, {1, 1, {6, 8, 10}}, {2, 0, {6, 8, 10}}}},
      {"hit, miss, hit", {"x", ".", "x"}, {{2, 0, {9}}}},
      {"vertical pair", {"x", "x", "."}, {{1, 0, {7}}}},
      {"vertical run of three ended by a miss", {"x", "x", "x", "."}, {{0, 0, {7}}, {1, 0, {7}}, {2, 0, {7}}}},
      // The first hit after a miss does not start the counter, so this run
      // of three counts two and is not marked as a whole.
      {"vertical counter grows only under hits", {".", "x", "x", "x", "."}, {{2, 0, {7}}, {3, 0, {7}}}},
  };
  for (const auto& c : cases) {
    auto t = Grid(help::tsLh, c.rows);
    t.CalcLh(1);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      for (std::size_t p = 0; p < c.rows[r].size(); ++p) {
        States want;
        for (const auto& m : c.marks) {
          if (m.row == r && m.pos == p) want = m.want;
        }
        EXPECT_EQ(StatesOf(CellOf(t, r, p)), want) << c.why << " at " << r << "," << p;
      }
    }
  }
  // Only state-4 columns get the run pass.
  auto other = Grid(help::tsYl, {"..xxx.."});
  other.CalcLh(1);
  EXPECT_EQ(StatesOf(CellOf(other, 0, 3)), States{});
}

TEST(FtTable, RepeatPass) {
  FtTable t;
  t.Init(1);
  t.Header.push_back(Header(help::tsCh));
  FtRow a(3), b(3);
  a[0].SetText("3");
  b[0].SetText("3");
  a[1].SetText("1");
  b[1].SetText("0");
  a[2].SetLgcText("2");  // equal texts, but not hits
  b[2].SetLgcText("2");
  t.Column[1] = {a, b};
  t.CalcCh(1);
  EXPECT_EQ(StatesOf(t.Column[1][1][0]), States{7});
  EXPECT_EQ(StatesOf(t.Column[1][0][0]), States{});
  EXPECT_EQ(StatesOf(t.Column[1][1][1]), States{});
  EXPECT_EQ(StatesOf(t.Column[1][1][2]), States{14});
}

TEST(FtTable, StatisticsAndFooter) {
  // p0 hit in every row, p1 never, p2 hit, miss, miss, hit.
  auto t = Grid(help::tsLh, {"x.x", "x..", "x..", "x.x"}, {"a", "b", "c"});
  t.Finish();
  const auto& col = t.Column[1];
  ASSERT_EQ(col.size(), 4u + kFooterRows);
  const int miss[4][3] = {{0, 1, 0}, {0, 2, 1}, {0, 3, 2}, {0, 4, 0}};
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(col[r][p].Miss(), miss[r][p]) << r << "," << p;
    // The streak after the last hit of p1 is the whole column.
    EXPECT_TRUE(col[r][1].Has(help::tsYl));
    EXPECT_FALSE(col[r][0].Has(help::tsYl));
  }
  EXPECT_TRUE(col[2][2].Has(help::tsYl) == false && col[3][2].Has(help::tsYl) == false);
  const auto& pre = col[4];
  for (std::size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(pre[p].ID(), "1." + std::to_string(p));
    EXPECT_EQ(StatesOf(pre[p]), States{16});
  }
  EXPECT_EQ(pre[1].Text(), "b");
  // occurrences, average omission, maximum omission, maximum run per position
  const int footer[4][3] = {{4, 0, 2}, {0, 10 / 4, 3 / 2}, {4, 4, 2}, {4, 0, 1}};
  for (std::size_t f = 0; f < 4; ++f) {
    for (std::size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(col[5 + f][p].Miss(), footer[f][p]) << f << "," << p;
      EXPECT_EQ(StatesOf(col[5 + f][p]), States{2});
    }
  }
  const char* labels[] = {"预选号码", "出现总数", "平均遗漏", "最大遗漏", "最大连出"};
  ASSERT_EQ(t.Column[0].size(), 4u + kFooterRows);
  for (std::size_t f = 0; f < kFooterRows; ++f) {
    EXPECT_EQ(t.Column[0][4 + f][0].Text(), labels[f]);
    EXPECT_EQ(StatesOf(t.Column[0][4 + f][0]), (States{1, 2}));
  }

  // The whole table as the front end reads it.
  auto v = bj::parse(t.JSON());
  EXPECT_EQ(v.at("c").as_array().size(), 2u);
  EXPECT_EQ(bj::serialize(v.at("c").at(1).at(5).at(1)), R"({"s":{"2":true}})");
  EXPECT_EQ(bj::serialize(v.at("c").at(1).at(3).at(1)), R"({"s":{"3":true},"m":4})");
  EXPECT_EQ(v.at("h"), bj::parse(R"([{"t":"期次","w":1.8,"l":false,"ct":1,"cs":-1},{"t":"t","s":["a","b","c"],"l":false}])"));
  EXPECT_NE(t.JSON().find(R"("w":1.8,)"), std::string::npos);
  EXPECT_FALSE(v.as_object().contains("s"));
  EXPECT_FALSE(v.as_object().contains("v"));
}

TEST(FtTable, ColumnsWithoutStatistics) {
  struct Case {
    const char* why;
    help::FtCellStat stat;
    std::vector<std::string> rows;
  } cases[] = {
      {"two rows", help::tsLh, {"x..", "..."}},
      {"header state 0", help::tsNo, {"x..", "...", "..."}},
      {"header state 7", help::tsCh, {"x..", "...", "..."}},
  };
  for (const auto& c : cases) {
    auto t = Grid(c.stat, c.rows, {"a", "b", "c"});
    t.Finish();
    const auto& col = t.Column[1];
    ASSERT_EQ(col.size(), c.rows.size() + kFooterRows) << c.why;
    for (std::size_t r = 0; r < col.size(); ++r) {
      for (const auto& cell : col[r]) {
        EXPECT_EQ(cell.Miss(), 0) << c.why;
        if (r >= c.rows.size() + 1) {
          EXPECT_FALSE(cell.HasStats()) << c.why;
        }
        EXPECT_FALSE(cell.Has(help::tsYl)) << c.why;
      }
    }
    EXPECT_EQ(col[c.rows.size()][2].ID(), "1.2") << c.why;  // the pre-selection row stays
  }
}

TEST(FtTable, ShapeTwoLeavesThePreSelectionRowEmpty) {
  FtTable t;
  t.Init(1);
  t.Header.push_back(Header(help::tsLh, {"a", "b"}, 2));
  t.Column[1] = {FtRow(2), FtRow(2), FtRow(2)};
  t.Column[0] = {FtRow(1), FtRow(1), FtRow(1)};
  t.Finish();
  for (const auto& cell : t.Column[1][3]) EXPECT_FALSE(cell.HasStats());
}

TEST(FtTable, ColumnsWithoutDrawRows) {
  // Every draw failed to decode: the footer takes its width from the
  // sub-titles, and a header without them gives footer rows without cells.
  FtTable t;
  t.Init(2);
  t.Header.push_back(Header(help::tsLh, {"a", "b"}));
  t.Header.push_back(Header(help::tsLh));
  t.Finish();
  ASSERT_EQ(t.Column[1].size(), static_cast<std::size_t>(kFooterRows));
  EXPECT_EQ(t.Column[1][0].size(), 2u);
  EXPECT_EQ(t.Column[1][0][1].ID(), "1.1");
  EXPECT_TRUE(t.Column[2][0].empty());
  EXPECT_EQ(t.Column[0][0][0].Text(), "预选号码");
  EXPECT_NO_THROW(bj::parse(t.JSON()));
}

TEST(FtTable, LargeTablesRunTheirColumnsInParallelWithTheSameResult) {
  // Above a million cells the columns are finished on several threads.
  std::mt19937 rng(3);
  FtTable a;
  a.Init(12);
  const help::FtCellStat stats[] = {help::tsLh, help::tsYl, help::tsCh, help::tsNo};
  for (int c = 0; c < 12; ++c) a.Header.push_back(Header(stats[c % 4], std::vector<std::string>(80, "x")));
  for (int r = 0; r < 1200; ++r) {
    a.Column[0].push_back(FtRow(1));
    for (int c = 1; c <= 12; ++c) {
      FtRow row(80);
      for (auto& cell : row) {
        if (rng() % 4 == 0) cell.SetText(std::to_string(rng() % 3));
      }
      a.Column[static_cast<std::size_t>(c)].push_back(std::move(row));
    }
  }
  FtTable b = a;
  a.Finish();
  b.Footer.assign(b.Column.size(), {});
  for (std::size_t i = 0; i < b.Column.size(); ++i) {
    b.InitFooter(i);
    b.CalcColumn(i);
    b.CalcMissLayer(i);
    b.CalcLh(i);
    b.CalcCh(i);
  }
  b.AppendFooter();
  const std::string text = a.JSON();
  EXPECT_EQ(text, b.JSON());
  // The answer is written on several threads too: each column reads as the
  // same column written alone (a small table, written in one go).
  auto whole = bj::parse(text);
  for (std::size_t c = 0; c < a.Column.size(); ++c) {
    FtTable one;
    one.Column = {a.Column[c]};
    one.Header = {a.Header[c]};
    EXPECT_EQ(whole.at("c").at(c), bj::parse(one.JSON()).at("c").at(0)) << c;
  }
  EXPECT_EQ(whole.at("h").as_array().size(), 13u);
}

TEST(FtTable, FinishMatchesThePassesRunOneByOne) {
  // Finish gives the statistics and the run marks of a column in one sweep;
  // the passes run one by one are the reference. Widths around a word of
  // the hit masks, short rows, and dense columns with long runs from the
  // first row.
  struct Case {
    std::size_t width;
    unsigned density;  // hits per 100 cells
  } cases[] = {{1, 60}, {3, 90}, {63, 30}, {64, 85}, {65, 25}, {130, 70}, {200, 5}};
  std::mt19937 rng(29);
  FtTable a;
  a.Init(std::size(cases));
  for (const auto& c : cases) a.Header.push_back(Header(help::tsLh, std::vector<std::string>(c.width, "x")));
  for (int r = 0; r < 300; ++r) {
    a.Column[0].push_back(FtRow(1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::size_t width = rng() % 13 == 0 ? cases[i].width / 2 : cases[i].width;
      FtRow row(r == 0 ? cases[i].width : width);
      for (auto& cell : row) {
        if (rng() % 100 < cases[i].density) cell.SetText("1");
      }
      a.Column[i + 1].push_back(std::move(row));
    }
  }
  FtTable b = a;
  a.Finish();
  // Pass after pass over all columns: the columns do not depend on each other.
  b.Footer.assign(b.Column.size(), {});
  using Pass = void (FtTable::*)(std::size_t);
  for (Pass pass : {Pass{&FtTable::InitFooter}, Pass{&FtTable::CalcColumn}, Pass{&FtTable::CalcMissLayer},
                    Pass{&FtTable::CalcLh}}) {
    for (std::size_t i = 0; i < b.Column.size(); ++i) (b.*pass)(i);
  }
  b.AppendFooter();
  for (std::size_t i = 1; i < a.Column.size(); ++i) {
    ASSERT_EQ(a.Column[i].size(), b.Column[i].size());
    for (std::size_t r = 0; r < a.Column[i].size(); ++r) {
      ASSERT_EQ(a.Column[i][r].size(), b.Column[i][r].size());
      for (std::size_t p = 0; p < a.Column[i][r].size(); ++p) {
        const auto &x = a.Column[i][r][p], &y = b.Column[i][r][p];
        ASSERT_EQ(StatesOf(x), StatesOf(y)) << "width " << cases[i - 1].width << " at " << r << "," << p;
        ASSERT_EQ(x.Miss(), y.Miss()) << "width " << cases[i - 1].width << " at " << r << "," << p;
      }
    }
  }
}

TEST(FtTable, InitHeader) {
  FtTable t;
  t.Init(2);
  std::unordered_map<std::string, help::ChartItem> m{{"a", Header(help::tsLh)}, {"b", Header(help::tsYl)}};
  EXPECT_FALSE(t.InitHeader({"b", "a"}, m));
  ASSERT_EQ(t.Header.size(), 3u);
  EXPECT_EQ(t.Header[0].Title, "期次");
  EXPECT_EQ(t.Header[1].Stat, help::tsYl);
  auto err = t.InitHeader({"c"}, m);
  EXPECT_EQ(err.message(), "not found");
  std::unordered_map<std::string, std::optional<help::ChartItem>> o{{"x", std::nullopt}};
  EXPECT_EQ(t.InitHeader({"x"}, o).message(), "not found");
}

}  // namespace
}  // namespace tw::filter::chart
