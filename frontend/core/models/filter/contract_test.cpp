// The records against the real service with the fixture draws: the module
// list reads, every condition module of every filtered game accepts its
// record's default (or refuses it only for an empty choice), a small valid
// value of each known record runs, and counts match the rule worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "frontend/core/models/filter/params/formula.h"
#include "frontend/core/models/filter/params/history.h"
#include "frontend/core/models/filter/params/number_match.h"
#include "frontend/core/models/filter/params/position_sum.h"
#include "frontend/core/models/filter/params/reference_hit.h"
#include "frontend/core/models/filter/params/value_set.h"
#include "frontend/core/models/filter/params/zone.h"
#include "frontend/core/models/filter/requests.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/json.h"
#include "tests/support/draws.h"
#include "tests/support/process.h"

namespace tw::ui::filter {
namespace {

using utils::ID;

const std::string kService = TALLYCORE_BIN;

struct Game {
  ID id;
  lot::ID history;
  const char* draws;             // fixture draws, nullptr for none
  std::vector<int> front, back;  // the pasted compound
  int fronts, backs;             // numbers of each zone in a single
  const char* text = nullptr;    // the pasted code of a digit game
  int positions = 0;             // a digit game's positions
};

// The games whose modules have landed, each with a small compound.
const std::vector<Game>& games() {
  // A function-local static is built on first use and handed out by reference. The first row
  // matters beyond its place in the loops: two tests take games().front() and rely on its two
  // zones, and the paging test needs its count to lie between 52 and 60. Eight fronts taken six at
  // a time give 28, times two backs gives 56 singles.
  static const std::vector<Game> g = {
      {ID::IdSsq, lot::kSsq, "ssq", {3, 7, 11, 16, 22, 25, 29, 33}, {5, 12}, 6, 1},
      {ID::IdDlt, lot::kDlt, "dlt", {2, 9, 13, 18, 24, 31, 35}, {4, 11, 12}, 5, 2},
      {ID::IdQlc, lot::kQlc, nullptr, {2, 3, 7, 11, 13, 16, 19, 22, 25}, {}, 7, 0},
      {ID::Id15x5, lot::k15x5, nullptr, {1, 3, 4, 6, 8, 9, 11}, {}, 5, 0},
  };
  return g;
}

// The digit games whose tables have landed, each with a small compound.
const std::vector<Game>& digitGames() {
  // The zone lists and counts stay empty because the text form is what gets sent. For such a row
  // singles() would return one empty single, so the tests that count singles loop over games()
  // alone. The number of comma-separated groups in the text has to equal the last field, as in
  // five groups for 5.
  static const std::vector<Game> g = {
      {ID::IdP5, lot::kP5, "p5", {}, {}, 0, 0, "01,23,4,5,6789", 5},
      {ID::IdP3, lot::kP3, "p3", {}, {}, 0, 0, "01,23,456", 3},
      {ID::Id3d, lot::k3d, "3d", {}, {}, 0, 0, "0,123,45", 3},
  };
  return g;
}

// Every game above, ball and digit.
std::vector<Game> allGames() {
  std::vector<Game> all = games();
  all.insert(all.end(), digitGames().begin(), digitGames().end());
  return all;
}

// Decides which record shape a test sends: front and back lists apart, or a single list. A row
// with backs 0, such as the fourth one, takes the single-list shape.
bool twoZone(const Game& g) { return g.backs > 0; }

// Pads to two digits, so 7 becomes "07" and 12 stays "12".
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string compound(const Game& g) {
  // A digit game's text goes out as it stands. A ball game is spelled from its lists: numbers
  // joined by blanks, with a plus sign before the backs only if there are some, so the first game
  // gives "03 07 11 16 22 25 29 33+05 12".
  if (g.text != nullptr) return g.text;
  std::string s;
  for (int n : g.front) s += (s.empty() ? "" : " ") + two(n);
  if (!g.back.empty()) s += '+';
  for (std::size_t i = 0; i < g.back.size(); ++i) s += (i ? " " : "") + two(g.back[i]);
  return s;
}

// Every single of the compound, fronts then backs.
std::vector<std::vector<int>> singles(const Game& g) {
  std::vector<std::vector<int>> out;
  // Backtracking over combinations: each level appends one number, recurses from the next index
  // and removes it again, so no number is used twice and order within a pick does not create
  // duplicates. The lambda calls itself, which is why it is held in a named std::function and
  // captured by reference.
  std::function<void(std::size_t, std::vector<int>&, const std::vector<int>&, int, const std::function<void(std::vector<int>&)>&)>
      pick = [&](std::size_t at, std::vector<int>& cur, const std::vector<int>& from, int k,
                 const std::function<void(std::vector<int>&)>& done) {
        // With k 0 this fires at once on the empty pick, which is how a one-zone game still yields
        // its front picks. If k exceeds the list's size, it never fires and nothing is produced.
        if (static_cast<int>(cur.size()) == k) return done(cur);
        for (std::size_t i = at; i < from.size(); ++i) {
          cur.push_back(from[i]);
          pick(i + 1, cur, from, k, done);
          cur.pop_back();
        }
      };
  std::vector<int> f, b;
  pick(0, f, g.front, g.fronts, [&](std::vector<int>& fs) {
    // The back picks run inside the front callback, so each front pick meets each back pick. The
    // shared b is empty again whenever pick returns, because every push is undone. The second game
    // gives 21 times 3, or 63 singles.
    pick(0, b, g.back, g.backs, [&](std::vector<int>& bs) {
      std::vector<int> s = fs;
      s.insert(s.end(), bs.begin(), bs.end());
      out.push_back(s);
    });
  });
  return out;
}

class Contract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    for (const auto& g : allGames()) {
      // Games without fixture draws get no history written, so their tests must not expect a
      // particular count from a condition that looks at past draws.
      if (g.draws == nullptr) continue;
      const auto rows = tw::testing::ReadDrawFile(g.draws);
      ASSERT_FALSE(rows.empty()) << g.draws;
      ASSERT_FALSE(tw::testing::WriteHistory(*dir_ / "F/db", g.history, rows)) << g.draws;
    }
    // The process starts only after the histories are on disk in the directory it is given. A
    // failed assertion above returns early and leaves svc_ null.
    svc_ = new testing::ServiceProcess(kService, 0, dir_->path());
    ASSERT_GT(svc_->port(), 0) << svc_->url();
  }
  static void TearDownTestSuite() {
    // The process goes before the directory it works in. Deleting a null pointer does nothing, so
    // this also holds after a setup that stopped early.
    delete svc_;
    delete dir_;
  }
  // Stops a test before its body dereferences svc_ when the suite setup did not finish.
  void SetUp() override { ASSERT_TRUE(svc_ != nullptr && svc_->port() > 0); }

