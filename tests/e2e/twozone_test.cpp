// End to end over HTTP against the release service: both two-zone games
// filter a pasted compound through every condition of their module tables,
// each count checked against the same condition worked out here from the
// rules of the game; the draw-history condition reads a real history
// written into the service's folder beforehand; the module lists name every
// key with its help.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "backend/db/db.h"
#include "backend/lot/his.h"
#include "tests/support/draws.h"
#include "tests/support/number_rules.h"
#include "tests/support/process.h"
#include "tests/support/service.h"

namespace {

namespace json = boost::json;
using tw::testing::Http;
using tw::testing::PortOf;
using tw::testing::Process;
using tw::testing::Service;
using tw::testing::TempDir;
using tw::testing::Ac;
using tw::testing::In;
using tw::testing::Prime;
using tw::testing::Sum;
using tw::testing::SumIf;

// One set of helpers serves both games, with a Game value carrying what differs: the route number,
// the size of the first zone, the compound and the rule for big numbers. The compound is expanded
// into every possible single for the local count and written as text for the request, and the two
// counts must agree for each condition. Both histories are written before the one shared service
// starts, and the draw-history predicate reads the same draws from memory. The last tests send
// input and an operation the service must refuse, and check that it keeps nothing and goes on
// answering.
const std::string kRelease = TALLYCORE_BIN;

using Single = std::array<int, 7>;

struct Draw {
  std::int64_t issue;
  // First-zone numbers come first and second-zone numbers after them; where the split lies is
  // known only from Game::fronts.
  Single numbers;
};

// Picks up pairs of digits and steps over everything else, so the kind of separator does not
// matter. "01 05 12+07" gives 1, 5, 12, 7 and three zeros, as places without a number stay 0.
// Reading stops after seven numbers.
Single Numbers(const std::string& text) {
  Single s{};
  int i = 0;
  // Written as p + 1 < size() so that the second digit can be read, and so that an empty text does
  // not wrap the unsigned size.
  for (std::size_t p = 0; p + 1 < text.size() && i < 7;) {
    if (std::isdigit(static_cast<unsigned char>(text[p])) && std::isdigit(static_cast<unsigned char>(text[p + 1]))) {
      s[i++] = (text[p] - '0') * 10 + (text[p + 1] - '0');
      p += 2;
    } else {
      ++p;
    }
  }
  return s;
}

// Writes the game's fixture draws into the history folder the service will
// open and answers them newest first.
std::vector<Draw> WriteHistory(const std::filesystem::path& dbDir, tw::lot::ID game, const std::string& file) {
  const auto rows = tw::testing::ReadDrawFile(file);
  EXPECT_FALSE(rows.empty()) << file;
  EXPECT_FALSE(tw::testing::WriteHistory(dbDir.string(), game, rows));
  std::vector<Draw> draws;
  // The rows are stored oldest first; walking them backwards puts the latest draw at index 0,
  // where the "kjgl" case expects it.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) draws.push_back({it->issue, Numbers(it->code)});
  return draws;
}

// The game's rules as this test knows them.
struct Game {
  // Also the number in the request routes.
  int id;
  int fronts;  // numbers of the first zone in a single
  std::vector<int> front, back;  // the pasted compound
  // Takes the place as well as the number because each zone has its own limit.
  std::function<bool(int place, int n)> big;
};

// Writes the compound as two-digit numbers with a plus between the zones: {3, 6} and {5, 9} become
// "03 06+05 09".
std::string Code(const Game& g) {
  auto add = [](std::string& s, int n, const char* sep) {
    // No separator goes before the first number of a zone. The empty check comes first because
    // back() must not be called on an empty string.
    if (!s.empty() && s.back() != '+') s += sep;
    if (n < 10) s += '0';
    s += std::to_string(n);
  };
  std::string s;
  for (int n : g.front) add(s, n, " ");
  s += '+';
  for (int n : g.back) add(s, n, " ");
  return s;
}

// Calls f once for each way to take k numbers, in the order of the list. Each level continues
// after the number just taken, so no set comes twice: {5, 9, 16} with k = 2 gives 5 9, 5 16 and 9
// 16. The same vector is changed and restored throughout, so f must copy what it wants to keep.
// With fewer than k numbers f is not called.
void Choose(const std::vector<int>& from, int k, std::size_t at, std::vector<int>& pick,
            const std::function<void(const std::vector<int>&)>& f) {
  if (static_cast<int>(pick.size()) == k) return f(pick);
  for (std::size_t i = at; i < from.size(); ++i) {
    pick.push_back(from[i]);
    Choose(from, k, i + 1, pick, f);
    pick.pop_back();
  }
}

// Combines each choice of the first zone with each choice of the second. The compounds are listed
// in ascending order, so each zone of a single is ascending too, which the conditions on a given
// position depend on.
std::vector<Single> Singles(const Game& g) {
  std::vector<Single> out;
  // Two vectors are needed because the inner choice runs while the outer one is still in progress;
  // the inner is empty again after each round.
  std::vector<int> fp, bp;
  Choose(g.front, g.fronts, 0, fp, [&](const std::vector<int>& f) {
    Choose(g.back, 7 - g.fronts, 0, bp, [&](const std::vector<int>& b) {
      Single s{};
      std::copy(f.begin(), f.end(), s.begin());
      std::copy(b.begin(), b.end(), s.begin() + g.fronts);
      out.push_back(s);
    });
  });
  return out;
}

// Counts over both zones and passes the place along, so that a rule such as Game::big can tell
// them apart.
int Count(const Single& s, const std::function<bool(int, int)>& f) {
  int c = 0;
  for (int i = 0; i < 7; ++i) c += f(i, s[i]) ? 1 : 0;
  return c;
}
struct Case {
  std::string key;
  std::string params;
  std::function<bool(const Single&)> keep;
};

// One condition for every key of the two-zone tables; "kjgl" compares with
// the latest 10 draws.
std::vector<Case> Cases(const Game& g, const std::vector<Draw>& history) {
  // Copied out so that the predicates hold their own value and do not refer to g after this
  // function returns.
  const int f = g.fronts;
  // Compares zone with zone: a 7 in the first zone of the single does not match a 7 in the second
  // zone of the draw. The order within a zone plays no part.
  auto hits = [f](const Single& s, const Single& d) {
    int fr = 0, bk = 0;
    for (int i = 0; i < f; ++i) fr += std::count(d.begin(), d.begin() + f, s[i]) > 0;
    for (int i = f; i < 7; ++i) bk += std::count(d.begin() + f, d.end(), s[i]) > 0;
    return std::pair{fr, bk};
  };
  // Unless a condition names zones or positions, it covers all seven numbers together. "d":true
  // keeps what the condition would otherwise drop. "pjz" uses whole-number division, so an average
  // of 14 to 16 means a sum of 98 to 118: 118 / 7 is 16, while 119 / 7 is 17.
  return {
      {"jh", R"({"v":[3,4]})", [](const Single& s) { return In(Count(s, [](int, int n) { return n % 2 == 1; }), {3, 4}); }},
      {"dh", R"({"v":[2,3]})", [g](const Single& s) { return In(Count(s, g.big), {2, 3}); }},
      {"zh", R"({"v":[1,2],"d":true})", [](const Single& s) { return !In(Count(s, [](int, int n) { return Prime(n); }), {1, 2}); }},
      {"hm0lu", R"({"v":[2]})", [](const Single& s) { return Count(s, [](int, int n) { return n % 3 == 0; }) == 2; }},
      {"hm1lu", R"({"v":{"n":1,"x":2}})", [](const Single& s) { return In(Count(s, [](int, int n) { return n % 3 == 1; }), {1, 2}); }},
      {"hm2lu", R"({"v":[0,3]})", [](const Single& s) { return In(Count(s, [](int, int n) { return n % 3 == 2; }), {0, 3}); }},
      {"ac", R"({"v":{"n":7,"x":9}})", [](const Single& s) { return Ac(s) >= 7 && Ac(s) <= 9; }},
      {"jhjj", R"({"v":{"n":20,"x":28}})",
       [](const Single& s) {
         // The smallest and largest number are sought across both zones, so a low second-zone
         // number can widen the span.
         int span = *std::max_element(s.begin(), s.end()) - *std::min_element(s.begin(), s.end());
         return span >= 20 && span <= 28;
       }},
      {"hz", R"({"v":{"n":90,"x":120}})", [](const Single& s) { return Sum(s) >= 90 && Sum(s) <= 120; }},
      {"hzw", R"({"v":[0,5,9]})", [](const Single& s) { return In(Sum(s) % 10, {0, 5, 9}); }},
      {"jhhz", R"({"v":{"n":40,"x":70}})",
       [](const Single& s) {
         int v = SumIf(s, [](int n) { return n % 2 == 1; });
         return v >= 40 && v <= 70;
       }},
      {"ohhz", R"({"v":{"n":30,"x":60},"d":true})",
       [](const Single& s) {
         int v = SumIf(s, [](int n) { return n % 2 == 0; });
         // The range is reversed here: sums of 30 to 60 are dropped, and 28 or 62 is kept.
         return !(v >= 30 && v <= 60);
       }},
      {"zhhz", R"({"v":{"n":20,"x":50}})",
       [](const Single& s) {
         int v = SumIf(s, Prime);
         return v >= 20 && v <= 50;
       }},
      {"pjz", R"({"v":{"n":14,"x":16}})", [](const Single& s) { return Sum(s) / 7 >= 14 && Sum(s) / 7 <= 16; }},
      {"kjgl", R"({"t":10,"vr":[0,1],"vb":[0,1],"c":{"n":8,"x":10}})",
       [history, hits](const Single& s) {
         // Counts the draws among the latest ten that share at most one number with the single in
         // each zone, and keeps the single if at least eight do. The history must hold ten draws
         // or more, as the index is not checked.
         int counted = 0;
         for (int i = 0; i < 10; ++i) {
           auto [fr, bk] = hits(s, history[i].numbers);
           counted += fr <= 1 && bk <= 1;
         }
         return counted >= 8 && counted <= 10;
       }},
      {"hmpp", R"({"v":{"r":[2,3],"b":[1]},"c":{"r":[3,7,11,14,18,22],"b":[5,7,9]}})",
       [f](const Single& s) {
         // The chosen numbers are given for each zone separately, so a 7 is counted with its own
         // zone only. A single with first-zone numbers 3 6 7 15 17 19 has two hits there, 3 and 7,
         // and then needs exactly one in the second zone.
         int fr = 0, bk = 0;
         for (int i = 0; i < f; ++i) fr += In(s[i], {3, 7, 11, 14, 18, 22});
         for (int i = f; i < 7; ++i) bk += In(s[i], {5, 7, 9});
         return In(fr, {2, 3}) && bk == 1;
       }},
      {"s.dw", R"({"v":[[3,6,7],[],[11,15],[],[],[],[]]})",
       [](const Single& s) { return In(s[0], {3, 6, 7}) && In(s[2], {11, 15}); }},
      {"zygs", R"x({"c":"C(1) + C(7)","r":{"n":10,"x":20}})x",
       [](const Single& s) { return s[0] + s[6] >= 10 && s[0] + s[6] <= 20; }},
      {"hz.g", R"({"v":[1,3],"r":{"n":15,"x":30}})",
       [](const Single& s) { return s[0] + s[2] >= 15 && s[0] + s[2] <= 30; }},
  };
}

class TwoZoneE2E : public ::testing::Test {
 protected:
  // Both histories are written before the service starts, since it reads them from the folder it
  // is given.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ssq_ = new std::vector<Draw>(WriteHistory(*dir_ / "F/db", tw::lot::kSsq, "ssq"));
    dlt_ = new std::vector<Draw>(WriteHistory(*dir_ / "F/db", tw::lot::kDlt, "dlt"));
    service_ = new Service(kRelease, *dir_);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete ssq_;
    delete dlt_;
    delete dir_;
  }

