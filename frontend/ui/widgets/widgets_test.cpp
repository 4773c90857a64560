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

// How many pixels of the window have this colour (alpha ignored, within 2).
int countPixels(Gtk::Window& window, painters::Argb argb) {
  auto gdk = window.get_window();
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk->gobj(), 0, 0, gdk->get_width(), gdk->get_height());
  int n = 0;
  int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
      const guchar* p = px + y * stride + x * channels;
      if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) ++n;
    }
  }
  g_object_unref(pb);
  return n;
}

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
  EXPECT_GT(countPixels(w.window(), painters::Theme::current().colors.primary), 20);
  EXPECT_GT(countPixels(w.window(), 0xFFD32F2F), 20);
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
