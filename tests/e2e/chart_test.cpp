// The chart routes end to end over HTTP against the development binary: the
// list and menu routes of a game without a chart set, the refusals of the
// trend-table route, and the toy game's trend table over a history written
// beforehand (toy draws made from the real 3D draws: each digit d becomes
// the number d + 1, so draws with a repeated digit are rejected by the codec
// and left out), every cell and footer compared with the table worked out
// here from the chart rules.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "backend/db/db.h"
#include "backend/lot/his.h"
#include "libs/utils/msgpack/msgpack.h"
#include "tests/support/draws.h"
#include "tests/support/process.h"
#include "tests/support/service.h"

namespace {

namespace json = boost::json;
using tw::testing::Service;
using tw::testing::TempDir;

const std::string kDev = TALLYCORE_DEV_BIN;
// The same number is the id=99 in the request targets, so the history written here and the routes
// under test meet on it.
constexpr tw::lot::ID kToy = 99;

// WriteToyHistory fills one of these for each stored row, invalid ones included, so positions in
// the vector match positions in the history. A non-empty red holds three distinct numbers in
// ascending order.
struct ToyDraw {
  std::int64_t issue = 0;
  std::string date;
  std::vector<int> red;  // empty when the text is not a valid toy draw
  int blue = 0;
};

// Two digits with a leading zero: 3 gives "03" and 10 gives "10". Digits above the tens are
// dropped, so n has to stay within 0 to 99.
std::string Two(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

// The last n 3D draws as toy draws, oldest first, written into the history
// folder the service will open.
std::vector<ToyDraw> WriteToyHistory(const std::filesystem::path& dbDir, std::size_t n) {
  auto rows = tw::testing::ReadDrawFile("3d");
  EXPECT_GT(rows.size(), n);
  rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(n));
  std::vector<ToyDraw> draws;
  for (auto& r : rows) {
    // The blue number comes from the issue and lies in 1 to 5: issue 2024123 gives 3 + 1 = 4.
    ToyDraw d{r.issue, r.date, {}, static_cast<int>(r.issue % 5) + 1};
    std::string text;
    std::set<int> seen;
    // For code "305" the text grows to "04 01 06 ". The last space then becomes the plus sign and
    // blue is appended, for instance "04 01 06+04".
    for (char ch : r.code) {
      int v = ch - '0' + 1;
      text += Two(v) + " ";
      seen.insert(v);
    }
    // The set drops repeats and sorts, while the text keeps the drawn order. Code "335" leaves {4,
    // 6}, so red stays empty and marks the draw as invalid.
    if (seen.size() == 3) d.red.assign(seen.begin(), seen.end());
    text.back() = '+';
    // The row itself is rewritten, so AddDraws below stores the toy text, even for draws that are
    // not valid.
    r.code = text + Two(d.blue);
    draws.push_back(d);
  }
  std::filesystem::create_directories(dbDir);
  // The folder is set and the toy id allowed before the registry is built. The registry goes out
  // of scope on return, before the suite starts the service on the same folder.
  tw::db::SetDir(dbDir.string());
  tw::lot::AllowTestHistory(kToy);
  tw::lot::HisDB reg;
  EXPECT_FALSE(tw::testing::AddDraws(reg, kToy, rows));
  return draws;
}

// ---- the expected table ----

struct Cell {
  std::set<int> s;
  // Stays true after the last state is erased. Expected relies on that to recognise a neighbour
  // cell.
  bool hasSet = false;  // a state set exists, possibly emptied
  std::string t, d, id;
  // m is the running count of rows without a hit, c is nonzero on a hit. Every pass in Finish
  // tests hits through c.
  std::int64_t m = 0, c = 0;
  void Add(int st) {
    s.insert(st);
    hasSet = true;
  }
};
using Grid = std::vector<std::vector<Cell>>;

// stat selects the passes: 0 and 7 skip the statistics, other values get them, and 4 adds the
// pattern marks as well. subs holds one caption per cell and so sets the column's width.
struct Column {
  Grid rows;
  int stat = 0;
  std::vector<std::string> subs;
};

// Anything outside the grid counts as a miss, so the passes can probe left of the first cell or
// walk a diagonal past the last row without checks of their own.
bool Hit(const Grid& g, long j, long k) {
  return j >= 0 && j < static_cast<long>(g.size()) && k >= 0 && k < static_cast<long>(g[0].size()) &&
         g[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)].c != 0;
}

