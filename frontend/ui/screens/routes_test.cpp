// The route builders behind the navigator: every path of the table opens a
// page (its screen, or one saying it is not built yet), unknown paths and
// missing arguments give the error screen, and pages pop with their values.
#include <gtest/gtest.h>

#include <set>

#include "frontend/core/screens/route_table.h"
#include "frontend/core/utils/device_data.h"
#include "frontend/embedding/platform/fake_platform.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/screens/routes.h"
#include "tests/support/component.h"

namespace tw::ui::screens {
namespace {

struct Frame {
  platform::FakePlatform platform;
  AppContext app{nullptr,  nullptr, services::rpcClientProvider(), services::session(), platform,
                 async::mainScheduler(), nullptr};
  testing::ComponentWindow window{800, 600};
  Navigator nav{routeBuilder(app)};
  Frame() {
    // The home screen's release checks ask the service: nobody answers here.
    utils::DeviceData::instance().setServer("http://127.0.0.1:1");
    app.navigator = &nav;
    window.show(nav);
  }
  std::string screen() { return std::string(nav.probeState().at("screen").as_object().at("screen").as_string()); }
};

TEST(Routes, TheScreensNotBuiltYetAreListedOnce) {
  auto unbuilt = unbuiltScreens();
  std::set<std::string_view> distinct;
  for (const auto& r : routeTable()) distinct.insert(r.screen);
  std::set<std::string_view> listed(unbuilt.begin(), unbuilt.end());
  EXPECT_EQ(listed.size(), unbuilt.size());
  EXPECT_FALSE(listed.contains("HomeScreen"));
  EXPECT_TRUE(listed.contains("ToolsBonus"));
  EXPECT_FALSE(listed.contains("HisPage"));
  EXPECT_FALSE(listed.contains("LotteryCode"));
  EXPECT_FALSE(listed.contains("TvHomePage"));
  // All but the home screen, the draw pages and the big-screen page, for now.
  EXPECT_EQ(unbuilt.size(), distinct.size() - 4);
}

TEST(Routes, EveryPathOpensAPageAndBadLocationsTheErrorScreen) {
  Frame f;
  f.nav.push("/").detach();
  EXPECT_EQ(f.screen(), "HomeScreen");
  for (const auto& r : routeTable()) {
    if (r.kind != ArgKind::none && r.kind != ArgKind::gameOrNone) continue;
    f.nav.push(std::string(r.path)).detach();
    EXPECT_EQ(f.screen(), r.screen) << r.path;
    f.nav.pop();
  }
  // Two paths, one screen for two games.
  f.nav.push("/tools_analysis_3d").detach();
  std::string fc3d = f.screen();
  f.nav.pop();
  f.nav.push("/tools_AnalysisP3").detach();
  EXPECT_EQ(f.screen(), fc3d);
  f.nav.pop();
  struct Case {
    const char* path;
    std::optional<json::value> argument;
    const char* screen;
  } cases[] = {{"/Tools_bonus", std::nullopt, "ErrorScreen"},
               {"/Rules", std::nullopt, "RulesWidget"},
               {"/Rules", json::value("IdSsq"), "RulesWidget"},
               {"/lot_code_his", std::nullopt, "ErrorScreen"},
               {"/lot_code_his", json::value("IdSsq"), "HisPage"},
               {"/tv", std::nullopt, "TvHomePage"},
               {"/text_viewrer", json::value(3), "ErrorScreen"},
               {"/charts", json::object{{"id", 2}}, "LineChartHomePage"}};
  for (const auto& c : cases) {
    f.nav.push(c.path, c.argument).detach();
    EXPECT_EQ(f.screen(), c.screen) << c.path;
    f.nav.pop();
  }
  EXPECT_EQ(f.nav.depth(), 1u);
}

TEST(Routes, APushedPageGivesBackTheValueItIsPoppedWith) {
  Frame f;
  f.nav.push("/").detach();
  EXPECT_FALSE(f.nav.pop(json::value(1)));  // the first page stays
  auto result = f.nav.push("/settings");
  EXPECT_NE(f.window.find("tw-back"), nullptr);
  EXPECT_TRUE(f.nav.pop(json::value("done")));
  ASSERT_TRUE(result.done());
  EXPECT_EQ(result.get(), json::value("done"));
  auto dropped = f.nav.push("/settings");
  f.nav.push("/fonts").detach();
  f.nav.go("/");
  EXPECT_EQ(f.nav.depth(), 1u);
  EXPECT_EQ(f.nav.currentPath(), "/");
  ASSERT_TRUE(dropped.done());
  EXPECT_EQ(dropped.get(), std::nullopt);
}

}  // namespace
}  // namespace tw::ui::screens