  static ModuleInfoList modules(ID game) {
    auto r = tw::testing::Http(svc_->port(), "GET", moduleRoute(game));
    // ASSERT macros need a function returning void, so a missing answer is recorded here as a
    // failure and the function goes on with an empty body.
    if (!r) ADD_FAILURE() << "no answer";
    return ModuleInfoList::fromJson(r ? r->body : "");
  }

  // Runs one group holding one condition: the reply's "result" or "error".
  static json::object run(const Game& g, const std::string& key, const json::object& params) {
    // The nesting is root, then group, then condition: the condition carries the module key and
    // its record, while the group has an empty key and an array of conditions as its value.
    Params cond = Params::empty(key);
    cond.p = params;
    Params group = Params::empty("");
    group.p = json::array{cond.toMap()};
    FilterParams f;
    f.co = compound(g);
    f.cn = runRoot({group});
    f.fi = runSource("", "", 0);
    auto r = tw::testing::Http(svc_->port(), "POST", filterRoute(g.id), runRequest(f).toJson());
    // No answer and an answer that is not an object are both wrapped in the shape of a service
    // error, so callers can look for "result" or read "error" and "message" without a third case.
    if (!r) return {{"error", json::object{{"message", "<no answer>"}}}};
    auto v = utils::parseJson(r->body);
    return v.is_object() ? v.as_object() : json::object{{"error", json::object{{"message", r->body}}}};
  }

