// The screen check of the draw history page: the desktop bundle under a
// private Xvfb with the real service and its shipped draws, driven through
// the X server and compared with what the service answers this test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "tests/support/desktop.h"
#include "tests/support/desktop_app.h"
#include "tests/support/draws.h"

namespace {

namespace json = boost::json;
using tw::testing::DesktopApp;
using tw::testing::XInput;
using tw::testing::XServer;
using namespace std::chrono_literals;

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

json::object Screen(DesktopApp& app) {
  app.waitIdle();
  std::string s = app.probe("state");
  if (s.empty()) return {};
  auto state = json::parse(s).as_object();
  if (!state.contains("screen") || !state["screen"].is_object()) return {};
  return state["screen"].as_object();
}

// Polls the page until pred holds of its state (or 30 s pass).
json::object WaitScreen(DesktopApp& app, const std::function<bool(const json::object&)>& pred) {
  json::object s;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    s = Screen(app);
    if (!s.empty() && pred(s)) return s;
    std::this_thread::sleep_for(100ms);
  }
  return s;
}

std::size_t Rows(const json::object& s) { return s.contains("rows") ? s.at("rows").as_array().size() : 0; }

// The issues of a lot.query reply, in its order.
std::vector<std::int64_t> Issues(const std::string& reply) {
  std::vector<std::int64_t> out;
  auto v = json::parse(reply);
  if (!v.as_object().contains("result")) {
    ADD_FAILURE() << reply;
    return out;
  }
  for (const auto& r : v.at("result").as_array()) out.push_back(r.at("i").to_number<std::int64_t>());
  return out;
}

std::vector<std::int64_t> Shown(const json::object& s, std::size_t from, std::size_t count) {
  std::vector<std::int64_t> out;
  const auto& rows = s.at("rows").as_array();
  for (std::size_t k = from; k < from + count && k < rows.size(); ++k) out.push_back(rows[k].to_number<std::int64_t>());
  return out;
}

void Type(XInput& input, const std::string& digits) {
  input.key("a", {"Control_L"});
  for (char c : digits) input.key(std::string(1, c));
  input.sync();
}

// The stored value of a box (written half a second after a change), once
// pred holds of it; null when it does not within 5 s.
json::value WaitBox(DesktopApp& app, const std::string& box, const std::function<bool(const json::value&)>& pred) {
  for (int k = 0; k < 50; ++k) {
    auto v = json::parse(app.rpc("box.get", R"({"key":"user.)" + box + R"("})")).at("result");
    if (pred(v)) return v;
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

// A private X server, its input and the app's bundle in a folder of its own.
class DrawScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(input.ok());
  }
  // Starts the front end and waits for its first frame.
  void Launch() {
    app.launch();
    ASSERT_EQ(app.waitFor("first-frame")["event"], "first-frame") << app.process().Stderr();
  }

  XServer x;
  XInput input{x.display()};
  DesktopApp app{x, TW_RUNNER_PATH, TALLYCORE_BIN};
};

