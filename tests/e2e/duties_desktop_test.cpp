// Screen checks of the home screen's once-per-start duties: the desktop
// bundle under a private Xvfb beside the real service, which takes the
// published release records from the stand-in remote server. The app's own
// clock is moved through its probe, so the 6 s and 30 s delays are reached
// without waiting them out; input goes through the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <boost/json.hpp>

#include "tests/support/desktop.h"
#include "tests/support/desktop_app.h"
#include "tests/support/fake_remote.h"

namespace {

namespace json = boost::json;
using tw::testing::CurrentTestName;
using tw::testing::DesktopApp;
using tw::testing::FakeRemote;
using tw::testing::XInput;
using tw::testing::XServer;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return pred();
}

// The stored value of a user key, asked from the service.
json::value Stored(DesktopApp& app, const std::string& key) {
  auto reply = json::parse(app.rpc("box.get", R"({"key":"user.)" + key + R"("})"));
  const auto* result = reply.as_object().if_contains("result");
  return result != nullptr ? *result : json::value("no result");
}

// The service's answer to a release route once its update has brought it.
bool Published(DesktopApp& app, const std::string& route, const std::string& body) {
  return WaitUntil([&] {
    auto r = tw::testing::Http(app.port(), "GET", route);
    return r && r->status == 200 && r->body == body;
  });
}

// Moves the app's clock to `margin` before `delay` has passed since the home
// screen started its duties; false when that moment has already gone by.
bool AdvanceToJustBefore(DesktopApp& app, std::chrono::milliseconds delay, std::chrono::milliseconds margin = 1s) {
  auto state = app.state();
  const auto* screen = state["screen"].if_object();
  if (screen == nullptr || screen->if_contains("dutiesStarted") == nullptr) return false;
  auto left = screen->at("dutiesStarted").to_number<std::int64_t>() + delay.count() -
              state["clock"].to_number<std::int64_t>() - margin.count();
  return left > 0 && app.advanceClock(std::chrono::milliseconds(left));
}

// Escape and a press on the scrim around the dialog: neither may close it.
void TryToDismiss(DesktopApp& app, XInput& input) {
  input.key("Escape");
  auto scrim = app.where("tw-scrim");
  ASSERT_TRUE(scrim.found);
  input.click(scrim.x + 4, scrim.y + 4);
  input.sync();
}

struct Desktop {
  XServer x;
  std::unique_ptr<XInput> input;
  std::unique_ptr<DesktopApp> app;
  Desktop() {
    if (x.display().empty()) return;
    input = std::make_unique<XInput>(x.display());
    app = std::make_unique<DesktopApp>(x, TW_RUNNER_PATH, TALLYCORE_BIN);
  }
  bool ok() const { return app && input->ok(); }
  // The app up to its first frame; its window id.
  unsigned long launch() {
    app->launch();
    auto shown = app->waitFor("first-frame");
    EXPECT_EQ(shown["event"], "first-frame") << app->process().Stderr();
    return shown.count("xid") ? std::stoul(shown["xid"]) : 0;
  }
};

TEST(DutyScreens, TheDisclaimerComesThirtySecondsAfterTheFirstLayoutUntilConfirmed) {
  Desktop d;
  ASSERT_TRUE(d.ok()) << "Xvfb did not start";
  DesktopApp& app = *d.app;
  ASSERT_TRUE(app.startServiceFirst());
  // A client of our own keeps the service up between the app's two starts.
  ASSERT_TRUE(tw::testing::Http(app.port(), "GET", "/_start").has_value());
  ASSERT_NE(app.rpc("box.put", R"({"key":"user.disclaimer.v1.n","value":1})").find("\"result\""), std::string::npos);
  unsigned long window = d.launch();
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(AdvanceToJustBefore(app, 30s));
  EXPECT_EQ(app.state()["dialogs"], 0);
  ASSERT_TRUE(app.advanceClock(1s));
  ASSERT_TRUE(WaitUntil([&] { return app.state()["topDialog"] == "tw-disclaimer"; })) << app.state();
  // The countdown button's label and whether it takes a press, as shown.
  auto button = [&] {
    auto shown = app.text("tw-countdown-button");
    return shown ? std::pair(shown->text, shown->sensitive) : std::pair(std::string("not shown"), false);
  };
  EXPECT_EQ(button(), std::pair(std::string("等待 15秒"), false));
  auto document = app.text("tw-markdown");
  ASSERT_TRUE(document.has_value());
  EXPECT_NE(document->text.find("免责声明"), std::string::npos);
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "countdown.png"));

  TryToDismiss(app, *d.input);
  EXPECT_EQ(app.state()["dialogs"], 1);
  ASSERT_TRUE(app.advanceClock(15s));
  EXPECT_EQ(button(), std::pair(std::string("等待 0秒"), false));
  TryToDismiss(app, *d.input);
  EXPECT_EQ(app.state()["dialogs"], 1);
  ASSERT_TRUE(app.advanceClock(1s));
  EXPECT_EQ(button(), std::pair(std::string("确认并关闭"), true));
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "enabled.png"));

  ASSERT_TRUE(app.click(*d.input, "tw-countdown-button"));
  EXPECT_TRUE(WaitUntil([&] { return app.state()["dialogs"] == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return Stored(app, "disclaimer.v1") == true; })) << Stored(app, "disclaimer.v1");
  EXPECT_EQ(Stored(app, "disclaimer.v1.n"), 2);
  EXPECT_EQ(app.state()["path"], "/");

  // Closed through the confirmation; the next start shows none.
  d.input->requestClose(window);
  ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
  ASSERT_TRUE(app.click(*d.input, "tw-dialog-confirm"));
  ASSERT_EQ(app.waitFor("shutdown-done", 20s)["event"], "shutdown-done");
  EXPECT_EQ(app.process().Wait(10s), std::optional<int>(0));
  d.launch();
  ASSERT_TRUE(app.advanceClock(31s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app.state()["dialogs"], 0);
  EXPECT_EQ(Stored(app, "disclaimer.v1.n"), 2);
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "next_start.png"));
}

