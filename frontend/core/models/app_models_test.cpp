// The app-wide settings and theme models over an in-memory box store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/core/models/settings_model.h"
#include "frontend/core/models/theme_model.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/date_format.h"
#include "frontend/core/utils/func.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::await;
using testing::FakeBoxStore;
using testing::FakeCaller;
using utils::ID;

struct Store {
  async::VirtualScheduler clock;
  FakeBoxStore store;
  FakeCaller caller{[this](const std::string& m, const json::value& p) { return store.answer(m, p); }, &clock};
  json::value box(const std::string& name) {
    clock.advance(1s);  // past the debounced write
    auto it = store.values.find("user." + name);
    return it == store.values.end() ? json::value() : it->second;
  }
};

TEST(SettingsModel, NeverStoredGivesTheFifteenGamesAndAllOffLeavesKl8On) {
  Store s;
  SettingsModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  EXPECT_EQ(m.active(), SettingsModel::followedGames());
  EXPECT_EQ(m.active().size(), 15u);
  for (ID g : SettingsModel::followedGames()) m.onChangeChecked(g, false);
  EXPECT_EQ(m.active(), std::vector<ID>{ID::IdKl8});
  auto stored = s.box("001").as_object();
  auto map = utils::parseJson(std::string(stored.at("lot.active").as_string())).as_object();
  EXPECT_EQ(map.at("22"), json::value(true));
  EXPECT_EQ(map.at("2"), json::value(false));

  // A second model over the same store reads it back.
  SettingsModel again(&s.caller, s.clock);
  await(again.init(), &s.clock);
  EXPECT_EQ(again.active(), std::vector<ID>{ID::IdKl8});
}

TEST(SettingsModel, NicknameComesFromTheDeviceIdentifierAndIsStored) {
  Store s;
  s.store.values["user.001"] = json::object{{"app_unique_device_id", "0b9f3f8e-6c1d-4e0b-9f8a-1f2e3d4c5b6a"}};
  SettingsModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  std::string name = m.user();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name, NicknameGenerator::generate("0b9f3f8e-6c1d-4e0b-9f8a-1f2e3d4c5b6a"));
  EXPECT_EQ(s.box("001").as_object().at("user"), json::value(name));
  // hash = hash * 31 + byte, wrapping: "ab" = 97 * 31 + 98.
  EXPECT_EQ(NicknameGenerator::seedOf("ab"), 3105u);
}

TEST(SettingsModel, FileNamesFollowTheSwitches) {
  Store s;
  s.store.values["user.001"] = json::object{{"user", "幸运玩家"}};
  testing::TempDir docs;
  SettingsModel m(&s.caller, s.clock, docs.path());
  await(m.init(), &s.clock);
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 19, t.tm_hour = 8, t.tm_min = 5, t.tm_sec = 9;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&t));
  m.now = [at] { return at; };
  EXPECT_EQ(m.newFilterFileName(ID::IdSsq, 120, ""), "双色球_2026001_幸运玩家_20261219080509_120行.txt");
  m.changeAddTime(false);
  // An empty text still gets the time stamp.
  EXPECT_EQ(m.newFilterFileName(ID::IdSsq, 120, ""), "双色球_2026001_幸运玩家_20261219080509_120行.txt");
  EXPECT_EQ(m.newFilterFileName(ID::IdSsq, 120, "胆拖"), "双色球_2026001_幸运玩家_胆拖_120行.txt");
  m.changeAddLotName(false);
  m.changeAddUserName(false);
  m.changeAddFileCount(false);
  m.changeIssue(ID::IdSsq, "2026140");
  EXPECT_EQ(m.newFilterFileName(ID::IdSsq, 5, "x", ".csv"), "2026140_x.csv");
  EXPECT_EQ(m.newFilterFileName(ID::IdSsq, 5, "x", ".csv", 2026007), "2026007_x.csv");
  EXPECT_EQ(m.newFilterPathName(ID::IdSsq, 5, "x", 0), docs.path() + "/过滤结果/2026-12/2026140_x.txt");
  EXPECT_TRUE(fs::is_directory(docs.path() + "/过滤结果/2026-12"));
  EXPECT_EQ(m.curIssue(ID::IdDlt), "2026001");
}