TEST_F(DrawScreens, HistoryPagesExpandsAndQueriesLikeTheService) {
  Launch();

  const auto first = Issues(app.rpc("lot.query", R"({"id":2,"q":{"by":0,"limit":30,"offset":0}})"));
  const auto second = Issues(app.rpc("lot.query", R"({"id":2,"q":{"by":0,"limit":30,"offset":30}})"));
  ASSERT_EQ(first.size(), 30u);
  ASSERT_EQ(second.size(), 30u);

  ASSERT_NE(app.probe(R"(open /lot_code_his "IdSsq")").find("\"ok\":true"), std::string::npos);
  auto page = WaitScreen(app, [](const json::object& s) { return Rows(s) >= 30; });
  ASSERT_EQ(page["screen"], "HisPage") << page;
  EXPECT_EQ(Shown(page, 0, 30), first);
  EXPECT_EQ(page["expanded"].as_array()[0], true);
  EXPECT_EQ(page["expanded"].as_array()[1], false);

  // A click opens row 1 with the prize levels of that issue's details.
  const std::string issue1 = std::to_string(first[1]);
  auto details = json::parse(app.rpc("lot.query", R"({"id":2,"issue":)" + issue1 + "}")).at("result").as_object();
  json::array levelNames;
  // The service leaves "l" out when the issue has no prize levels stored.
  if (const auto* l = details.if_contains("l")) {
    for (const auto& e : l->as_array()) levelNames.push_back(e.at("n"));
  }
  ASSERT_TRUE(app.click(input, "tw-his-head-" + issue1));
  page = WaitScreen(app, [&](const json::object& s) { return s.at("levels").as_object().contains(issue1); });
  EXPECT_EQ(page["expanded"].as_array()[1], true);
  EXPECT_EQ(page["levels"].as_object()[issue1], levelNames);
  EXPECT_TRUE(app.screenshot(TestName(), "expanded.png"));

  // Wheel scrolling loads the rows of offset 30.
  auto list = app.where("tw-his-scroll");
  ASSERT_TRUE(list.found);
  for (int k = 0; k < 40 && Rows(Screen(app)) < 60; ++k) {
    input.wheel(list.x + list.width / 2, list.y + list.height / 2, 10);
    input.sync();
  }
  page = WaitScreen(app, [](const json::object& s) { return Rows(s) >= 60; });
  EXPECT_EQ(Shown(page, 30, 30), second);
  // Scrolled by more than one visible height: the button returns to the top.
  input.wheel(list.x + list.width / 2, list.y + list.height / 2, 15);
  input.sync();
  page = WaitScreen(app, [](const json::object& s) { return s.at("backTop") == true; });
  EXPECT_EQ(page["backTop"], true);

  // Back to the top, then the query sheet: issues of a range.
  ASSERT_TRUE(app.click(input, "tw-his-fab"));
  WaitScreen(app, [](const json::object& s) { return s.at("backTop") == false; });
  ASSERT_TRUE(app.click(input, "tw-his-fab"));
  ASSERT_TRUE(app.click(input, "tw-query-tab-1"));
  const std::string lo = std::to_string(first[20]), hi = std::to_string(first[5]);
  // Each bound through the issue picker, typed in its manual mode.
  for (const auto& [field, issue] : {std::pair{"tw-query-issue-min", lo}, std::pair{"tw-query-issue-max", hi}}) {
    ASSERT_TRUE(app.click(input, field));
    ASSERT_TRUE(app.click(input, "tw-issue-mode"));
    ASSERT_TRUE(app.click(input, "tw-issue-manual"));
    Type(input, issue);
    ASSERT_TRUE(app.click(input, "tw-dialog-confirm"));
    WaitScreen(app, [](const json::object& s) { return !s.at("sheet").is_null(); });
  }
  page = WaitScreen(app, [&](const json::object& s) {
    return s.at("sheet").is_object() && s.at("sheet").at("issueMax") == json::value(hi);
  });
  EXPECT_EQ(page["sheet"].at("issueMin"), json::value(lo)) << page["sheet"];
  EXPECT_EQ(page["sheet"].at("issueMax"), json::value(hi)) << page["sheet"];
  EXPECT_TRUE(app.screenshot(TestName(), "query.png"));
  ASSERT_TRUE(app.click(input, "tw-query-run"));
  const auto range = Issues(app.rpc("lot.query", R"({"id":2,"q":{"by":1,"limit":30,"offset":0,"issue":{"n":)" + lo +
                                                     R"(,"x":)" + hi + "}}}"));
  ASSERT_EQ(range.size(), 16u);
  page = WaitScreen(app, [&](const json::object& s) {
    return s.at("query").at("by") == 1 && s.at("status") == "completed" && s.at("loading") == false;
  });
  EXPECT_EQ(Shown(page, 0, 100), range);
  EXPECT_TRUE(app.screenshot(TestName(), "range.png"));

  // The query run is kept in the game's box (written half a second later).
  json::value stored = WaitBox(app, "2_query", [](const json::value& v) { return v.is_object(); });
  ASSERT_TRUE(stored.is_object()) << stored;
  EXPECT_EQ(stored.at("q").at("by"), 1) << stored;
  EXPECT_EQ(stored.at("q").at("issue").at("n").to_number<std::int64_t>(), first[20]) << stored;

  // Front end and service restart: the sheet reads the stored query back.
  const auto window = input.topLevelWindow();
  ASSERT_NE(window, 0u);
  input.requestClose(window);
  ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
  ASSERT_TRUE(app.click(input, "tw-dialog-confirm"));
  ASSERT_EQ(app.waitFor("shutdown-done", 20s)["event"], "shutdown-done");
  ASSERT_EQ(app.process().Wait(10s), std::optional<int>(0)) << app.process().Stderr();
  ASSERT_TRUE(app.waitServiceGone(10s));
  Launch();
  ASSERT_NE(app.probe(R"(open /lot_code_his "IdSsq")").find("\"ok\":true"), std::string::npos);
  page = WaitScreen(app, [](const json::object& s) { return Rows(s) >= 30; });
  // The page itself opens on the latest draws.
  EXPECT_EQ(page["query"].at("by"), 0);
  ASSERT_TRUE(app.click(input, "tw-his-fab"));
  page = WaitScreen(app, [](const json::object& s) {
    return s.at("sheet").is_object() && s.at("sheet").at("read") == true;
  });
  ASSERT_TRUE(page["sheet"].is_object()) << page;
  const auto& sheet = page["sheet"].as_object();
  EXPECT_EQ(sheet.at("tab"), 1);
  EXPECT_EQ(sheet.at("query"), stored.at("q"));
  EXPECT_EQ(sheet.at("issueMin"), json::value(lo));
  EXPECT_EQ(sheet.at("issueMax"), json::value(hi));
  EXPECT_TRUE(app.screenshot(TestName(), "restarted.png"));
}