  static testing::TempDir* dir_;
  static testing::ServiceProcess* svc_;
};

testing::TempDir* Contract::dir_ = nullptr;
testing::ServiceProcess* Contract::svc_ = nullptr;

std::size_t captions(const json::value& c, const char* key) {
  // A caption field that is absent or not an array counts as 0, which then yields a record sized
  // for no positions.
  if (!c.is_object()) return 0;
  const auto* t = c.as_object().if_contains(key);
  return t != nullptr && t->is_array() ? t->as_array().size() : 0;
}

// The record of a new condition, as the registry makes it: by the module's
// row kind, then by its key, else the value-set fallback.
json::object defaultRecord(const ModuleInfo& m, const Game& g) {
  const ID game = g.id;
  // Ball games have positions 0 in their row and fall back to 3 here.
  const int positions = g.positions > 0 ? g.positions : 3;
  // This local flag hides the function of the same name and covers one more game than the table
  // has. The "hmpp" entry below does not use it, because that game takes the one-list record
  // there.
  const bool twoZone = game == ID::IdSsq || game == ID::IdDlt || game == ID::IdQxc;
  // The row kind is tested before the key, so a module with kind 2, 3, 4 or 5 never reaches the
  // map, even if its key is listed there.
  switch (m.w) {
    case 2: return HzParams::zero().toMap();
    case 3:
    case 4: return DwParams::zero(captions(m.c, "t")).toMap();
    case 5: return IntRangeParams::zero().toMap();
    default: break;
  }
  // The values are functions so that only the chosen record is built. They capture locals by
  // reference, which is sound because the map dies with this call.
  const std::map<std::string, std::function<json::object()>> byKey = {
      {"kjgl", [&] { return twoZone ? DltLsGlParams::zero().toMap() : LsGlParams::zero().toMap(); }},
      {"hmpp", [&] { return game == ID::IdSsq || game == ID::IdDlt ? HmPpDltParams::zero().toMap() : HmPpParams::zero().toMap(); }},
      {"lhjj", [] { return HmPpParams::zero().toMap(); }},
      {"zygs", [] { return JsParams::zero().toMap(); }},
      {"hz.g", [] { return HzFzParams::zero().toMap(); }},
      {"zxlx", [&] { return ZxLxParams::zero(positions).toMap(); }},
      {"zxzs", [&] { return ZxZsParams::zero(positions).toMap(); }},
      {"zxzsdb", [&] { return ZxDiffParams::zero(positions).toMap(); }},
      {"zxzsdb.v2", [] { return ZxZsDiffParams::zero().toMap(); }},
      {"s.qj", [] { return ZoneParams::zero().toMap(); }},
      {"joxt", [&] { return JoXtParams::zero(captions(m.c, "t")).toMap(); }},
      {"jobl", [&] { return JoBlParams::zero(captions(m.c, "v")).toMap(); }},
  };
  auto it = byKey.find(m.k);
  return it != byKey.end() ? it->second() : HzParams::zero().toMap();
}

// A refusal of a record that the service read: only for an empty choice.
bool emptyChoice(const std::string& message) {
  const std::string tail = "为空";
  // Two messages must match whole; otherwise the text has to end in the tail, as "公式为空" does. The
  // size test comes first because the subtraction would wrap around for a message shorter than the
  // tail.
  return message == "未激活命中参数" || message == "未选择计算位置" ||
         (message.size() >= tail.size() && message.compare(message.size() - tail.size(), tail.size(), tail) == 0);
}

