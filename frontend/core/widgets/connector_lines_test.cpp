/*
 * Checks the line geometry on bare boxes, then the registry that applies it to cells. The boxes
 * lie on a grid of 20 by 20 cells, so the expected ends can be worked out by hand. A Cell answers
 * its own box, and the tests change boxes and links between calls to lines(), which has to see the
 * new state each time. The registry keeps plain pointers, so an entry must stay alive while lines
 * are asked for.
 */
#include "frontend/core/widgets/connector_lines.h"

#include <gtest/gtest.h>

#include <memory>

namespace tw::ui::widgets {
namespace {

// A cell of a grid of 20 by 20 cells: the header rows and columns are the
// first two, so lines start in row 3 and column 3 (2.4 and 2.1 cells).
Rect cell(int col, int row) { return {col * 20.0, row * 20.0, 20, 20}; }

// The diagonal joins centres (70, 70) and (90, 90) and gives up 7 on each axis at both ends, about
// 9.9 along the line. Straight lines give up exactly 10, half a cell.
TEST(ConnectorLines, CentreToCentreShortenedByHalfACell) {
  struct Case {
    const char* why;
    Rect from, to;
    bool drawn;
    Point a, b;
  } cases[] = {
      {"diagonal", cell(3, 3), cell(4, 4), true, {77, 77}, {83, 83}},
      {"straight down uses the heights", cell(3, 3), cell(3, 5), true, {70, 80}, {70, 100}},
      {"sideways uses the widths", cell(3, 3), cell(6, 3), true, {80, 70}, {120, 70}},
      {"third row to first row", cell(3, 2), cell(3, 0), false, {}, {}},
      {"inside the first 2.1 widths", cell(0, 3), cell(1, 4), false, {}, {}},
      {"one end in the leading columns", cell(1, 5), cell(4, 6), false, {}, {}},
      {"the same centre", cell(4, 4), cell(4, 4), false, {}, {}},
      {"centres 0.4 apart", cell(4, 4), {80.4, 80, 20, 20}, false, {}, {}},
  };
  for (const auto& c : cases) {
    auto line = connectorLine(c.from, c.to);
    ASSERT_EQ(line.has_value(), c.drawn) << c.why;
    if (!line) continue;
    EXPECT_EQ(line->first, c.a) << c.why;
    EXPECT_EQ(line->second, c.b) << c.why;
  }
  // A NaN compares false with every limit, so a "too small" test alone would let this box through.
  EXPECT_FALSE(connectorLine({NAN, 0, 20, 20}, cell(4, 4)));
}

// One target goes into the single field and several into the list, so both forms get used. The
// bounds function captures this, so a Cell must stay where it was built: a copy would answer with
// the first one's box.
struct Cell {
  ArrowEntry entry;
  std::optional<Rect> box;
  Cell(std::string id, std::optional<Rect> at, std::vector<std::string> targets = {}) : box(at) {
    entry.link.id = std::move(id);
    if (targets.size() == 1) entry.link.target = targets[0];
    if (targets.size() > 1) entry.link.targets = targets;
    entry.link.color = 0xFFF44336;
    entry.bounds = [this] { return box; };
  }
};

TEST(ConnectorLines, TheRegistryKeepsTheLastOfAnIdentifier) {
  ArrowRegistry registry;
  int notified = 0;
  registry.addListener([&] { ++notified; });
  Cell first("a", cell(3, 3)), second("a", cell(4, 4));
  registry.addArrow(&first.entry);
  registry.addArrow(&second.entry);
  EXPECT_EQ(registry.find("a"), &second.entry);
  EXPECT_EQ(registry.size(), 1u);
  registry.removeArrow(&first.entry);
  EXPECT_EQ(registry.find("a"), &second.entry) << "the first leaving keeps the entry";
  // Both additions notified, the replacing one included; removing the entry already replaced did
  // not.
  EXPECT_EQ(notified, 2);
  registry.removeArrow(&second.entry);
  EXPECT_EQ(registry.find("a"), nullptr);
  EXPECT_EQ(notified, 3);
  registry.addArrow(&first.entry);
  registry.setShown(false);
  registry.removeArrow(&first.entry);
  EXPECT_EQ(notified, 4) << "no notification from a container that is gone";
}

TEST(ConnectorLines, LinesToRegisteredShownLaidOutTargetsOnly) {
  ArrowRegistry registry;
  Cell a("a", cell(3, 3), {"b"}), b("b", cell(4, 4), {"c"}), c("c", cell(5, 5), {"missing"});
  Cell fan("fan", cell(3, 8), {"a", "missing", "c"});
  for (auto* x : {&a, &b, &c, &fan}) registry.addArrow(&x->entry);
  auto lines = registry.lines();
  // a to b, b to c, fan to a and fan to c; the two links to "missing" give nothing.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (ConnectorLine{{77, 77}, {83, 83}, 0xFFF44336}));
  EXPECT_EQ(lines[1].from, (Point{97, 97}));

  b.box.reset();  // not laid out
  EXPECT_EQ(registry.lines().size(), 2u);
  b.box = cell(4, 4);
  c.entry.link.show = false;  // lines of and to a hidden cell
  EXPECT_EQ(registry.lines().size(), 2u);
  c.entry.link.show = true;
  fan.entry.link.targets.reset();
  EXPECT_EQ(registry.lines().size(), 2u) << "no target at all";
  // A single target when no list is given.
  fan.entry.link.target = "b";
  EXPECT_EQ(registry.lines().size(), 3u);
  fan.entry.link.targets = std::vector<std::string>{};
  EXPECT_EQ(registry.lines().size(), 2u) << "an empty list wins over the single target";
}

}  // namespace
}  // namespace tw::ui::widgets
