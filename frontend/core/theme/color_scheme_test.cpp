/*
 * Compares generated schemes role by role with a reference file and checks that solved colours
 * read back with the tone and hue asked for.
 */
#include "frontend/core/theme/color_scheme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tw::ui::theme {
namespace {

struct FixtureLine {
  Argb seed;
  bool dark;
  std::map<std::string, Argb> roles;
};

// Each line holds a hex seed, a brightness word and role=hex pairs. A file that cannot be opened
// gives an empty list, which the size check in the test catches; a blank line makes stoul throw.
std::vector<FixtureLine> readFixture() {
  std::ifstream in(TW_FIXTURES_DIR "/scheme/tonal_spot.txt");
  std::vector<FixtureLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string seed, brightness, role;
    words >> seed >> brightness;
    FixtureLine f{static_cast<Argb>(std::stoul(seed, nullptr, 16)), brightness == "dark", {}};
    while (words >> role) {
      auto eq = role.find('=');
      f.roles[role.substr(0, eq)] = static_cast<Argb>(std::stoul(role.substr(eq + 1), nullptr, 16));
    }
    lines.push_back(std::move(f));
  }
  return lines;
}

TEST(ColorScheme, EveryRoleOfThreeSeedsEqualsTheReferenceInLightAndDark) {
  auto fixture = readFixture();
  ASSERT_EQ(fixture.size(), 6u);
  for (const auto& f : fixture) {
    ColorScheme s = ColorScheme::fromSeed(f.seed, f.dark);
    int roles = 0;
    s.forEachRole([&](const char* name, Argb value) {
      ++roles;
      auto it = f.roles.find(name);
      // ASSERT_NE returns from the lambda only, so the remaining roles are still checked.
      ASSERT_NE(it, f.roles.end()) << name;
      EXPECT_EQ(value, it->second) << std::hex << f.seed << (f.dark ? " dark " : " light ") << name;
    });
    // Equal counts show that the reference has no role that forEachRole leaves out.
    EXPECT_EQ(roles, static_cast<int>(f.roles.size()));
  }
}

TEST(ColorScheme, HctReadsBackTheToneAndHueItWasSolvedFor) {
  Hct seed = Hct::fromArgb(0xFFFF5722);
  for (double tone : {10.0, 40.0, 90.0}) {
    Argb c = Hct::solve(seed.hue, 16, tone);
    Hct back = Hct::fromArgb(c);
    EXPECT_NEAR(back.tone, tone, 0.5);
    EXPECT_NEAR(back.hue, seed.hue, 2.0);
  }
  // Covers the grey shortcut at both ends of the tone scale.
  EXPECT_EQ(Hct::solve(120, 0, 100), 0xFFFFFFFFu);
  EXPECT_EQ(Hct::solve(120, 50, 0), 0xFF000000u);
}

}  // namespace
}  // namespace tw::ui::theme