TEST_F(Contract, EveryConditionModuleReadsItsDefault) {
  for (const auto& g : games()) {
    auto list = modules(g.id);
    ASSERT_FALSE(list.i.empty()) << utils::index(g.id);
    ASSERT_FALSE(list.g.empty());
    // At least one group module must have an empty key, the same key that run() gives its group.
    EXPECT_TRUE(std::any_of(list.g.begin(), list.g.end(), [](const ModuleInfo& m) { return m.k.empty(); }));
    for (const auto& m : list.i) {
      auto reply = run(g, m.k, defaultRecord(m, g));
      if (const auto* res = reply.if_contains("result")) {
        auto r = FilterResult::fromMap(res->as_object());
        EXPECT_EQ(r.key.size(), 24u) << m.k;
        EXPECT_LE(r.co.size(), 10u) << m.k;
        continue;
      }
      const std::string msg = utils::textForm(reply["error"].as_object()["message"]);
      // A refusal for another reason, such as a field the service could not read, fails here with
      // the game and module named.
      EXPECT_TRUE(emptyChoice(msg)) << utils::index(g.id) << " " << m.k << ": " << msg;
    }
  }
}

TEST_F(Contract, SmallValuesRunAndCountAsWorkedOut) {
  for (const auto& g : games()) {
    const auto all = singles(g);
    const auto everything = static_cast<std::int64_t>(all.size());
    auto count = [&](const std::function<bool(const std::vector<int>&)>& keep) {
      return static_cast<std::int64_t>(std::count_if(all.begin(), all.end(), keep));
    };
    struct Case {
      std::string key;
      json::object params;
      std::int64_t want;  // -1: only accepted
    };
    std::vector<Case> cases;
    JsParams js;
    js.c = "C(1) + C(2)";
    // The two largest numbers in one compound are 31 and 35, so a sum of two numbers stays at or
    // below 66 and the range 0 to 100 should drop nothing.
    js.r = {0, 100};
    cases.push_back({"zygs", js.toMap(), everything});
    HzFzParams hzg;
    hzg.r = {0, 200};
    cases.push_back({"hz.g", hzg.toMap(), everything});
    if (twoZone(g)) {
      HzParams odd;
      odd.v = {3, 4};
      // Parity is counted over fronts and backs together. In the first game 15 of 56 singles
      // qualify: four odd fronts with both even ones, and the even back 12.
      cases.push_back({"jh", odd.toMap(), count([](const std::vector<int>& s) {
                         auto n = std::count_if(s.begin(), s.end(), [](int x) { return x % 2 == 1; });
                         return n == 3 || n == 4;
                       })});
      IntRangeParams sum;
      sum.v = {90, 120};
      // With d set the range is what gets removed, hence the negation in the expected count.
      // Fronts 3, 7, 11, 16, 22, 25 sum to 84: back 5 makes 89, which stays, and back 12 makes 96,
      // which goes. Both ends belong to the range.
      sum.d = true;
      cases.push_back({"hz", sum.toMap(), count([](const std::vector<int>& s) {
                         int t = 0;
                         for (int x : s) t += x;
                         return !(t >= 90 && t <= 120);
                       })});
      DltLsGlParams kjgl;
      kjgl.vr = {0, 1, 2};
      kjgl.vb = {0, 1};
      kjgl.c = {0, 3};
      // The expected count would depend on past draws, so only acceptance is checked.
      cases.push_back({"kjgl", kjgl.toMap(), -1});
      HmPpDltParams hmpp;
      hmpp.v = {{1, 2}, {0, 1}};
      // The inner lists are front then back: three chosen front numbers and one back number.
      hmpp.c = {{g.front[0], g.front[1], g.front[2]}, {g.back[0]}};
      cases.push_back({"hmpp", hmpp.toMap(), -1});
      // Both two-zone games have seven numbers in a single, 6 + 1 and 5 + 2. A game with another
      // total needs another size here.
      auto dw = DwParams::zero(7);
      dw.v[0] = {g.front[0], g.front[1]};
      dw.r = {1, 1};
      cases.push_back({"s.dw", dw.toMap(), -1});
    } else {
      LsGlParams kjgl;
      kjgl.v = {0, 1, 2};
      kjgl.c = {0, 3};
      cases.push_back({"kjgl", kjgl.toMap(), -1});
      HmPpParams hmpp;
      hmpp.v = {1, 2};
      hmpp.c = {g.front[0], g.front[1], g.front[2]};
      cases.push_back({"hmpp", hmpp.toMap(), -1});
    }
    auto list = modules(g.id);
    for (const auto& c : cases) {
      // A game is asked only for the modules it lists, so a case whose key is absent is passed
      // over without a failure.
      if (std::none_of(list.i.begin(), list.i.end(), [&](const ModuleInfo& m) { return m.k == c.key; })) continue;
      auto reply = run(g, c.key, c.params);
      // This has to stop the test, because indexing a missing "result" below would insert a null
      // and then fail on reading it as an object.
      ASSERT_TRUE(reply.contains("result")) << utils::index(g.id) << " " << c.key << ": " << utils::toJson(reply);
      auto r = FilterResult::fromMap(reply["result"].as_object());
      if (c.want >= 0) {
        EXPECT_EQ(r.no, c.want) << utils::index(g.id) << " " << c.key;
      }
    }
  }
}