// The passes and footers of one item column, from the chart rules.
Grid Finish(const Column& col, int index) {
  Grid g = col.rows;
  const long rows = static_cast<long>(g.size()), cells = static_cast<long>(col.subs.size());
  // Five footer rows: the captions, then hits, average omission, longest omission and longest run.
  // The last four keep empty cells when the statistics are skipped.
  std::vector<std::vector<Cell>> footer(5, std::vector<Cell>(static_cast<std::size_t>(cells)));
  for (long i = 0; i < cells; ++i) {
    auto& c = footer[0][static_cast<std::size_t>(i)];
    c.t = col.subs[static_cast<std::size_t>(i)];
    c.Add(16);
    c.id = std::to_string(index) + "." + std::to_string(i);
  }
  // With one or two rows there are no statistics, but the passes for stat 4 further down still
  // run.
  if (col.stat != 0 && col.stat != 7 && rows > 2) {
    for (long k = 0; k < cells; ++k) {
      long om = 0, hits = 0, sum = 0, longest = 0, run = 0, longestRun = 0;
      for (long j = 0; j < rows; ++j) {
        if (Hit(g, j, k)) {
          // longest has to take om before om is reset. An omission still open at the last row is
          // therefore not counted in longest.
          ++hits, ++run, longestRun = std::max(longestRun, run), longest = std::max(longest, om), om = 0;
        } else {
          ++om, run = 0;
        }
        // For miss, miss, hit, miss the m values are 1, 2, 0, 1 and their sum is 4. With three
        // misses the average is 4 / 3 = 1, and the longest omission is 2.
        g[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)].m = om;
        sum += om;
      }
      // The divisor is the number of misses, held at 1 or more so that a cell hit in every row
      // does not divide by zero.
      long d = rows - hits >= 2 ? rows - hits : 1;
      // longest is 0 when no omission was ended by a hit, as for a cell never hit. The row count
      // stands in for it then.
      long vals[4] = {hits, sum / d, longest == 0 ? rows : longest, longestRun};
      for (int f = 0; f < 4; ++f) {
        auto& c = footer[static_cast<std::size_t>(f + 1)][static_cast<std::size_t>(k)];
        c.m = vals[f];
        c.Add(2);
      }
    }
    for (long k = 0; k < cells; ++k) {
      // State 3 marks the omission still open at the newest row. The walk goes upwards and stops
      // at the latest hit, whose m is 0, so it needs the m values from the loop above.
      for (long j = rows - 1; j >= 0 && g[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)].m > 0; --j) {
        g[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)].Add(3);
      }
    }
  }
  if (col.stat == 4) {
    auto add = [&](long j, long k, int st) { g[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)].Add(st); };
    // Both counters restart here per cell: om is the misses since the last hit, run the hits that
    // directly followed another hit. A hit in row 0 also counts in run, since om starts at 0.
    std::vector<long> om(static_cast<std::size_t>(cells), 0), run(static_cast<std::size_t>(cells), 0);
    for (long j = 0; j < rows; ++j) {
      for (long k = 0; k < cells; ++k) {
        auto& o = om[static_cast<std::size_t>(k)];
        auto& r = run[static_cast<std::size_t>(k)];
        if (!Hit(g, j, k)) {
          ++o;
          // When a miss ends a run, its last r rows get state 7. Hits in rows 0 to 2 give r = 3,
          // so row 0 is marked too. After a miss, the run's first hit is not counted in r and
          // stays unmarked.
          for (long i = 1; r >= 3 && i <= r; ++i) add(j - i, k, 7);
          r = 0;
          continue;
        }
        // A hit right below another hit. Row 0 is excluded because o is 0 there without any row
        // above.
        if (j > 0 && o == 0) add(j, k, 7);
        if (Hit(g, j, k - 1)) add(j, k, 4);
        if (o == 0) ++r;
        o = 0;
        // Both downward diagonals are followed from every hit, to the right and to the left.
        // Repeated marks from later starting cells do no harm because states are a set.
        for (long dk : {1L, -1L}) {
          if (dk < 0 && k == 0) continue;
          long n = 1;
          while (Hit(g, j + n, k + n * dk)) ++n;
          for (long i = 0; i < n; ++i) {
            // Hits at (0,0), (1,1) and (2,2) give n = 3: all three get 6 and 10, and the last two
            // also get 8.
            if (n >= 3) add(j + i, k + i * dk, 6), add(j + i, k + i * dk, 10);
            if (n >= 2 && i > 0) add(j + i, k + i * dk, 8);
          }
        }
      }
    }
    for (long j = 0; j < rows; ++j) {
      long count = 0;
      for (long m = 0; m < cells; ++m) {
        if (Hit(g, j, m)) {
          ++count;
          continue;
        }
        // Three or more hits side by side get state 5 together with the miss that ends them: hits
        // in cells 2 to 4 and a miss in 5 mark cells 5 down to 2. A run touching the last cell
        // meets no miss and gets no mark.
        for (long k = m; count >= 3 && k >= m - count; --k) add(j, k, 5);
        count = 0;
      }
    }
    // Hit, miss, hit in one cell over three rows puts state 9 on the lower hit.
    for (long j = 0; j + 2 < rows; ++j) {
      for (long l = 0; l < cells; ++l) {
        if (Hit(g, j, l) && Hit(g, j + 2, l) && !Hit(g, j + 1, l)) add(j + 2, l, 9);
      }
    }
  }
  // Appended last, so that the passes above see draw rows only.
  for (auto& f : footer) g.push_back(f);
  return g;
}

