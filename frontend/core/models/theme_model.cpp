/*
 * Keeps the current look in memory and mirrors it in the stored box. init opens the box, settles
 * the game and then lets loadNow read the values, an order that matters because the mode and
 * colour keys are built from the game. The change methods set the field first, then write it to
 * the box and notify the listeners. The colour schemes are not stored: theme, darkTheme and
 * current work them out from the mode, the primary colour and the system schemes at each call.
 */
#include "frontend/core/models/theme_model.h"

#include <algorithm>
#include <stdexcept>

#include "frontend/core/services/logger.h"
#include "frontend/core/services/settings_key.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::models {

using utils::ID;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of non-ASCII text can be where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

[[noreturn]] void wrongType(const std::string& key) {
  throw std::runtime_error("box \"theme\": the value of \"" + key + "\" has the wrong type");
}

}  // namespace

std::string_view themeModeName(ThemeMode m) {
  switch (m) {
    case ThemeMode::system: return "system";
    case ThemeMode::light: return "light";
    case ThemeMode::dark: return "dark";
  }
  // Reached only by a value outside the enumerators, for example one made by a cast.
  return "light";
}

const std::vector<FontChoice>& fontChoices() {
  // The position of an entry must equal its id, because fontFamilyOf uses the id as an index. A
  // new typeface goes at the end, and the upper bound there has to grow with it.
  static const std::vector<FontChoice> choices = {
      {0, "默认", ""},
      {1, "Noto Sans (思源黑体)", "Noto Sans SC"},
      {2, "Noto Serif (思源宋体)", "Noto Serif SC"},
      {3, "Ma Shan Zheng (马善政毛笔体)", "Ma Shan Zheng"},
      {4, "ZCOOL QingKe HuangYou (站酷庆科黄油体)", "ZCOOL QingKe HuangYou"},
      {5, "ZCOOL XiaoWei (站酷小薇体)", "ZCOOL XiaoWei"},
      {6, "ZCOOL KuaiLe (站酷快乐体)", "ZCOOL KuaiLe"},
      {7, "Zhi Mang Xing (知忙行)", "Zhi Mang Xing"},
      {8, "WDXL Lubrifont (维达润滑体)", "WDXL Lubrifont SC"},
      {9, "Long Cang (龙藏)", "Long Cang"},
      {10, "Liu Jian Mao Cao (刘健毛草)", "Liu Jian Mao Cao"},
  };
  return choices;
}

std::string fontFamilyOf(std::int64_t fontId) {
  // Id 0 is left out on purpose: its entry has an empty family, so it takes the default face
  // below, as do negative ids and 11 or more.
  if (fontId >= 1 && fontId <= 10) return fontChoices()[static_cast<size_t>(fontId)].family;
  return "Noto Sans CJK SC";
}

ThemeModel::ThemeModel(services::RpcCaller* caller, async::Scheduler& scheduler)
    : box_("theme", services::Storage("user", caller), scheduler) {}

async::Task<void> ThemeModel::init() {
  co_await box_.init();
  json::value discover = box_.get("0.discover");
  if (discover.is_string()) {
    std::string wanted = lower(discover.as_string());
    // A text that names no game keeps the default game.
    for (ID id : utils::allIDs()) {
      if (lower(utils::memberName(id)) == wanted) game_ = id;
    }
  } else if (!discover.is_null()) {
    // Raised before loadNow runs, so a first init leaves the defaults in place and notifies
    // nobody.
    wrongType("0.discover");
  }
  loadNow();
}

