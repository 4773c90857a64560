// The screen check of the app frame: the desktop bundle under a private Xvfb
// with the real service beside it, each run on its own port, driven through
// the X server and watched through the front end's probe. Screenshots are
// kept under test-artifacts/.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "tests/support/desktop.h"
#include "tests/support/desktop_app.h"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using tw::testing::DesktopApp;
using tw::testing::XInput;
using tw::testing::XServer;
using namespace std::chrono_literals;

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

json::object State(DesktopApp& app) {
  app.waitIdle();
  std::string s = app.probe("state");
  if (s.empty()) return {};
  return json::parse(s).as_object();
}

std::vector<std::string> CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

TEST(ScreenCheck, HomeScreenUnknownPathAndTheCloseConfirmation) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  XInput input(x.display());
  ASSERT_TRUE(input.ok());
  DesktopApp app(x, TW_RUNNER_PATH, TALLYCORE_BIN);
  app.launch();
  auto shown = app.waitFor("first-frame");
  ASSERT_EQ(shown["event"], "first-frame") << app.process().Stderr();
  EXPECT_EQ(shown["size"], "1024x900");
  EXPECT_EQ(shown["title"], "tallywise on Linux");

  // The service runs from the working folder, on this test's port, with the settings map.
  auto service = app.servicePid();
  ASSERT_TRUE(service.has_value());
  auto args = CommandLine(*service);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "./tallycore_linux");
  EXPECT_EQ(args[1], "-c");
  auto settings = json::parse(args[2]).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : settings) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"release", "path.doc", "path.files", "path.temp", "path.documents",
                                            "path.external.files", "brand"}));
  auto status = tw::testing::Http(app.port(), "GET", "/status");
  ASSERT_TRUE(status.has_value());

  auto home = State(app);
  EXPECT_EQ(home["path"], "/");
  EXPECT_EQ(home["screen"].as_object()["screen"], "HomeScreen");
  EXPECT_EQ(home["screen"].as_object()["games"].as_array().size(), 15u);
  EXPECT_TRUE(app.screenshot(TestName(), "home.png"));

  // A path the table does not hold: "无效界面", and "返回" leads home.
  EXPECT_NE(app.probe("open /Tools_bonus").find("\"ok\":true"), std::string::npos);
  auto error = State(app);
  EXPECT_EQ(error["path"], "/Tools_bonus");
  EXPECT_EQ(error["screen"].as_object()["screen"], "ErrorScreen");
  EXPECT_TRUE(app.screenshot(TestName(), "invalid.png"));
  ASSERT_TRUE(app.click(input, "tw-error-back"));
  auto back = State(app);
  EXPECT_EQ(back["path"], "/");
  EXPECT_EQ(back["depth"], 1);

  // A page without its screen yet, left with Escape.
  app.probe("open /settings");
  auto settingsPage = State(app);
  EXPECT_EQ(settingsPage["path"], "/settings");
  EXPECT_EQ(settingsPage["screen"].as_object()["built"], false);
  input.key("Escape");
  input.sync();
  EXPECT_EQ(State(app)["path"], "/");

  // Close, then "取消": window and service stay.
  auto window = static_cast<unsigned long>(std::stoul(shown["xid"]));
  input.requestClose(window);
  ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
  EXPECT_TRUE(app.screenshot(TestName(), "confirm.png"));
  ASSERT_TRUE(app.click(input, "tw-dialog-cancel"));
  ASSERT_EQ(app.waitFor("close-cancelled", 20s)["event"], "close-cancelled");
  EXPECT_FALSE(app.process().Wait(500ms).has_value());
  EXPECT_TRUE(tw::testing::Http(app.port(), "GET", "/status").has_value());
  EXPECT_EQ(State(app)["dialogs"], 0);

  // Close again and "退出": the shutdown, then both processes end.
  input.requestClose(window);
  ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
  ASSERT_TRUE(app.click(input, "tw-dialog-confirm"));
  ASSERT_EQ(app.waitFor("shutdown-done", 20s)["event"], "shutdown-done");
  auto done = std::chrono::steady_clock::now();
  EXPECT_EQ(app.process().Wait(10s), std::optional<int>(0)) << app.process().Stderr();
  EXPECT_TRUE(app.waitServiceGone(10s)) << "the service still runs";
  EXPECT_LT(std::chrono::steady_clock::now() - done, 5s);
}