TEST(SettingsModel, SaveFileWritesGbkKeepsTheOldFileAsideAndRefusesTextGbkCannotHold) {
  Store s;
  testing::TempDir docs;
  SettingsModel m(&s.caller, s.clock, docs.path());
  await(m.init(), &s.clock);
  std::string first = m.saveFile("媒体.txt", "双色球 01 02");
  EXPECT_EQ(testing::readFile(first), "\xcb\xab\xc9\xab\xc7\xf2 01 02");  // GBK of 双色球
  std::string second = m.saveFile("媒体.txt", "第二份");
  EXPECT_EQ(second, first);
  std::string third = m.saveFile("媒体.txt", "第三份");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(first).parent_path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Two kept copies (the same second gets a counter) and the newest file.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.back(), "媒体.txt");
  EXPECT_TRUE(names[0].starts_with("媒体(") && names[0].ends_with(").txt")) << names[0];
  EXPECT_EQ(testing::readFile(third), "\xb5\xda\xc8\xfd\xb7\xdd");
  // An emoji has no GBK form: refused, and nothing on disk changes.
  EXPECT_THROW(m.saveFile("媒体.txt", "好运 \xf0\x9f\x98\x80"), std::runtime_error);
  EXPECT_EQ(testing::readFile(third), "\xb5\xda\xc8\xfd\xb7\xdd");
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(first).parent_path()), fs::directory_iterator()), 3);
}

TEST(SettingsModel, BallColoursShareTypesAndDeviceFrameSurviveARestart) {
  Store s;
  SettingsModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  EXPECT_EQ(m.getBallColor(ID::IdSsq, 0), 0xFFFF2828u);
  EXPECT_EQ(m.getBallColor(ID::IdSsq, 1), 0xFF1E90FFu);
  // Beyond the game's one default colour: the chart palette.
  EXPECT_EQ(m.getBallColor(ID::IdP5, 1), utils::chartColor(1));
  EXPECT_EQ(m.getBallColor(ID::IdZc14, 0), utils::chartColor(0));
  EXPECT_EQ(m.getColor("number_color_hot"), 0xFFFF5722u);
  EXPECT_EQ(m.getColor("number_color_hot", 0xFF000000), 0xFF000000u);
  m.putBallColor(ID::IdP5, 1, 0xFF123456);
  m.updateColor("number_color_hot", 0xFF654321);
  m.changeShareType(ID::IdSsq, "txt");
  m.changeShareType(ID::IdDlt, std::nullopt);
  m.changeDeviceFrame(3);
  s.box("001");

  SettingsModel again(&s.caller, s.clock);
  await(again.init(), &s.clock);
  EXPECT_EQ(again.getBallColor(ID::IdP5, 1), 0xFF123456u);
  EXPECT_EQ(again.getColor("number_color_hot"), 0xFF654321u);
  EXPECT_EQ(again.getShareType(ID::IdSsq), "txt");
  EXPECT_EQ(again.getShareType(ID::IdDlt), "");
  EXPECT_EQ(again.deviceFrame(), 3);
  again.resetBallColor();
  EXPECT_EQ(again.getBallColor(ID::IdP5, 1), utils::chartColor(1));
  EXPECT_EQ(again.getColor("number_color_hot"), 0xFFFF5722u);
  EXPECT_EQ(s.box("001").as_object().at("c_b"), json::object());
}

TEST(SettingsModel, WrongTypesGiveDefaultsForSwitchesAndAFailureOtherwise) {
  Store s;
  s.store.values["user.001"] = json::object{{"filter.file.save.dlg", 1}, {"filter.file.add.count", false}};
  SettingsModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  EXPECT_FALSE(m.showSaveFileDlg());
  EXPECT_FALSE(m.addFileCount());

  s.store.values["user.001"] = json::object{{"df_v1", "three"}, {"filter.file.add.count", false}};
  SettingsModel bad(&s.caller, s.clock);
  EXPECT_THROW(await(bad.init(), &s.clock), std::runtime_error);
  EXPECT_EQ(bad.deviceFrame(), 0);
  EXPECT_TRUE(bad.addFileCount());  // nothing of the bad box is taken
}