// The tolerance as Error writes it: a flagged condition in a group whose
// range 1~1 wants exactly one flagged rejection keeps what it rejects.
TEST_F(Contract, ToleranceAndQueriesAreRead) {
  const Game& g = games().front();
  const auto all = singles(g);
  const auto odd = static_cast<std::int64_t>(std::count_if(all.begin(), all.end(), [](const std::vector<int>& s) {
    auto n = std::count_if(s.begin(), s.end(), [](int x) { return x % 2 == 1; });
    return n == 3 || n == 4;
  }));
  HzParams jh;
  jh.v = {3, 4};
  Params cond = Params::empty("jh");
  cond.p = jh.toMap();
  cond.e.check = true;
  // One flagged condition can give only 0 or 1 rejections. Of the 56 singles 15 pass it, so 0~1
  // keeps all 56, 1~1 keeps the 41 rejected ones and 0~0 keeps the 15.
  for (auto [range, want] : {std::pair{RangeInt{0, 1}, static_cast<std::int64_t>(all.size())},
                             std::pair{RangeInt{1, 1}, static_cast<std::int64_t>(all.size()) - odd},
                             std::pair{RangeInt{0, 0}, odd}}) {
    Params group = Params::empty("");
    group.p = json::array{cond.toMap()};
    group.e = {true, range};
    FilterParams f;
    f.co = compound(g);
    f.cn = runRoot({group});
    auto r = tw::testing::Http(svc_->port(), "POST", filterRoute(g.id), runRequest(f).toJson());
    ASSERT_TRUE(r.has_value());
    auto v = utils::parseJson(r->body);
    ASSERT_TRUE(v.as_object().contains("result")) << r->body;
    EXPECT_EQ(FilterResult::fromMap(v.as_object().at("result").as_object()).no, want) << range.toString();
  }

  // Queries of other kinds than the latest draws, date-times included.
  for (const char* q : {R"({"by":1,"issue":{"n":2024001,"x":2024120}})",
                        R"({"by":2,"date":{"n":"2024-01-01T00:00:00.000","x":"2024-12-31T23:59:59.000"}})",
                        R"({"by":3,"week":{"w":[true,true,true,true,true,true,true]}})"}) {
    DltLsGlParams kjgl;
    kjgl.q = query::QueryItem::fromMap(utils::parseJson(q).as_object());
    // The accepted values span every possible hit count, 0 to 6 fronts and 0 to 1 back, and the
    // draw range is far wider than needed. Whatever the query selects, all 56 singles should stay,
    // so the check is on the query being read and not on which draws it picks.
    kjgl.vr = {0, 1, 2, 3, 4, 5, 6};
    kjgl.vb = {0, 1};
    kjgl.c = {0, 100000};
    auto reply = run(g, "kjgl", kjgl.toMap());
    ASSERT_TRUE(reply.contains("result")) << q << ": " << utils::toJson(reply);
    EXPECT_EQ(FilterResult::fromMap(reply["result"].as_object()).no, static_cast<std::int64_t>(all.size())) << q;
  }
}

