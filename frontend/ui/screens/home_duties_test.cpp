// Component checks of the home screen's release duties against a loopback
// stand-in of the service's /v1/cfg routes: the blocking dialog of an
// unsupported release after 6 seconds, the update page at once, forced or not.
#include <gtest/gtest.h>

#include "frontend/core/testing/testing.h"
#include "frontend/embedding/platform/fake_platform.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/screens/home_duties.h"
#include "frontend/ui/widgets/help_views.h"
#include "tests/support/component.h"

namespace tw::ui::screens {
namespace {

using namespace std::chrono_literals;
using tw::testing::PumpUntil;
using tw::ui::testing::FakeHttpServer;

// One complete app around a fake server. `session`, `app` and `host` are built from members
// declared above them, so the order of declaration matters: construction follows it and
// destruction reverses it.
struct Rig {
  FakeHttpServer srv;
  // The JSON bodies the two version routes serve. Empty stands for "nothing published" and is
  // answered with status 400. The handlers read them at request time, so a test sets them before
  // `start()`.
  std::string limit, beta;
  services::Session session{[this] { return srv.url(); }};
  platform::FakePlatform platform;
  // Timers move only through `advance`, while `Pump` and `PumpUntil` let the real HTTP traffic
  // run. A test of a delayed check needs both.
  async::VirtualScheduler clock;
  AppContext app{nullptr, nullptr, services::rpcClientProvider(), session, platform, clock, nullptr};
  tw::testing::ComponentWindow w{720, 560};
  widgets::OverlayHost host{clock};
  Gtk::Label home{"首页"};
  bool shown = true;

  Rig() {
    painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
    srv.handle("/v1/cfg/version", [this](const FakeHttpServer::Request&) {
      return FakeHttpServer::Reply{limit.empty() ? 400 : 200, limit};
    });
    srv.handle("/v1/cfg/version.beta", [this](const FakeHttpServer::Request&) {
      return FakeHttpServer::Reply{beta.empty() ? 400 : 200, beta};
    });
    srv.handle("/cl/1.3.md", [](const FakeHttpServer::Request&) {
      return FakeHttpServer::Reply{200, "## 1.3.0\n\n- 新增：开奖提醒\n- 修复：走势图缩放"};
    });
    host.setContent(home);
    // The duties find their host through this global. The destructor clears it so that no pointer
    // to a dead host is left for the next test.
    widgets::OverlayHost::setApp(&host);
    w.show(host);
  }
  ~Rig() { widgets::OverlayHost::setApp(nullptr); }
  void start() {
    // Reads `shown` at the moment a duty asks, not at the start. The lambda holds `this`, so the
    // rig must outlive the checks.
    startHomeDuties(app, [this] { return shown; });
  }
  // A published update, always numbered 1.3.0, with the change log address `c` and the forced flag
  // filled in.
  std::string info(const std::string& c, bool force) {
    return R"({"v":"1.3.0","c":")" + c + R"(","u":"https://dl.example/x","f":)" + (force ? "true" : "false") +
           R"(,"t":"2026-12-20"})";
  }
};

// 5999 ms plus 1 ms lands exactly on `kVersionLimitDelay`. `beta` stays empty, so the update check
// opens nothing and the one dialog counted is the blocking one. The disclaimer, due at 30 seconds,
// is never reached.
TEST(HomeDuties, APublishedLimitAboveTheAppBlocksAfterSixSecondsAndStays) {
  Rig r;
  r.limit = R"({"v":"1.3.0","t":"2027-01-01","a":true})";
  r.start();
  r.clock.advance(5999ms);
  // Gives a request sent too early time to reach the server and be counted.
  tw::testing::Pump(200ms);
  EXPECT_EQ(r.srv.count("/v1/cfg/version"), 0);
  EXPECT_EQ(r.host.dialogCount(), 0u);
  r.clock.advance(1ms);
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 1; }));
  EXPECT_NE(r.w.find("tw-prevent"), nullptr);
  EXPECT_FALSE(r.host.dismissTop());  // neither Escape nor a tap beside it
  r.w.input().key("Escape");
  tw::testing::Pump(100ms);
  EXPECT_EQ(r.host.dialogCount(), 1u);
  r.w.settle();
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "prevent.png"));
}

