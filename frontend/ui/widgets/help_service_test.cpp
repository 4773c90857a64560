// Component checks of the service's help page against the real service, which
// takes its help texts from the stand-in remote server through its update.
#include <gtest/gtest.h>

#include "frontend/core/testing/testing.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/help_views.h"
#include "frontend/ui/widgets/overlay_host.h"
#include "tests/support/component.h"
#include "tests/support/fake_remote.h"
#include "tests/support/ui_service.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using tw::testing::PumpUntil;
namespace json = boost::json;

// The service's "func.help" answer for the key, or its error's message.
std::string help(tw::testing::UiService& s, const std::string& key) {
  try {
    auto v = s.call("func.help", json::object{{"k", key}, {"id", 20}});
    return v.is_string() ? std::string(v.as_string()) : "not a text";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(ServiceHelpPage, ShowsThePlaceholderUntilThePublishedTextArrivesAndCopiesIt) {
  const std::string text = "# 奖金优化\n\n按 **比例** 分配每注奖金。\n\n- 保本优化\n- 平均优化";
  tw::testing::FakeRemote remote;
  remote.AddEntries(0, {{"doc.jjyh", text}});
  tw::testing::UiService s;
  ASSERT_TRUE(tw::testing::PointServiceAt(s.files(), remote.BaseUrl()));
  s.start();
  // The text reaches the service with its first update.
  for (int k = 0; k < 200 && help(s, "jjyh") != text; ++k) tw::testing::Pump(100ms);
  ASSERT_EQ(help(s, "jjyh"), text);
  EXPECT_NE(help(s, "unknown").find("暂无说明"), std::string::npos);

  tw::testing::ComponentWindow w{640, 480};
  painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
  OverlayHost host;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  MarkdownHelpPage page(*s.rpc, "什么是“奖金优化”？", "", utils::ID::IdJcZq, "jjyh", {});
  MarkdownHelpPage unknown(*s.rpc, "帮助", "初始说明", utils::ID::IdJcZq, "unknown", {});
  // Until the answer has come (the main loop has not run since the call went out).
  EXPECT_TRUE(page.showTitle());
  EXPECT_EQ(page.text().shownText(), "🔔 暂无说明");
  CopyButton copy([&page]() -> async::Task<std::string> { co_return page.text().source().text(); });
  copy.set_halign(Gtk::ALIGN_START);
  column.pack_start(page, Gtk::PACK_EXPAND_WIDGET);
  column.pack_start(unknown, Gtk::PACK_EXPAND_WIDGET);
  column.pack_start(copy, Gtk::PACK_SHRINK);
  host.setContent(column);
  w.show(host);

  ASSERT_TRUE(PumpUntil([&] { return !page.showTitle(); }, 10s));
  EXPECT_EQ(page.text().source().text(), text);
  EXPECT_NE(page.text().shownText().find("分配每注奖金。"), std::string::npos) << page.text().shownText();
  // No text under that key: the initial text and the title bar stay.
  tw::testing::Pump(200ms);
  EXPECT_TRUE(unknown.showTitle());
  EXPECT_EQ(unknown.text().shownText(), "初始说明");
  w.settle();
  EXPECT_TRUE(w.screenshot(tw::testing::CurrentTestName(), "answered.png"));

  auto clipboard = Gtk::Clipboard::get();
  clipboard->set_text("旧的");
  w.click(copy);
  EXPECT_TRUE(PumpUntil([&] { return copy.state().phase() == CopyState::Phase::copied; }));
  EXPECT_EQ(clipboard->wait_for_text(), text);
}

}  // namespace
}  // namespace tw::ui::widgets
