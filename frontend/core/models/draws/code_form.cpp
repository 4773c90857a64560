/*
 * Turns a draw's code text into numbers and answers the display questions that depend on the game,
 * the pattern or the width. Text goes through splitPlus into zones and splitSpaces into numbers;
 * patternGroup then reads the parsed Code, and its result is an index into the three-digit labels
 * of colorGroupLabels. The keno functions work on level names of the form "x<play>z<hits>".
 * Nothing here keeps state between calls apart from constant label lists.
 */
#include "frontend/core/models/draws/code_form.h"

#include <algorithm>

namespace tw::ui::draws {

using utils::ID;

namespace {

// Empty pieces are kept: "01  02" gives "01", "" and "02", and an empty text gives one empty
// string.
std::vector<std::string> splitSpaces(std::string_view s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t sp = s.find(' ', at);
    out.emplace_back(s.substr(at, sp == std::string_view::npos ? std::string_view::npos : sp - at));
    if (sp == std::string_view::npos) return out;
    at = sp + 1;
  }
}

// The result has at least one part, so callers may read parts[0] unchecked. The parts are views
// into s and must not outlive its text.
std::vector<std::string_view> splitPlus(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t p = s.find('+', at);
    parts.push_back(s.substr(at, p == std::string_view::npos ? std::string_view::npos : p - at));
    if (p == std::string_view::npos) return parts;
    at = p + 1;
  }
}

}  // namespace

Code Code::fromString(std::string_view text) {
  Code c;
  // The search starts at index 1, so a leading separator does not make a zone text: "+12" becomes
  // "+", "1", "2".
  const bool zones = text.size() > 1 && text.find_first_of("+ ", 1) != std::string_view::npos;
  if (!zones) {
    // One number per character; a code text is ASCII, but a stray UTF-8
    // character stays whole.
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      const auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0xF0) n = 4;
      else if (b >= 0xE0) n = 3;
      else if (b >= 0xC0) n = 2;
      c.first.emplace_back(text.substr(i, n));
      i += n;
    }
    return c;
  }
  const auto parts = splitPlus(text);
  if (parts.size() > 2) return c;
  c.first = splitSpaces(parts[0]);
  if (parts.size() == 2) c.second = splitSpaces(parts[1]);
  return c;
}

bool Code::isZ3() const {
  if (first.size() < 3) return false;
  const auto &a = first[0], &b = first[1], &d = first[2];
  return (a == b && a != d) || (a == d && a != b) || (b == d && b != a);
}

bool Code::isAAA() const { return first.size() >= 3 && first[0] == first[1] && first[1] == first[2]; }

DisplayForm displayForm(ID game) {
  switch (game) {
    case ID::Id3d: return DisplayForm::ThreeD;
    case ID::IdP3: return DisplayForm::P3;
    case ID::IdZc:
    case ID::IdJqc:
    case ID::IdBqc:
    case ID::IdRx9:
    case ID::IdZc14: return DisplayForm::ResultBoxes;
    default: return DisplayForm::Balls;
  }
}

int patternGroup(const Code& c) {
  if (c.first.size() < 3 || c.isZ3()) return 0;
  // Groups 0, 1 and 2 follow the order of the d3 labels below; changing one means changing the
  // other.
  return c.isAAA() ? 2 : 1;
}

ThreeDText splitThreeD(std::string_view text) {
  const auto parts = splitPlus(text);
  ThreeDText t;
  // Only the part before the first "+" is parsed, so "123+456+789" still yields the code 1, 2, 3,
  // but no test numbers.
  t.code = Code::fromString(parts[0]);
  if (parts.size() == 2) t.test = std::string(parts[1]);
  return t;
}

ID resultBoxColorGame(ID game) { return game == ID::IdZc14 || game == ID::IdRx9 ? ID::IdZc : game; }

KenoLayout kenoLayout(double width, double screenWidth) {
  if (width > 800) return {false, 31};
  // At width 400 a ball is (400 - 55) / 10 = 34.5; at 700 the 64.5 is cut to 36.
  const double size = width > 0 ? (width - 55) / 10 : screenWidth / 10;
  return {true, std::min(size, 36.0)};
}

const std::vector<std::string>& colorGroupLabels(ID game) {
  static const std::vector<std::string> d3{"组三", "组六", "三同"}, ssq{"红球", "蓝球"}, zones{"前区", "后区"},
      qlc{"奖号", "特别号码"}, one{"奖号"}, none;
  switch (game) {
    case ID::Id3d:
    case ID::IdP3: return d3;
    case ID::IdSsq: return ssq;
    case ID::IdDlt:
    case ID::IdQxc: return zones;
    case ID::IdQlc: return qlc;
    case ID::IdP5:
    case ID::IdKl8:
    case ID::Id15x5:
    case ID::IdZc:
    case ID::IdBqc:
    case ID::IdJqc: return one;
    default: return none;
  }
}

std::vector<ID> colorCardGames(const std::vector<ID>& followed) {
  auto has = [&](ID g) { return std::find(followed.begin(), followed.end(), g) != followed.end(); };
  std::vector<ID> cards;
  for (ID g : {ID::Id3d, ID::IdP3, ID::IdSsq, ID::IdDlt, ID::IdQxc, ID::IdQlc, ID::IdP5, ID::IdKl8, ID::Id15x5,
               ID::IdZc, ID::IdBqc, ID::IdJqc}) {
    const bool shown = g == ID::IdZc ? has(ID::IdZc) || has(ID::IdZc14) || has(ID::IdRx9) : has(g);
    if (shown) cards.push_back(g);
  }
  return cards;
}

std::vector<LevelElement> kenoLevels(const std::vector<LevelElement>& all, int play) {
  std::string prefix(1, 'x');
  prefix += std::to_string(play);
  // The closing "z" keeps play 1 from matching play 10: "x1z" does not begin "x10z5".
  prefix += 'z';
  std::vector<LevelElement> out;
  for (const auto& l : all) {
    if (l.n.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

std::string kenoLevelName(const std::string& name, int play) {
  std::string s = name;
  std::string x(1, 'x');
  x += std::to_string(play);
  // The play must be the level's own: "x10z5" loses "x10", then "z5" becomes "中5".
  if (auto p = s.find(x); p != std::string::npos) s.erase(p, x.size());
  if (auto p = s.find('z'); p != std::string::npos) s.replace(p, 1, "中");
  return s;
}

}  // namespace tw::ui::draws