// Reads mode, colour, overlay and font in that order and notifies at the end. A value of the wrong
// type stops it midway: the fields read before it are already replaced, the later ones keep their
// old values, and the notification is skipped.
void ThemeModel::loadNow() {
  json::value mode = box_.get(services::SettingsKey::themeMode(game_));
  // A mode that is absent, not a text or an unknown word becomes light, without raising as the
  // other values do.
  std::string m = mode.is_string() ? lower(mode.as_string()) : "light";
  mode_ = m == "system" ? ThemeMode::system : m == "dark" ? ThemeMode::dark : ThemeMode::light;

  std::string colorKey = services::SettingsKey::primaryColor(game_);
  json::value color = box_.get(colorKey);
  // A game without a colour of its own keeps the one shown before it.
  if (utils::isInteger(color)) primary_ = static_cast<theme::Argb>(color.to_number<std::int64_t>());
  else if (!color.is_null()) wrongType(colorKey);

  json::value overlay = box_.get("showPerformanceOverlay");
  if (overlay.is_bool()) overlay_ = overlay.as_bool();
  else if (overlay.is_null()) overlay_ = false;
  else wrongType("showPerformanceOverlay");

  json::value font = box_.get("fontId");
  if (utils::isInteger(font)) fontId_ = font.to_number<std::int64_t>();
  else if (font.is_null()) fontId_ = 0;
  else wrongType("fontId");
  notifyListeners();
}

// The new game is set and written before loadNow, which builds its keys from it. The choice
// therefore stands even when the values of that game cannot be read.
void ThemeModel::ChangeChartID(std::optional<ID> game) {
  game_ = game.value_or(ID::IdP3);
  box_.put("0.discover", json::value(std::string(utils::memberName(game_))));
  try {
    loadNow();
  } catch (const std::exception& e) {
    // loadNow raised before it reached its own notification, so the listeners are told here that
    // the game has changed.
    services::logError(std::string("Theme load failed: ") + e.what());
    notifyListeners();
  }
}

void ThemeModel::changeThemeMode(const std::vector<ThemeMode>& modes) {
  if (modes.empty()) return;
  mode_ = modes.front();
  box_.put(services::SettingsKey::themeMode(game_), json::value(std::string(themeModeName(mode_))));
  notifyListeners();
}

void ThemeModel::changePrimaryColor(theme::Argb color) {
  primary_ = color;
  // Written as a 64-bit integer, the same type that loadNow converts from.
  box_.put(services::SettingsKey::primaryColor(game_), json::value(static_cast<std::int64_t>(color)));
  notifyListeners();
}

void ThemeModel::changeFontId(std::optional<std::int64_t> id) {
  fontId_ = id.value_or(0);
  box_.put("fontId", json::value(fontId_));
  notifyListeners();
}

// Both schemes are set or cleared together, which is why hasSystemSchemes needs to look at the
// light one only.
void ThemeModel::setSystemAccent(std::optional<theme::Argb> accent) {
  if (accent) {
    systemLight_ = theme::ColorScheme::fromSeed(*accent, false);
    systemDark_ = theme::ColorScheme::fromSeed(*accent, true);
  } else {
    systemLight_.reset();
    systemDark_.reset();
  }
}

theme::ColorScheme ThemeModel::theme() const {
  // In system mode the primary colour is ignored. Without an accent the scheme comes from the
  // fixed deep orange, not from the colour chosen for the game.
  if (mode_ == ThemeMode::system) return systemLight_ ? *systemLight_ : theme::ColorScheme::fromSeed(kDeepOrange, false);
  return theme::ColorScheme::fromSeed(primary_, false);
}

theme::ColorScheme ThemeModel::darkTheme() const {
  if (mode_ == ThemeMode::system) return systemDark_ ? *systemDark_ : theme::ColorScheme::fromSeed(kDeepOrange, true);
  return theme::ColorScheme::fromSeed(primary_, true);
}

theme::ColorScheme ThemeModel::current(bool systemPrefersDark) const {
  // The desktop's preference counts in system mode only: in light mode the result is light even
  // when systemPrefersDark is true.
  bool dark = mode_ == ThemeMode::dark || (mode_ == ThemeMode::system && systemPrefersDark);
  return dark ? darkTheme() : theme();
}

json::object ThemeModel::probeState() const {
  return json::object{{"game", std::string(utils::memberName(game_))},
                      {"mode", std::string(themeModeName(mode_))},
                      {"primaryColor", static_cast<std::int64_t>(primary_)},
                      {"fontId", fontId_}};
}

}  // namespace tw::ui::models