// Bet, code page and open bodies as the workspace writes them; every reply
// reads as a FilterResult.
TEST_F(Contract, BetPageAndOpenReplies) {
  const Game& g = games().front();
  // The lambda returns a value, so it can only use EXPECT macros; a reply without "result" is
  // reported first and then throws at the at() call.
  auto post = [&](const std::string& path, const Params& body) {
    auto r = tw::testing::Http(svc_->port(), "POST", path, body.toJson());
    EXPECT_TRUE(r.has_value());
    auto v = utils::parseJson(r ? r->body : "null");
    EXPECT_TRUE(v.is_object() && v.as_object().contains("result")) << (r ? r->body : "");
    return FilterResult::fromMap(v.as_object().at("result").as_object());
  };
  FilterParams bet;
  bet.co = compound(g);
  bet.fi = betSource(true, "", "");
  auto stored = post(filterRoute(g.id), betRequest(bet));
  EXPECT_EQ(stored.no, static_cast<std::int64_t>(singles(g).size()));
  EXPECT_EQ(stored.key.size(), 24u);

  // Ten codes are asked for from offset 50, but only 56 are stored, so the page holds the last 6.
  // The key comes from the bet reply, which is why the bet has to be posted first.
  auto page = post(codeRoute(g.id), codePageRequest(stored.key, 50, 10));
  EXPECT_EQ(page.no, stored.no);
  EXPECT_EQ(page.co.size(), static_cast<std::size_t>(stored.no - 50));
  EXPECT_TRUE(page.key.empty());

  // Sends back two codes just read from the page and expects the same two in the same order.
  auto opened = post(openRoute(g.id), openRequest({page.co.at(0), page.co.at(1)}, "pasted.txt"));
  EXPECT_EQ(opened.no, 2);
  EXPECT_EQ(opened.co, (std::vector<std::string>{page.co.at(0), page.co.at(1)}));
}

// The service's "zxzs" reads its rows from "hit": a record with an active
// row must reach it as one.
TEST_F(Contract, AnActiveZxZsRowReachesTheService) {
  bool tested = false;
  for (const auto& g : allGames()) {
    auto list = modules(g.id);
    if (std::none_of(list.i.begin(), list.i.end(), [](const ModuleInfo& m) { return m.k == "zxzs"; })) continue;
    auto p = ZxZsParams::zero(g.positions > 0 ? g.positions : 3);
    p.rows[1].c = true;
    // The row needs both its active flag and a range; the file below gives it something to be
    // compared with.
    p.rows[1].hit.e = {0, 100};
    FileCode f;
    f.c = {compound(g)};
    p.f = {f};
    auto reply = run(g, "zxzs", p.toMap());
    const auto* err = reply.if_contains("error");
    // Only the message about no active row counts as a failure. Another error is let through,
    // since it would not show that the row was lost.
    EXPECT_TRUE(err == nullptr || utils::textForm(err->as_object().at("message")) != "未激活命中参数") << utils::toJson(reply);
    tested = true;
  }
  // Without this, a run in which no game was tried would look like a pass.
  if (!tested) GTEST_SKIP() << "tw-skip: no filtered game lists \"zxzs\" yet";
}

}  // namespace
}  // namespace tw::ui::filter