TEST(DutyScreens, APublishedLimitAboveTheAppBlocksAfterSixSecondsAndStays) {
  const std::string limit = R"({"v":"1.3.0","t":"2027-01-01","a":true})";
  FakeRemote remote;
  remote.AddEntries(0, {{"version.s", limit}});
  Desktop d;
  ASSERT_TRUE(d.ok()) << "Xvfb did not start";
  DesktopApp& app = *d.app;
  ASSERT_TRUE(app.startServiceFirst(remote.BaseUrl()));
  ASSERT_TRUE(Published(app, "/v1/cfg/version", limit));
  unsigned long window = d.launch();

  ASSERT_TRUE(AdvanceToJustBefore(app, 6s));
  EXPECT_EQ(app.state()["dialogs"], 0);
  ASSERT_TRUE(app.advanceClock(1s));
  ASSERT_TRUE(WaitUntil([&] { return app.state()["topDialog"] == "tw-prevent"; })) << app.state();
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "prevent.png"));
  TryToDismiss(app, *d.input);
  ASSERT_TRUE(app.advanceClock(60s));
  EXPECT_EQ(app.state()["dialogs"], 1);
  EXPECT_EQ(app.state()["topDialog"], "tw-prevent");

  // Closing the window still asks first; "取消" leaves the blocking dialog.
  d.input->requestClose(window);
  ASSERT_EQ(app.waitFor("close-confirmation", 20s)["event"], "close-confirmation");
  EXPECT_EQ(app.state()["dialogs"], 2);
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "confirm.png"));
  ASSERT_TRUE(app.click(*d.input, "tw-dialog-cancel"));
  ASSERT_EQ(app.waitFor("close-cancelled", 20s)["event"], "close-cancelled");
  EXPECT_EQ(app.state()["topDialog"], "tw-prevent");
  EXPECT_EQ(app.state()["dialogs"], 1);
}

TEST(DutyScreens, AForcedBetaOpensTheUpdatePageWithoutAWayBack) {
  const std::string beta = R"({"v":"1.3.0","c":"cl/1.3.md","u":"https://dl.example/x","f":true,"t":"2027-01-01"})";
  FakeRemote remote;
  remote.AddEntries(0, {{"version.beta", beta}});
  Desktop d;
  ASSERT_TRUE(d.ok()) << "Xvfb did not start";
  DesktopApp& app = *d.app;
  ASSERT_TRUE(app.startServiceFirst(remote.BaseUrl()));
  ASSERT_TRUE(Published(app, "/v1/cfg/version.beta", beta));
  d.launch();

  // At once after the first layout, without moving the clock.
  ASSERT_TRUE(WaitUntil([&] { return app.state()["topDialog"] == "tw-new-version"; })) << app.state();
  EXPECT_FALSE(app.where("tw-new-version-back").found);
  EXPECT_TRUE(app.where("tw-new-version-install").found);
  // The default build names no site: the relative change log is not fetched.
  EXPECT_TRUE(WaitUntil([&] { return app.text("tw-changelog-none").has_value(); }));
  EXPECT_EQ(app.text("tw-changelog-none")->text, "暂无");
  TryToDismiss(app, *d.input);
  EXPECT_EQ(app.state()["dialogs"], 1);
  EXPECT_EQ(app.state()["topDialog"], "tw-new-version");
  EXPECT_TRUE(app.screenshot(CurrentTestName(), "forced.png"));
}

}  // namespace