  // Wraps one condition in a group and the group in a root, both with an empty name, which is the
  // nesting the filter request takes.
  static json::value Tree(const std::string& key, const std::string& params) {
    json::object cond{{"m", key}, {"p", json::parse(params)}};
    return json::object{{"m", ""}, {"p", json::array{json::object{{"m", ""}, {"p", json::array{cond}}}}}};
  }

  // Filters the game's compound through each case's condition alone.
  static void RunEveryKey(const Game& g, const std::vector<Draw>& history) {
    // Without a port every request below would fail for the same reason, so the run stops here.
    ASSERT_GT(service_->port(), 0);
    const auto singles = Singles(g);
    std::set<std::string> keys;
    for (const auto& c : Cases(g, history)) {
      keys.insert(c.key);
      // Worked out from the local singles alone, before the service is asked.
      const auto want = std::count_if(singles.begin(), singles.end(), c.keep);
      // A condition that keeps everything or nothing would show little.
      EXPECT_GT(want, 0) << c.key;
      EXPECT_LT(want, static_cast<std::int64_t>(singles.size())) << c.key;
      // The compound travels as text in "co" and the condition tree in "cn"; both describe exactly
      // what the local count used.
      json::object p{{"fi", json::object{{"b", ""}}}, {"co", Code(g)}, {"cn", Tree(c.key, c.params)}};
      auto a = service_->Post("/v1/tools/filter/" + std::to_string(g.id), json::object{{"m", "f"}, {"p", p}});
      ASSERT_TRUE(a.is_object() && a.as_object().contains("result")) << c.key << ": " << json::serialize(a);
      const auto& r = a.at("result").as_object();
      EXPECT_EQ(r.at("no").as_int64(), want) << c.key;
    }
    // The module list: every key above with its help, then game 0's.
    auto list = Http(service_->port(), "GET", "/v1/tools/filter/" + std::to_string(g.id) + "/module");
    ASSERT_TRUE(list);
    auto v = json::parse(list->body);
    std::set<std::string> listed;
    for (const auto& m : v.at("i").as_array()) {
      listed.insert(std::string(m.at("k").as_string()));
      EXPECT_TRUE(m.at("h").as_object().contains("n")) << json::serialize(m);
    }
    // A key the service lists without a case here fails, as does a case for a key it does not
    // list.
    EXPECT_EQ(listed, keys);
    // The "g" list may hold other entries, so only the presence of this one is required.
    bool blank = false;
    for (const auto& m : v.at("g").as_array()) blank |= m.at("k").as_string() == "sort.rnd";
    EXPECT_TRUE(blank) << list->body;
  }