// Three followed games, put through the service before the page opens:
// their newest shipped draws; a new group-0 colour for ssq redraws at once,
// and "重置" stores an empty colour map.
TEST_F(DrawScreens, LatestDrawsOfTheFollowedGamesAndTheirColours) {
  Launch();
  const std::string active =
      R"({"1":false,"2":true,"22":true,"9":false,"11":false,"4":false,"5":false,"10":false,"3":true,"6":false,)"
      R"("17":false,"18":false,"8":false,"7":false})";
  json::object box{{"lot.active", active}};
  ASSERT_NE(app.rpc("box.put", R"({"key":"user.001","value":)" + json::serialize(box) + "}").find("\"result\""),
            std::string::npos);

  // The shipped draws reach the service while the app starts.
  json::array expected;
  for (int k = 0; k < 300 && expected.size() < 3; ++k) {
    auto r = json::parse(app.rpc("fc.last", R"({"id":"","of":0})"));
    if (r.as_object().contains("result") && r.at("result").is_array()) expected = r.at("result").as_array();
    if (expected.size() < 3) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_NE(app.probe("open /code_list").find("\"ok\":true"), std::string::npos);
  auto page = WaitScreen(app, [](const json::object& s) {
    return s.contains("games") && s.at("games").as_array().size() == 3;
  });
  ASSERT_EQ(page["screen"], "LotteryCode") << page;
  const char* names[] = {"IdSsq", "IdKl8", "IdDlt"};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& shown = page["games"].as_array()[k].as_object();
    EXPECT_EQ(shown.at("game"), names[k]);
    EXPECT_EQ(shown.at("issue"), expected[k].at("v").at("i"));
    EXPECT_EQ(shown.at("code"), expected[k].at("v").at("c"));
  }
  EXPECT_TRUE(app.screenshot(TestName(), "before.png"));


  // The colours the ssq card's balls were drawn in.
  auto ssqColors = [](const json::object& s) {
    std::vector<std::uint64_t> out;
    for (const auto& g : s.at("games").as_array()) {
      if (g.at("game") != "IdSsq") continue;
      for (const auto& c : g.at("colors").as_array()) out.push_back(c.to_number<std::uint64_t>());
    }
    return out;
  };
  using Colors = std::vector<std::uint64_t>;
  EXPECT_EQ(ssqColors(page), (Colors{0xFFFF2828u, 0xFF1E90FFu}));

  // A new colour for the red balls through the drawer: the draws repaint at once.
  ASSERT_TRUE(app.click(input, "tw-code-colors"));
  ASSERT_TRUE(app.click(input, "tw-color-card-IdSsq"));
  EXPECT_TRUE(app.screenshot(TestName(), "drawer.png"));
  ASSERT_TRUE(app.click(input, "tw-color-IdSsq-0"));
  ASSERT_TRUE(app.click(input, "tw-swatch-4CAF50"));
  ASSERT_TRUE(app.click(input, "tw-dialog-confirm"));
  page = WaitScreen(app, [&](const json::object& s) { return ssqColors(s).size() == 2 && ssqColors(s)[0] == 0xFF4CAF50u; });
  EXPECT_EQ(ssqColors(page), (Colors{0xFF4CAF50u, 0xFF1E90FFu}));
  // The colours in box "001" under "c_b", once they hold pred.
  auto colorsStored = [&](const std::function<bool(const json::object&)>& pred) -> json::value {
    auto v = WaitBox(app, "001", [&](const json::value& b) {
      return b.is_object() && b.as_object().contains("c_b") && b.at("c_b").is_object() && pred(b.at("c_b").as_object());
    });
    return v.is_object() ? v.at("c_b") : json::value(nullptr);
  };
  json::value stored = colorsStored([](const json::object& c) { return c.contains("c_b_2_0"); });
  ASSERT_TRUE(stored.is_object()) << stored;
  EXPECT_EQ(stored.as_object().size(), 1u) << stored;
  EXPECT_EQ(stored.at("c_b_2_0").to_number<std::uint64_t>(), 0xFF4CAF50u) << stored;
  // The drawer over the page goes for the picture of the repainted draws.
  input.key("Escape");
  input.sync();
  WaitScreen(app, [](const json::object& s) { return s.contains("games"); });
  EXPECT_TRUE(app.screenshot(TestName(), "after.png"));

  // "重置" closes the drawer, stores an empty map and repaints in the defaults.
  ASSERT_TRUE(app.click(input, "tw-code-colors"));
  ASSERT_TRUE(app.click(input, "tw-color-reset"));
  stored = colorsStored([](const json::object& c) { return c.empty(); });
  page = WaitScreen(app, [&](const json::object& s) { return ssqColors(s).size() == 2 && ssqColors(s)[0] == 0xFFFF2828u; });
  EXPECT_EQ(ssqColors(page), (Colors{0xFFFF2828u, 0xFF1E90FFu}));
  EXPECT_EQ(stored, json::object()) << stored;
}