// Neighbours on the cycle 1..10, less the numbers themselves.
std::set<int> Neighbours(const std::vector<int>& nums) {
  std::set<int> out;
  for (int v : nums) {
    if (v <= 1) {
      out.insert({2, 10});
    } else if (v == 10) {
      out.insert({1, 9});
    } else {
      out.insert({v + 1, v - 1});
    }
  }
  // Erased after all neighbours are in, since a later number could add an earlier one back. {1, 2,
  // 5} gives {3, 4, 6, 10}.
  for (int v : nums) out.erase(v);
  return out;
}

// The table of the valid draws (oldest first); prev0 is the draw stored
// before the first of them (red numbers, empty when invalid or absent).
std::vector<Grid> Expected(const std::vector<ToyDraw>& draws, std::vector<int> prev0) {
  std::vector<std::string> nums, ratios{"0:3", "1:2", "2:1", "3:0"};
  for (int n = 1; n <= 10; ++n) nums.push_back(Two(n));
  // The third value is stat: hm and lm get all passes, jo the statistics only, spj neither.
  Column hm{{}, 4, nums}, jo{{}, 3, ratios}, lm{{}, 4, nums}, spj{{}, 0, {"升", "平", "降"}};
  Grid issues;
  if (prev0.empty()) prev0 = {1, 2, 3};  // the toy set's Zero
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const auto& d = draws[i];
    std::string is = std::to_string(d.issue);
    Cell ic;
    // Issue 2024123 is shown as "24-123".
    ic.t = is.substr(2, 2) + "-" + is.substr(4);
    ic.c = 1;
    ic.Add(1);
    ic.d = d.date;
    issues.push_back({ic});

    std::vector<Cell> h(10), r(4), l(10), p(3);
    int odd = 0;
    for (int v : d.red) {
      h[static_cast<std::size_t>(v - 1)].t = Two(v);
      h[static_cast<std::size_t>(v - 1)].c = 1;
      odd += v % 2;
    }
    // The count of odd numbers is also the index of the ratio: two odd numbers select "2:1".
    r[static_cast<std::size_t>(odd)].t = ratios[static_cast<std::size_t>(odd)];
    r[static_cast<std::size_t>(odd)].c = 1;

    // Later rows look back to the previous valid draw, stepping over rejected ones. Only the first
    // row depends on what was stored directly before it.
    const std::vector<int>& prev = i == 0 ? prev0 : draws[i - 1].red;
    for (int v : Neighbours(prev)) {
      auto& c = l[static_cast<std::size_t>(v - 1)];
      c.t = Two(v);
      c.Add(14);
    }
    for (int v : d.red) {
      auto& c = l[static_cast<std::size_t>(v - 1)];
      // A drawn number that is no neighbour leaves its cell empty. After {1, 2, 5}, the draw {3,
      // 7, 10} turns cells 3 and 10 into hits, 4 and 6 keep state 14, and 7 stays blank.
      if (!c.hasSet) continue;
      c.s.erase(14);
      c.c = 1;
    }

    auto sum = [](const ToyDraw& x) { return x.red[0] + x.red[1] + x.red[2] + x.blue; };
    // The first row is compared with 0, so it comes out as "升" whatever was stored before it.
    const int cur = sum(d), before = i == 0 ? 0 : sum(draws[i - 1]);
    const int at = cur > before ? 0 : cur == before ? 1 : 2;
    p[static_cast<std::size_t>(at)].t = spj.subs[static_cast<std::size_t>(at)];
    p[static_cast<std::size_t>(at)].c = 1;

    hm.rows.push_back(h);
    jo.rows.push_back(r);
    lm.rows.push_back(l);
    spj.rows.push_back(p);
  }
  // One label for each footer row that Finish appends, in the same order. The issue column does
  // not go through Finish and gets its footers here.
  const char* labels[] = {"预选号码", "出现总数", "平均遗漏", "最大遗漏", "最大连出"};
  for (const char* label : labels) {
    Cell c;
    c.t = label;
    c.Add(1);
    c.Add(2);
    issues.push_back({c});
  }
  return {issues, Finish(hm, 1), Finish(jo, 2), Finish(lm, 3), Finish(spj, 4)};
}