  static TempDir* dir_;
  static std::vector<Draw>* ssq_;
  static std::vector<Draw>* dlt_;
  static Service* service_;
};

TempDir* TwoZoneE2E::dir_ = nullptr;
std::vector<Draw>* TwoZoneE2E::ssq_ = nullptr;
std::vector<Draw>* TwoZoneE2E::dlt_ = nullptr;
Service* TwoZoneE2E::service_ = nullptr;

TEST_F(TwoZoneE2E, SsqEveryModuleKey) {
  // Taking 6 of 13 and 1 of 3 gives 1716 * 3 = 5148 singles. Big starts at 17 in the first zone
  // and at 9 in the second.
  Game g{2, 6, {3, 6, 7, 11, 14, 15, 17, 19, 22, 25, 28, 31, 33}, {5, 9, 16},
         [](int place, int n) { return n >= (place < 6 ? 17 : 9); }};
  RunEveryKey(g, *ssq_);
}

TEST_F(TwoZoneE2E, DltEveryModuleKey) {
  // Taking 5 of 11 and 2 of 5 gives 462 * 10 = 4620 singles. Big starts at 18 in the first zone
  // and at 7 in the second.
  Game g{3, 5, {2, 3, 6, 7, 11, 15, 18, 21, 26, 30, 35}, {3, 5, 7, 10, 12},
         [](int place, int n) { return n >= (place < 5 ? 18 : 7); }};
  RunEveryKey(g, *dlt_);
}

