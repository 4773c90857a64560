// Component checks of the shared widgets: each shown in a window on a private
// Xvfb, driven through the X server, with screenshots kept as artefacts.
#include <gtest/gtest.h>

#include <set>

#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/base_widget.h"
#include "frontend/ui/widgets/device_frame.h"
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


TEST(DeviceFrame, PagesSitInTheChosenFrameAndStillTakeClicks) {
  ComponentWindow w(1024, 900);
  DeviceFrame frame;
  Gtk::Button page("页面");
  page.set_name("tw-page-button");
  int clicks = 0;
  page.signal_clicked().connect([&] { ++clicks; });
  frame.setContent(page);
  w.show(frame);
  struct Case {
    int setting;
    bool framed, landscape;
  } cases[] = {{0, false, true}, {1, true, false}, {2, true, false}, {3, true, true}, {4, true, true}, {7, false, true}};
  for (const auto& c : cases) {
    frame.setDevice(c.setting);
    w.settle();
    Gdk::Rectangle r = frame.screenRect();
    EXPECT_EQ(page.get_allocated_width(), r.get_width()) << c.setting;
    if (c.framed) {
      EXPECT_LT(r.get_width(), 1024) << c.setting;
      EXPECT_EQ(r.get_width() > r.get_height(), c.landscape) << c.setting;
    } else {
      EXPECT_EQ(r.get_width(), 1024);
      EXPECT_EQ(r.get_height(), 900);
    }
    ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "frame" + std::to_string(c.setting) + ".png"));
    int before = clicks;
    auto [x, y] = w.centreOf(page);
    w.input().click(x, y);
    EXPECT_TRUE(testing::PumpUntil([&] { return clicks == before + 1; })) << c.setting;
  }
  // The phone keeps its screen's proportions (412 by 883 at full size).
  frame.setDevice(1);
  w.settle();
  Gdk::Rectangle phone = frame.screenRect();
  EXPECT_NEAR(static_cast<double>(phone.get_height()) / phone.get_width(), 1657.93 / 779.03, 0.02);
}

struct Counter : models::BaseModel {
  int value = 0;
};

TEST(BaseWidget, RebuildsOnceAfterNotificationsAndDisposesOnlyItsOwnModel) {
  ComponentWindow w(300, 200);
  int builds = 0, ready = 0;
  auto given = std::make_shared<Counter>();
  {
    models::BindingConfig<Counter> config;
    config.model = given;
    config.onModelReady = [&](Counter&) { ++ready; };
    BaseWidget<Counter> view(
        [&](Counter& m) -> Gtk::Widget* {
          ++builds;
          return new Gtk::Label(std::to_string(m.value));
        },
        config);
    w.show(view);
    int after = builds;
    given->value = 3;
    given->notifyListeners();
    given->notifyListeners();
    testing::Pump(50ms);
    EXPECT_EQ(builds, after + 1);
    view.reconfigure(config);  // the same given model: no second ready call
    EXPECT_EQ(ready, 1);
    w.window().remove();
  }
  EXPECT_TRUE(given->alive());

  std::shared_ptr<Counter> made;
  {
    models::BindingConfig<Counter> config;
    config.modelBuilder = [&] { return made = std::make_shared<Counter>(); };
    config.autoDispose = true;
    BaseWidget<Counter> view([](Counter& m) -> Gtk::Widget* { return indicator(m, nullptr); }, config);
    w.show(view);
    EXPECT_NE(w.find("tw-loading"), nullptr);
    made->setError("出错了");
    testing::Pump(50ms);
    EXPECT_EQ(w.find("tw-loading"), nullptr);
    EXPECT_NE(w.find("tw-error-card"), nullptr);
    ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "error-card.png"));
    // A tap with no page to close does nothing.
    auto [x, y] = w.centreOf(*w.find("tw-indicator"));
    w.input().click(x, y);
    testing::Pump(50ms);
    w.window().remove();
  }
  EXPECT_FALSE(made->alive());
}


TEST(ComponentCheck, ChineseTextArrivesThroughTheClipboardAndThePasteKey) {
  ComponentWindow w(300, 120);
  Gtk::Entry entry;
  w.show(entry);
  auto [x, y] = w.centreOf(entry);
  w.input().click(x, y);
  testing::Pump(50ms);
  w.input().pasteText("双色球 01 02");
  EXPECT_TRUE(testing::PumpUntil([&] { return entry.get_text() == "双色球 01 02"; })) << entry.get_text();
}

}  // namespace
}  // namespace tw::ui::widgets