TEST(ThemeModel, FirstStartAndPerGameModesWithInheritedColour) {
  Store s;
  ThemeModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  EXPECT_EQ(m.chosenGame(), ID::IdP3);
  EXPECT_EQ(m.mode(), ThemeMode::light);
  EXPECT_EQ(m.primaryColor(), 0xFFFF5722u);
  EXPECT_EQ(m.fontId(), 0);
  EXPECT_FALSE(m.showPerformanceOverlay());

  m.ChangeChartID(ID::IdSsq);
  m.changeThemeMode({ThemeMode::dark});
  m.changePrimaryColor(0xFF1E88E5);
  m.ChangeChartID(ID::IdKl8);  // never configured
  EXPECT_EQ(m.mode(), ThemeMode::light);
  EXPECT_EQ(m.primaryColor(), 0xFF1E88E5u);
  m.ChangeChartID(ID::IdSsq);
  EXPECT_EQ(m.mode(), ThemeMode::dark);
  auto box = s.box("theme").as_object();
  EXPECT_EQ(box.at("0.discover"), json::value("IdSsq"));
  EXPECT_EQ(box.at("ID.IdSsq.theme_mode"), json::value("dark"));
  EXPECT_EQ(box.at("ID.IdSsq.primary_color"), json::value(0xFF1E88E5));
  EXPECT_FALSE(box.contains("ID.IdKl8.theme_mode"));
  EXPECT_EQ(m.darkTheme().primary, theme::ColorScheme::fromSeed(0xFF1E88E5, true).primary);
}

TEST(ThemeModel, ModeSetsNoneAndSystemSchemes) {
  Store s;
  ThemeModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  m.changeThemeMode({ThemeMode::dark, ThemeMode::system});
  EXPECT_EQ(m.mode(), ThemeMode::dark);
  EXPECT_EQ(s.box("theme").as_object().at("ID.IdP3.theme_mode"), json::value("dark"));
  m.ChangeChartID(ID::IdSsq);
  m.ChangeChartID(std::nullopt);
  EXPECT_EQ(m.chosenGame(), ID::IdP3);
  EXPECT_EQ(s.box("theme").as_object().at("0.discover"), json::value("IdP3"));
  m.changeFontId(4);
  EXPECT_EQ(m.fontFamily(), "ZCOOL QingKe HuangYou");
  m.changeFontId(std::nullopt);
  EXPECT_EQ(m.fontFamily(), "Noto Sans CJK SC");

  m.changeThemeMode({ThemeMode::system});
  // No accent colour: deep orange; with one: schemes derived from it.
  EXPECT_EQ(m.theme().primary, theme::ColorScheme::fromSeed(0xFFFF5722, false).primary);
  m.setSystemAccent(0xFF0000FF);
  EXPECT_EQ(m.theme().primary, 0xFF555992u);
  EXPECT_EQ(m.darkTheme().primary, 0xFFBEC2FFu);
}

TEST(ThemeModel, StoredGamesAreReadWithoutCaseAndBadValuesNeverCrash) {
  Store s;
  s.store.values["user.theme"] = json::object{{"0.discover", "idkl8"}, {"ID.IdKl8.theme_mode", "DARK"}};
  ThemeModel m(&s.caller, s.clock);
  await(m.init(), &s.clock);
  EXPECT_EQ(m.chosenGame(), ID::IdKl8);
  EXPECT_EQ(m.mode(), ThemeMode::dark);

  s.store.values["user.theme"] = json::object{{"0.discover", "IdNothing"}, {"ID.IdP3.theme_mode", "sepia"}};
  ThemeModel unknown(&s.caller, s.clock);
  await(unknown.init(), &s.clock);
  EXPECT_EQ(unknown.chosenGame(), ID::IdP3);
  EXPECT_EQ(unknown.mode(), ThemeMode::light);

  for (auto [key, value] : std::vector<std::pair<std::string, json::value>>{
           {"ID.IdP3.primary_color", json::value("red")}, {"showPerformanceOverlay", json::value(1)},
           {"fontId", json::value("4")}}) {
    s.store.values["user.theme"] = json::object{{key, value}};
    ThemeModel bad(&s.caller, s.clock);
    EXPECT_THROW(await(bad.init(), &s.clock), std::runtime_error) << key;
    EXPECT_EQ(bad.primaryColor(), 0xFFFF5722u);
  }
}

}  // namespace
}  // namespace tw::ui::models
