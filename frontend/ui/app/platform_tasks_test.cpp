// The awaitable forms of the Platform operations over the fake platform.
#include "frontend/ui/app/platform_tasks.h"

#include <gtest/gtest.h>

#include "frontend/embedding/platform/fake_platform.h"

namespace tw::ui::platform_tasks {
namespace {

// A platform whose title call fails, for the error path.
struct FailingTitle : platform::FakePlatform {
  void SetWindowTitle(const std::string&, std::function<void(Error)> done) override { done(Error("no window")); }
};

TEST(PlatformTasks, AnswersArriveAsResultsAndFailuresAsErrors) {
  platform::FakePlatform p;
  p.window_info.frame = {10, 20, 1024, 900};
  p.accent_color = 0xFF0000FF;
  auto info = windowInfo(p);
  ASSERT_TRUE(info.done());
  EXPECT_EQ(info.get().frame.width, 1024);
  auto title = setWindowTitle(p, "tallywise on Linux");
  ASSERT_TRUE(title.done());
  title.get();
  EXPECT_EQ(p.titles, std::vector<std::string>{"tallywise on Linux"});
  auto accent = accentColor(p);
  ASSERT_TRUE(accent.done());
  EXPECT_EQ(accent.get(), std::optional<uint32_t>(0xFF0000FF));

  FailingTitle failing;
  auto failed = setWindowTitle(failing, "x");
  ASSERT_TRUE(failed.done());
  EXPECT_THROW(failed.get(), PlatformError);
}

}  // namespace
}  // namespace tw::ui::platform_tasks