// Empty and zero fields are left out, so a neighbour that was hit, with its state set emptied, has
// no "s" at all.
json::value CellJson(const Cell& c) {
  json::object o;
  if (!c.s.empty()) {
    json::object s;
    for (int st : c.s) s[std::to_string(st)] = true;
    o["s"] = s;
  }
  if (!c.t.empty()) o["t"] = c.t;
  if (!c.d.empty()) o["d"] = c.d;
  if (!c.id.empty()) o["id"] = c.id;
  if (c.m != 0) o["m"] = c.m;
  if (c.c != 0) o["c"] = c.c;
  return o;
}

void ExpectTable(const json::value& got, const std::vector<Grid>& want) {
  const auto& cols = got.at("c").as_array();
  // The sizes are asserted before indexing. A failed assertion leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(cols.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const auto& rows = cols[k].as_array();
    ASSERT_EQ(rows.size(), want[k].size()) << "column " << k;
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const auto& cells = rows[j].as_array();
      ASSERT_EQ(cells.size(), want[k][j].size()) << "column " << k << " row " << j;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i], CellJson(want[k][j][i])) << "column " << k << " row " << j << " cell " << i;
      }
    }
  }
}

class ChartRoutes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // The history has to be on disk before the service starts on the folder. 120 rows leave room
    // for the draw before the 40 newest.
    draws_ = new std::vector<ToyDraw>(WriteToyHistory(std::filesystem::path(*dir_ / "F") / "db", 120));
    service_ = new Service(kDev, *dir_, {{"TALLYCORE_TEST_CODEC", "1"}});
  }
  static void TearDownTestSuite() {
    // The service goes first, while its folder still exists.
    delete service_;
    delete draws_;
    delete dir_;
  }
  // The valid draws among the newest n, oldest first, and the red numbers
  // of the draw stored right before the first of them (empty when that one
  // is not a valid draw).
  static std::pair<std::vector<ToyDraw>, std::vector<int>> Newest(std::size_t n) {
    const auto& all = *draws_;
    std::vector<ToyDraw> out;
    std::vector<int> before;
    // n counts stored rows, rejected ones included, and must not exceed the history's size. The
    // result can be shorter than n.
    for (std::size_t i = all.size() - n; i < all.size(); ++i) {
      if (all[i].red.empty()) continue;
      // If rejected draws open the window, the row before the first valid one is itself rejected
      // and before stays empty.
      if (out.empty() && i > 0) before = all[i - 1].red;
      out.push_back(all[i]);
    }
    return {out, before};
  }

  static TempDir* dir_;
  static std::vector<ToyDraw>* draws_;
  static Service* service_;
};
TempDir* ChartRoutes::dir_ = nullptr;
std::vector<ToyDraw>* ChartRoutes::draws_ = nullptr;
Service* ChartRoutes::service_ = nullptr;

