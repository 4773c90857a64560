// How a draw's code text is shown: the parsed zones, the display form per
// game, the colour group of a three-digit draw and the sizes the draw views
// choose by their width. Headless, so the rules are tested without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/models/draws/records.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::draws {

// A parsed draw code: main numbers and back or special numbers.
struct Code {
  std::vector<std::string> first;
  std::vector<std::string> second;

  // "01 02+03" is the zone form ("+" or a space after the first character);
  // anything else is one number per character. Three or more "+" parts: no
  // numbers at all.
  static Code fromString(std::string_view text);
  // Of the first three numbers exactly two are equal ("组三").
  bool isZ3() const;
  // The first three numbers are equal ("三同").
  bool isAAA() const;
};

enum class DisplayForm {
  Balls,       // two-zone or digit balls in the game's groups 0 and 1
  ThreeD,      // 3D: pattern colour and the test numbers
  P3,          // P3: pattern colour
  ResultBoxes  // football pools: one box per result
};
DisplayForm displayForm(utils::ID game);

// The colour group of a three-digit draw: 0 "组三", 2 "三同", else 1 "组六".
// A code of fewer than three numbers is group 0.
int patternGroup(const Code& c);

// The 3D text "334+567": the code and its test numbers (none unless there
// are exactly two parts).
struct ThreeDText {
  Code code;
  std::optional<std::string> test;
};
ThreeDText splitThreeD(std::string_view text);

// The game whose group 0 colours the result boxes (the 14-match and any-9
// plays share the pool's colour).
utils::ID resultBoxColorGame(utils::ID game);

// The keno ball layout at an available width (0 or below: unbounded, use the
// screen width): one wrapping row of 31-wide balls above 800, else two rows
// of ten.
struct KenoLayout {
  bool twoRows = false;
  double ball = 31;
};
KenoLayout kenoLayout(double width, double screenWidth);

// The draw panel: the wide layout from 600, the chevron above 240.
inline bool panelWide(double width) { return width >= 600; }
inline bool panelChevron(double width, bool arrow) { return arrow && width > 240; }

// The labels of a game's colour groups in the colour drawer ("红球", "蓝球").
const std::vector<std::string>& colorGroupLabels(utils::ID game);
// The colour drawer's cards for the followed games, in the drawer's order;
// the 14-match card stands for the 14-match and any-9 pools alike.
std::vector<utils::ID> colorCardGames(const std::vector<utils::ID>& followed);

// The keno plays: levels of play n ("x<n>z…") in input order, and the name
// shown for one ("x10z5" → "中5").
std::vector<LevelElement> kenoLevels(const std::vector<LevelElement>& all, int play);
std::string kenoLevelName(const std::string& name, int play);

}  // namespace tw::ui::draws
