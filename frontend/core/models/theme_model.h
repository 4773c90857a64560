// The look of the app: the game the discover page shows, and per game the
// theme mode (follow the system, light, dark) and the primary colour from
// which the colour schemes are derived; the typeface and a developer overlay.
// Kept in box "theme".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/models/change_notifier.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/theme/color_scheme.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::models {

namespace json = boost::json;

enum class ThemeMode { system, light, dark };
std::string_view themeModeName(ThemeMode m);

// The typefaces of the font choice: label and family per fontId 0 to 10.
struct FontChoice {
  int id;
  const char* label;
  const char* family;  // empty for the default face
};
const std::vector<FontChoice>& fontChoices();
// The family that the whole app is drawn in for a fontId; the default face
// ("Noto Sans CJK SC") for 0 and every value outside 1 to 10.
std::string fontFamilyOf(std::int64_t fontId);

class ThemeModel : public ChangeNotifier {
 public:
  static constexpr theme::Argb kDeepOrange = 0xFFFF5722;

  explicit ThemeModel(services::RpcCaller* caller = nullptr, async::Scheduler& scheduler = async::mainScheduler());

  // Reads "0.discover" and the chosen game's values. Failures and stored
  // values of the wrong type are raised, with the defaults in place.
  async::Task<void> init();

  utils::ID chosenGame() const { return game_; }
  ThemeMode mode() const { return mode_; }
  theme::Argb primaryColor() const { return primary_; }
  std::int64_t fontId() const { return fontId_; }
  bool showPerformanceOverlay() const { return overlay_; }

  // None selects IdP3.
  void ChangeChartID(std::optional<utils::ID> game);
  // The first mode of the set (a segmented choice's selection); an empty set changes nothing.
  void changeThemeMode(const std::vector<ThemeMode>& modes);
  void changePrimaryColor(theme::Argb color);
  void changeFontId(std::optional<std::int64_t> id);

  // The desktop's accent colour, when it offers one: the system schemes are
  // derived from it; none clears them.
  void setSystemAccent(std::optional<theme::Argb> accent);
  bool hasSystemSchemes() const { return systemLight_.has_value(); }

  theme::ColorScheme theme() const;
  theme::ColorScheme darkTheme() const;
  // The scheme shown now: light or dark by the mode (system: prefersDark).
  theme::ColorScheme current(bool systemPrefersDark = false) const;
  std::string fontFamily() const { return fontFamilyOf(fontId_); }

  json::object probeState() const;
  services::Box& box() { return box_; }

 private:
  // The chosen game's values (`_load`).
  void loadNow();

  services::Box box_;
  utils::ID game_ = utils::ID::IdP3;
  ThemeMode mode_ = ThemeMode::light;
  theme::Argb primary_ = kDeepOrange;
  std::int64_t fontId_ = 0;
  bool overlay_ = false;
  std::optional<theme::ColorScheme> systemLight_, systemDark_;
};

}  // namespace tw::ui::models