// Boxes "theme" and "001" written through the service before the front end
// starts are what it shows; a client of our own keeps the service counted,
// so after the front end's close it still runs: exactly one /_shutdown.
TEST(ScreenCheck, StoredThemeAndDeviceFrameAreAppliedAndOneShutdownIsSent) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  XInput input(x.display());
  DesktopApp app(x, TW_RUNNER_PATH, TALLYCORE_BIN);
  ASSERT_TRUE(app.startServiceFirst());
  ASSERT_TRUE(tw::testing::Http(app.port(), "GET", "/_start").has_value());  // our own client
  auto put = [&](const std::string& box, const std::string& value) {
    return app.rpc("box.put", R"({"key":"user.)" + box + R"(","value":)" + value + "}");
  };
  struct Run {
    const char* name;
    const char* theme;
    const char* settings;
    bool dark;
    int frame;
  } runs[] = {
      {"dark-frame3", R"({"0.discover":"IdSsq","ID.IdSsq.theme_mode":"dark","ID.IdSsq.primary_color":4280191205})",
       R"({"df_v1":3})", true, 3},
      {"light-frame7", R"({"0.discover":"idkl8","ID.IdKl8.theme_mode":"light","ID.IdKl8.primary_color":4283215696})",
       R"({"df_v1":7,"lot.active":"{\"2\":false}"})", false, 7},
      // Values of the wrong type: the defaults, and the app starts all the same.
      {"bad-values", R"({"0.discover":5,"ID.IdP3.primary_color":"red","fontId":"4"})",
       R"({"df_v1":"three","lot.active":17})", false, 0},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    EXPECT_NE(put("theme", run.theme).find("\"result\""), std::string::npos);
    EXPECT_NE(put("001", run.settings).find("\"result\""), std::string::npos);
    app.launch();
    auto shown = app.waitFor("first-frame");
    ASSERT_EQ(shown["event"], "first-frame") << app.process().Stderr();
    auto state = State(app);
    EXPECT_EQ(state["dark"], run.dark);
    EXPECT_EQ(state["deviceFrame"], run.frame);
    auto theme = state["theme"].as_object();
    bool bad = std::string(run.name) == "bad-values";
    EXPECT_EQ(theme["game"], run.dark ? "IdSsq" : bad ? "IdP3" : "IdKl8");
    EXPECT_EQ(theme["mode"], run.dark ? "dark" : "light");
    auto page = app.where("tw-navigator");
    ASSERT_TRUE(page.found);
    if (bad) {
      EXPECT_EQ(theme["primaryColor"], 0xFFFF5722);
      EXPECT_EQ(state["screen"].as_object()["games"].as_array().size(), 15u);
    } else if (run.frame == 3) {
      // Inside the landscape tablet: smaller than the window, wider than high.
      EXPECT_LT(page.width, 1000);
      EXPECT_GT(page.width, page.height);
    } else {
      EXPECT_EQ(page.width, 1024);
      EXPECT_EQ(page.height, 900);
      // "2": false takes 双色球 off the rail.
      EXPECT_EQ(state["screen"].as_object()["games"].as_array().size(), 14u);
    }
    EXPECT_TRUE(app.screenshot(TestName(), std::string(run.name) + ".png"));

    input.requestClose(std::stoul(shown["xid"]));
    ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
    ASSERT_TRUE(app.click(input, "tw-dialog-confirm"));
    ASSERT_EQ(app.waitFor("shutdown-done", 20s)["event"], "shutdown-done");
    EXPECT_EQ(app.process().Wait(10s), std::optional<int>(0));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(tw::testing::Http(app.port(), "GET", "/status").has_value()) << "more than one /_shutdown";
  }
  ASSERT_TRUE(tw::testing::Http(app.port(), "GET", "/_shutdown").has_value());
  EXPECT_TRUE(app.waitServiceGone(10s));
}

// A window closed while the front end is still starting: no confirmation,
// and the service it started does not stay behind without a client.
TEST(ScreenCheck, ACloseDuringStartUpLeavesNoServiceBehind) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  XInput input(x.display());
  DesktopApp app(x, TW_RUNNER_PATH, TALLYCORE_BIN);
  app.launch();
  // The service has just been started: the front end is waiting for it.
  for (int i = 0; i < 3000 && !app.servicePid(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(app.servicePid().has_value());
  unsigned long window = input.topLevelWindow();
  ASSERT_NE(window, 0u);
  input.requestClose(window);
  ASSERT_EQ(app.waitFor("close-requested", 20s)["event"], "close-requested");
  EXPECT_EQ(app.waitFor("shutdown-done", 90s)["event"], "shutdown-done");
  EXPECT_EQ(app.process().Wait(10s), std::optional<int>(0)) << app.process().Stderr();
  EXPECT_TRUE(app.waitServiceGone(10s)) << "the service was left running";
}

}  // namespace