// The keno game's shipped draws in the history of a service started before
// the app, the newest with prize levels for all ten plays: its open row
// shows one play at a time, chosen with the play chips.
TEST_F(DrawScreens, KenoRowShowsThePrizeLevelsOfTheChosenPlay) {
  auto rows = tw::testing::ReadDrawFile("kl8");
  ASSERT_GT(rows.size(), 30u);
  const auto& newest = rows.back();
  tw::testing::DrawLevels levels;
  // Plays 10 down to 1, each from all numbers hit down to five fewer (none
  // below 0): names x<play>z<hits>, so that x1z… and x10z… both occur.
  std::vector<std::string> names;
  for (int n = 10; n >= 1; --n) {
    for (int h = n; h >= std::max(0, n - 5); --h) {
      std::string name = "x";
      name += std::to_string(n);
      name += 'z';
      name += std::to_string(h);
      levels[newest.issue].push_back({static_cast<std::int64_t>(n * 1000 + h * 17), 5 * n + 100 * h, name});
      names.push_back(name);
    }
  }
  ASSERT_FALSE(tw::testing::WriteHistory(app.dir() + "/first/db", tw::lot::kKl8, rows, levels));
  ASSERT_TRUE(app.startServiceFirst());
  Launch();

  // What the service answers for the newest issue: the levels as written.
  const std::string issue = std::to_string(newest.issue);
  auto details = json::parse(app.rpc("lot.query", R"({"id":22,"issue":)" + issue + "}"));
  ASSERT_TRUE(details.as_object().contains("result")) << details;
  json::array served;
  for (const auto& l : details.at("result").at("l").as_array()) served.push_back(l.at("n"));
  ASSERT_EQ(served.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(served[k], json::value(names[k]));

  // The table of play n: its levels in the reply's order, named by their hits.
  auto expected = [&](int n) {
    json::array shown;
    std::string prefix = "x";
    prefix += std::to_string(n);
    prefix += 'z';
    for (const auto& name : names) {
      if (name.rfind(prefix, 0) != 0) continue;
      std::string hits = "中";
      hits += name.substr(prefix.size());
      shown.push_back(json::value(hits));
    }
    return shown;
  };
  ASSERT_NE(app.probe(R"(open /lot_code_his "IdKl8")").find("\"ok\":true"), std::string::npos);
  auto page = WaitScreen(app, [&](const json::object& s) { return s.at("keno").as_object().contains(issue); });
  ASSERT_EQ(page["screen"], "HisPage") << page;
  EXPECT_EQ(Shown(page, 0, 1), std::vector<std::int64_t>{newest.issue});
  EXPECT_EQ(page["keno"].at(issue).at("play"), 10);
  EXPECT_EQ(page["keno"].at(issue).at("shown"), expected(10));
  EXPECT_TRUE(app.screenshot(TestName(), "play10.png"));

  for (int n : {1, 5}) {
    ASSERT_TRUE(app.click(input, "tw-kl8-play-" + std::to_string(n)));
    page = WaitScreen(app, [&](const json::object& s) { return s.at("keno").at(issue).at("play") == n; });
    EXPECT_EQ(page["keno"].at(issue).at("play"), n);
    EXPECT_EQ(page["keno"].at(issue).at("shown"), expected(n)) << n;
  }
  EXPECT_TRUE(app.screenshot(TestName(), "play5.png"));
}

// The big-screen page: the newest shipped draw of each welfare game, then,
// after the drawer's "体彩", of each sports game, as the service answers them.
TEST_F(DrawScreens, BigScreenShowsTheNewestDrawOfEachGameOfTheChosenAuthority) {
  Launch();
  // The shipped draws reach the service while the app starts.
  for (int k = 0; k < 300; ++k) {
    auto r = json::parse(app.rpc("fc.last", R"({"id":"2","of":0})"));
    if (r.as_object().contains("result") && r.at("result").is_array() && !r.at("result").as_array().empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  // The newest draw fc.last answers for a game index; null when none.
  auto newest = [&](std::int64_t id) -> json::value {
    auto r = json::parse(app.rpc("fc.last", R"({"id":")" + std::to_string(id) + R"(","of":0})"));
    const auto* list = r.as_object().if_contains("result");
    if (list == nullptr || !list->is_array() || list->as_array().empty()) return nullptr;
    return list->as_array()[0].at("v");
  };
  // Every tile of a game with draws has shown its newest one.
  auto settled = [&](const json::object& s) {
    for (const auto& g : s.at("games").as_array()) {
      if (g.at("issue").is_null() && !newest(g.at("id").to_number<std::int64_t>()).is_null()) return false;
    }
    return !s.at("games").as_array().empty();
  };
  auto check = [&](const json::object& s, const std::vector<std::string>& games) {
    const auto& shown = s.at("games").as_array();
    ASSERT_EQ(shown.size(), games.size()) << s;
    for (std::size_t k = 0; k < games.size(); ++k) {
      EXPECT_EQ(shown[k].at("game"), json::value(games[k]));
      const auto want = newest(shown[k].at("id").to_number<std::int64_t>());
      EXPECT_EQ(shown[k].at("issue"), want.is_null() ? json::value(nullptr) : want.at("i")) << games[k];
      EXPECT_EQ(shown[k].at("code"), want.is_null() ? json::value(nullptr) : want.at("c")) << games[k];
    }
  };
  ASSERT_NE(app.probe("open /tv").find("\"ok\":true"), std::string::npos);
  auto page = WaitScreen(app, [&](const json::object& s) { return s.contains("games") && settled(s); });
  ASSERT_EQ(page["screen"], "TvHomePage") << page;
  EXPECT_EQ(page["title"], "中国福利彩票");
  check(page, {"Id3d", "IdSsq", "IdKl8", "IdQlc", "Id15x5"});
  EXPECT_TRUE(app.screenshot(TestName(), "welfare.png"));

  ASSERT_TRUE(app.click(input, "tw-tv-drawer"));
  ASSERT_TRUE(app.click(input, "tw-tv-tc"));
  page = WaitScreen(app, [&](const json::object& s) { return s.at("welfare") == false && settled(s); });
  EXPECT_EQ(page["title"], "中国体育彩票");
  check(page, {"IdP3", "IdP5", "IdQxc", "IdDlt", "IdZc", "IdBqc", "IdJqc"});
  input.key("Escape");
  input.sync();
  EXPECT_TRUE(app.screenshot(TestName(), "sports.png"));
}

}  // namespace