TEST_F(ChartRoutes, MenusAndListsOfAGameWithoutChartSet) {
  auto& s = *service_;
  ASSERT_GT(s.port(), 0);
  for (const char* target : {"/v1/chart/set", "/v1/chart/set?id=19", "/v1/chart/set?id=abc"}) {
    auto v = s.Json(target);
    ASSERT_TRUE(v.is_array()) << target;
    ASSERT_EQ(v.as_array().size(), 10u) << target;
    EXPECT_EQ(v.at(0), json::parse(R"({"n":"第一位","l":[{"k":"dw1","h":{"n":"第一位","m":"","t":"定位"},"w":0}],"t":0})"));
    EXPECT_EQ(v.at(9).at("t"), 1);
  }
  EXPECT_EQ(s.Get("/v1/chart/list?id=0&ft=3").body, "[]");
  EXPECT_EQ(s.Get("/v1/chart/list?id=0&ft=x").body, "[]");
}

TEST_F(ChartRoutes, ToyListsAndMenus) {
  auto& s = *service_;
  auto rows = s.Json("/v1/chart/list?id=99&ft=3");
  ASSERT_EQ(rows.as_array().size(), 4u);
  EXPECT_EQ(rows.at(0), json::parse(R"({"k":"hm","h":{"n":"hm","m":"","t":"走势"},"w":0})"));
  EXPECT_EQ(rows.at(3).at("k"), "spj");
  // Line keys for any other type.
  for (const char* ft : {"", "&ft=0", "&ft=6", "&ft=42"}) {
    EXPECT_EQ(s.Json(std::string("/v1/chart/list?id=99") + ft),
              json::parse(R"([{"k":"hz","h":{"n":"测试","m":"","t":""},"w":0}])"))
        << ft;
  }
  auto menu = s.Json("/v1/chart/set?id=99");
  ASSERT_EQ(menu.as_array().size(), 1u);
  EXPECT_EQ(menu.at(0).at("n"), "走势");
  EXPECT_EQ(menu.at(0).at("t"), 3);
  EXPECT_EQ(menu.at(0).at("l").as_array().size(), 4u);
}