// Four ways to stay silent: a limit that is switched off, active entries with older numbers,
// bodies that cannot be read, and a home screen already left.
TEST(HomeDuties, NothingOpensForAnInactiveLimitAnEmptyAnswerOrALeftHomeScreen) {
  struct Case {
    std::string limit, beta;
    bool shown;
  } cases[] = {
      {R"({"v":"1.3.0","t":"2027-01-01","a":false})", "", true},
      {R"({"v":"1.2.0","t":"2027-01-01","a":true})", R"({"v":"1.1.0","c":"","u":"","f":false,"t":"2026-12-01"})", true},
      {"not json", "[1,2]", true},
      {R"({"v":"1.3.0","t":"2027-01-01","a":true})", R"({"v":"1.3.0","c":"","u":"","f":false,"t":"2026-12-20"})", false},
  };
  for (const auto& c : cases) {
    Rig r;
    r.limit = c.limit;
    r.beta = c.beta;
    r.shown = c.shown;
    r.start();
    r.clock.advance(6s);
    // The requests arriving is not enough, since a dialog could open only once the answers are
    // handled; the extra 200 ms covers that.
    PumpUntil([&] { return r.srv.count("/v1/cfg/version") == 1 && r.srv.count("/v1/cfg/version.beta") == 1; });
    tw::testing::Pump(200ms);
    EXPECT_EQ(r.host.dialogCount(), 0u) << c.limit << " " << c.beta;
  }
}

// Runs the check and opens the page by hand instead of through `start()`, because the model needs
// the fake server as its site address.
TEST(HomeDuties, TheUpdatePageOpensAtOnceWithItsChangeLog) {
  Rig r;
  r.beta = r.info("cl/1.3.md", false);
  std::vector<std::string> opened;
  // The launcher is replaced so that a click records the address instead of opening it. It refers
  // to the local `opened`, hence the reset at the end of the test.
  widgets::setLinkLauncher([&](const std::string& u) { opened.push_back(u); });
  // The relative address gets the site in front: here the stand-in's own.
  auto model = std::make_shared<models::VersionModel>(r.srv.url() + "/");
  ASSERT_TRUE(tw::ui::testing::await(model->check(r.session)));
  showNewVersion(&r.host, model, r.session);
  // Counted before any pumping: the page is up at once, with the log still to come.
  ASSERT_EQ(r.host.dialogCount(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return r.w.find("tw-markdown") != nullptr; }));
  EXPECT_NE(r.w.find("tw-new-version-back"), nullptr);
  r.w.settle();
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "update.png"));
  auto* install = dynamic_cast<Gtk::Button*>(r.w.find("tw-new-version-install"));
  install->clicked();
  EXPECT_EQ(opened, std::vector<std::string>{"https://dl.example/x"});
  EXPECT_EQ(r.host.dialogCount(), 1u);  // the page stays
  EXPECT_TRUE(r.host.dismissTop());     // not forced: Escape leaves it
  widgets::setLinkLauncher({});
}

// The forced flag shows in two places, the missing back button and the refused dismissal.
TEST(HomeDuties, AForcedUpdateHasNoBackButtonAndAnUnreadableLogShowsNone) {
  Rig r;
  r.beta = r.info("cl/missing.md", true);
  r.start();  // the update check runs at once through the app's host
  ASSERT_TRUE(PumpUntil([&] { return r.host.dialogCount() == 1; }));
  EXPECT_EQ(r.w.find("tw-new-version-back"), nullptr);
  EXPECT_FALSE(r.host.dismissTop());
  // The default build has no site address: "cl/missing.md" is not fetched.
  EXPECT_TRUE(PumpUntil([&] { return r.w.find("tw-changelog-none") != nullptr; }));
  EXPECT_EQ(r.srv.count("/cl/missing.md"), 0);
  r.w.settle();
  EXPECT_TRUE(r.w.screenshot(tw::testing::CurrentTestName(), "forced.png"));
}

}  // namespace
}  // namespace tw::ui::screens