// A long text whose back zone runs past 16.
constexpr const char* kAllRedsAsBlues =
    "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33+"
    "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33";

// The rows cover a number out of range in either zone, a repeated number, a missing second zone,
// too few numbers, no compound at all, an array in place of text and a very long text. The message
// quotes the input in full, with array entries joined by commas.
TEST_F(TwoZoneE2E, BadCodesAreRefusedAndNothingStored) {
  struct Bad {
    int game;
    json::value co;
    std::string want;
  } cases[] = {
      {2, "01 02 03 04 05 34+07", "无效双色球号码: 01 02 03 04 05 34+07"},
      {2, "01 02 03 04 05 05+07", "无效双色球号码: 01 02 03 04 05 05+07"},
      {2, "01 02 03 04 05 06", "无效双色球号码: 01 02 03 04 05 06"},
      {3, "01 02 03 04 05+01 13", "无效大乐透号码: 01 02 03 04 05+01 13"},
      {3, "01 02 03 04+01 02", "无效大乐透号码: 01 02 03 04+01 02"},
      {2, nullptr, "无效号码参数"},
      {2, json::array{"01", "02"}, "无效双色球号码: 01,02"},
      {2, kAllRedsAsBlues, std::string("无效双色球号码: ") + kAllRedsAsBlues},
  };
  // Reads the stored lists of both games, because the rows address both. Earlier filter runs on
  // the same service may have left entries, so the text is compared with its earlier state.
  auto lists = [] {
    return json::serialize(service_->Post("/v1/tools/bucket/2/list", json::object{})) +
           json::serialize(service_->Post("/v1/tools/bucket/3/list", json::object{}));
  };
  const std::string before = lists();
  for (const auto& c : cases) {
    json::object p{{"fi", json::object{{"b", ""}}}, {"cn", Tree("jh", R"({"v":[3]})")}};
    // A null in the table stands for a request without "co"; the key is left out and not sent as
    // null.
    if (!c.co.is_null()) p["co"] = c.co;
    auto a = service_->Post("/v1/tools/filter/" + std::to_string(c.game), json::object{{"m", "f"}, {"p", p}});
    ASSERT_TRUE(a.is_object() && a.as_object().contains("error")) << json::serialize(a);
    EXPECT_EQ(a.at("error").at("message").as_string(), c.want);
  }
  // Nothing of the refused runs was kept.
  EXPECT_EQ(lists(), before);
}

// Merging is not offered for the two-zone games: the internal error, and the
// service goes on serving.
TEST_F(TwoZoneE2E, OperationNotOfferedIsTheInternalError) {
  for (int game : {2, 3}) {
    // Each game gets a well-formed single of its own, so the error cannot come from the numbers.
    json::object p{{"co", game == 2 ? "01 02 03 04 05 06+07" : "01 02 03 04 05+01 02"}};
    auto a = service_->Post("/v1/tools/filter/" + std::to_string(game) + "/code/merge", json::object{{"p", p}});
    // The whole answer is compared, so it may carry nothing beyond the standard JSON-RPC code and
    // text for an internal error.
    EXPECT_EQ(json::serialize(a), R"({"error":{"code":-32603,"message":"Internal error"}})");
  }
  // The error must stay confined to the one request, so the same process is asked again
  // afterwards.
  auto status = Http(service_->port(), "GET", "/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
}

}  // namespace