TEST_F(ChartRoutes, TableOverTheHistory) {
  auto& s = *service_;
  // The window matches limit=40 below: rejected draws use up the limit without giving a row.
  auto [draws, before] = Newest(40);
  ASSERT_GT(draws.size(), 20u);
  auto v = s.Json("/v1/chart/table?id=99&fn=hm,jo,lm,spj&limit=40");
  ExpectTable(v, Expected(draws, before));
  EXPECT_FALSE(v.as_object().contains("s"));
  EXPECT_FALSE(v.as_object().contains("v"));
  auto header = [](const char* t, std::vector<std::string> subs) {
    json::array a(subs.begin(), subs.end());
    return json::value{{"t", t}, {"s", a}, {"w", 1}, {"l", false}};
  };
  std::vector<std::string> nums;
  for (int n = 1; n <= 10; ++n) nums.push_back(Two(n));
  EXPECT_EQ(v.at("h"), json::value({json::parse(R"({"t":"期次","w":1.8,"l":false,"ct":1,"cs":-1})"),
                                    header("号码分布", nums), header("奇偶比例", {"0:3", "1:2", "2:1", "3:0"}),
                                    header("邻码分布", nums), header("和值升平降", {"升", "平", "降"})}));
  // The same table as MessagePack.
  auto mp = s.Get("/v1/chart/table?id=99&fn=hm,jo,lm,spj&limit=40", {{"Content-Type", "application/msgpack"}});
  EXPECT_EQ(mp.headers["content-type"], "application/msgpack; charset=UTF-8");
  auto decoded = tw::libs::msgpack::Decode(mp.body);
  ASSERT_TRUE(decoded);
  // Ties the MessagePack reply to the JSON one, whose cells were already compared above.
  EXPECT_EQ(*decoded, v);
}

TEST_F(ChartRoutes, OneDrawAndOldestFirstSelections) {
  auto& s = *service_;
  // The newest draw alone: one draw row, five footer rows, no statistics.
  auto [draws, before] = Newest(1);
  ASSERT_EQ(draws.size(), 1u) << "the newest fixture draw is a valid toy draw";
  ExpectTable(s.Json("/v1/chart/table?id=99&fn=hm,jo,lm,spj&limit=1"), Expected(draws, before));

  // Oldest first from the selection: the table runs from the newest down.
  auto asc = s.Json("/v1/chart/table?id=99&fn=spj&limit=6&desc=false");
  const auto& issues = asc.at("c").at(0).as_array();
  std::vector<std::string> texts, wantTexts;
  // The last five rows are footers. Adding 5 to i, rather than subtracting it from the size,
  // avoids unsigned wrap-around.
  for (std::size_t i = 0; i + 5 < issues.size(); ++i) texts.emplace_back(issues[i].at(0).at("t").as_string());
  // The six oldest stored draws, read from index 5 down to 0, with rejected ones skipped as in the
  // table.
  for (int i = 5; i >= 0; --i) {
    const auto& d = (*draws_)[static_cast<std::size_t>(i)];
    if (d.red.empty()) continue;
    auto is = std::to_string(d.issue);
    wantTexts.push_back(is.substr(2, 2) + "-" + is.substr(4));
  }
  EXPECT_EQ(texts, wantTexts);
}

TEST_F(ChartRoutes, BadInputIsRefusedWithAnEmptyBody) {
  auto& s = *service_;
  // Missing, malformed, unknown and repeated parameters, a trailing comma, and a well-formed range
  // that matches nothing all get the same answer.
  for (const char* target : {
           "/v1/chart/table",
           "/v1/chart/table?id=0&fn=dw1",
           "/v1/chart/table?fn=dw1,dw2",
           "/v1/chart/table?id=99",
           "/v1/chart/table?id=99&fn=",
           "/v1/chart/table?id=99&fn=hm,nope",
           "/v1/chart/table?id=99&fn=hm,hm",
           "/v1/chart/table?id=99&fn=hm,",
           "/v1/chart/table?id=x9&fn=hm",
           "/v1/chart/table?id=99&fn=hm&by=7&month=",
           "/v1/chart/table?id=99&fn=hm&by=2&date_min=2024-13-45&date_max=2024-01-01",
           "/v1/chart/table?id=99&fn=hm&by=1&issue_min=1&issue_max=2",  // no draws
       }) {
    auto r = s.Get(target);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_EQ(r.body, "") << target;
  }
  // The service is still there.
  EXPECT_EQ(s.Get("/status").body, "ok\n");
}

}  // namespace
