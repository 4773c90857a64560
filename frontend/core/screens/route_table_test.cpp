#include "frontend/core/screens/route_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "frontend/core/utils/json.h"

namespace tw::ui::screens {
namespace {

using utils::ID;

TEST(RouteTable, NinetySixLiteralPathsInTableOrderWithTheirKinds) {
  const auto& table = routeTable();
  ASSERT_EQ(table.size(), 96u);
  std::set<std::string_view> paths;
  std::map<ArgKind, int> kinds;
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].order, static_cast<int>(i) + 1) << table[i].path;
    EXPECT_TRUE(paths.insert(table[i].path).second) << table[i].path;
    EXPECT_EQ(table[i].path.front(), '/');
    ++kinds[table[i].kind];
  }
  EXPECT_EQ(kinds[ArgKind::none], 71);
  EXPECT_EQ(kinds[ArgKind::game], 8);
  EXPECT_EQ(kinds[ArgKind::gameOrNone], 1);
  EXPECT_EQ(kinds[ArgKind::chartArguments], 6);
  EXPECT_EQ(kinds[ArgKind::hitArguments], 3);
  EXPECT_EQ(kinds[ArgKind::filterCode], 1);
  EXPECT_EQ(kinds[ArgKind::text], 3);
  EXPECT_EQ(kinds[ArgKind::codeMap], 3);
  struct Case {
    const char* path;
    const char* screen;
    ArgKind kind;
    int order;
  } spot[] = {{"/", "HomeScreen", ArgKind::none, 1},
              {"/text_viewrer", "TextViewer", ArgKind::text, 82},
              {"/filter", "FilterWidget", ArgKind::filterCode, 89},
              {"/tools_SplitFsDlt", "SplitFsDlt", ArgKind::codeMap, 96},
              {"/Rules", "RulesWidget", ArgKind::gameOrNone, 75},
              {"/stats_hit_jc_zq", "StatsHitJcZq", ArgKind::hitArguments, 93},
              {"/tools_JcZq_code_select", "JcZqCodeSelect", ArgKind::none, 24}};
  for (const auto& c : spot) {
    const Route* r = findRoute(c.path);
    ASSERT_NE(r, nullptr) << c.path;
    EXPECT_EQ(r->screen, c.screen);
    EXPECT_EQ(r->kind, c.kind) << c.path;
    EXPECT_EQ(r->order, c.order) << c.path;
  }
}

TEST(RouteTable, SharedScreensGetTheirGameOrPosition) {
  const Route* p3 = findRoute("/tools_AnalysisP3");
  const Route* fc3d = findRoute("/tools_analysis_3d");
  ASSERT_TRUE(p3 && fc3d);
  EXPECT_EQ(p3->screen, fc3d->screen);
  EXPECT_EQ(p3->game, ID::IdP3);
  EXPECT_EQ(fc3d->game, ID::Id3d);
  EXPECT_EQ(findRoute("/Media_3d")->screen, findRoute("/Media_p3")->screen);
  EXPECT_EQ(findRoute("/Media_3d")->game, ID::Id3d);
  EXPECT_EQ(findRoute("/tools_bonus")->position, -1);
  EXPECT_EQ(findRoute("/tools_dlt_bonus")->position, 1);
  EXPECT_EQ(findRoute("/tools_qlc_bonus")->position, 2);
}

TEST(RouteTable, PathsMatchExactlyAndArgumentsAreChecked) {
  EXPECT_EQ(findRoute("/Tools_bonus"), nullptr);
  EXPECT_EQ(findRoute("/tools_bonus/"), nullptr);
  EXPECT_EQ(findRoute(""), nullptr);
  EXPECT_NE(findRoute("/tools_bonus"), nullptr);

  const Route& rules = *findRoute("/Rules");
  EXPECT_TRUE(acceptsArgument(rules, std::nullopt));
  EXPECT_TRUE(acceptsArgument(rules, json::value(nullptr)));
  EXPECT_TRUE(acceptsArgument(rules, json::value("IdSsq")));
  EXPECT_FALSE(acceptsArgument(rules, json::value("双色球")));

  const Route& his = *findRoute("/lot_code_his");
  EXPECT_FALSE(acceptsArgument(his, std::nullopt));
  EXPECT_TRUE(acceptsArgument(his, json::value(2)));
  EXPECT_FALSE(acceptsArgument(his, json::value(29)));
  EXPECT_FALSE(acceptsArgument(*findRoute("/text_viewrer"), json::value(3)));
  EXPECT_TRUE(acceptsArgument(*findRoute("/text_viewrer"), json::value("")));
  const Route& split = *findRoute("/tools_split_fs");
  EXPECT_TRUE(acceptsArgument(split, utils::parseJson(R"({"id":"IdDlt","code":null})")));
  EXPECT_FALSE(acceptsArgument(split, utils::parseJson(R"({"code":"01 02"})")));
  EXPECT_FALSE(acceptsArgument(*findRoute("/charts"), json::value("IdSsq")));
  EXPECT_EQ(gameArgument(json::value("IdKl8")), ID::IdKl8);
}

}  // namespace
}  // namespace tw::ui::screens
