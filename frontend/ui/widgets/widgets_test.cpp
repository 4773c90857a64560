// Component checks of the shared widgets: each shown in a window on a private
// Xvfb, driven through the X server, with screenshots kept as artefacts.
#include <gtest/gtest.h>

#include <set>

#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/loading.h"
#include "tests/support/component.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using testing::ComponentWindow;

TEST(Loading, LightsEachOfItsDotsOnceEveryCycle) {
  std::set<int> lit;
  for (gint64 ms = 0; ms < Loading::kCycleMs; ms += 50) lit.insert(Loading::litDot(ms * 1000));
  EXPECT_EQ(lit.size(), static_cast<size_t>(Loading::kDots));
  EXPECT_EQ(Loading::litDot(0), Loading::litDot(Loading::kCycleMs * 1000));
  EXPECT_EQ(Loading::litDot((Loading::kCycleMs - 1) * 1000), Loading::kDots - 1);
}

TEST(Loading, DrawsItsRingInThePrimaryColourOrTheGivenOne) {
  ComponentWindow w(200, 120);
  Gtk::Box box;
  Loading themed(60);
  Loading red(60, 0xFFD32F2F);
  box.pack_start(themed, Gtk::PACK_EXPAND_WIDGET);
  box.pack_start(red, Gtk::PACK_EXPAND_WIDGET);
  w.show(box);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "loading.png"));
  EXPECT_GT(testing::countPixels(w.window(), painters::Theme::current().colors.primary), 20);
  EXPECT_GT(testing::countPixels(w.window(), 0xFFD32F2F), 20);
}

TEST(ComponentCheck, ClicksAndKeysReachTheWindowThroughTheXServer) {
  ComponentWindow w(300, 200);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button button("按钮");
  Gtk::Entry entry;
  box.pack_start(button);
  box.pack_start(entry);
  int clicks = 0;
  button.signal_clicked().connect([&] { ++clicks; });
  w.show(box);
  auto [bx, by] = w.centreOf(button);
  w.input().click(bx, by);
  EXPECT_TRUE(testing::PumpUntil([&] { return clicks == 1; }));
  auto [ex, ey] = w.centreOf(entry);
  w.input().click(ex, ey);
  testing::PumpUntil([&] { return entry.has_focus(); });
  w.input().key("a");
  w.input().key("b", {"Shift_L"});
  EXPECT_TRUE(testing::PumpUntil([&] { return entry.get_text() == "aB"; })) << entry.get_text();
}

}  // namespace
}  // namespace tw::ui::widgets
