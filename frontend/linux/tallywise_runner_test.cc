// Starts the runner under a private Xvfb and checks it from outside, as a
// window manager would see it: window size, title, background and content,
// and the close request going through the front end before the window goes.
// The front end reports what it saw (TALLYWISE_UI_REPORT).
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/desktop.h"
#include "tests/support/desktop_app.h"
#include "tests/support/process.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using tw::testing::Process;
using tw::testing::TempDir;
using tw::testing::XServer;

std::map<std::string, std::string> ReadReport(Process& app, const std::string& until) {
  return tw::testing::ReadReport(app, until, std::chrono::seconds(30));
}
using namespace std::chrono_literals;

std::string WindowTitle(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), n);
  }
  if (data != nullptr) XFree(data);
  return title;
}

unsigned long Pixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return p;
}

// Something other than the background is drawn in the middle band of the window.
bool HasContent(Display* d, Window w, int width, int height) {
  XImage* image = XGetImage(d, w, 0, height / 2 - 40, static_cast<unsigned>(width), 80, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < 80 && !found; ++y) {
    for (int x = 0; x < width && !found; ++x) found = (XGetPixel(image, x, y) & 0xffffff) != 0;
  }
  XDestroyImage(image);
  return found;
}

TEST(TallywiseRunner, TwoIndependentWindowsOpenAndCloseThroughTheFrontEnd) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir home;
  std::map<std::string, std::string> env{
      {"DISPLAY", x.display()},
      {"GDK_BACKEND", "x11"},
      {"WAYLAND_DISPLAY", ""},
      {"HOME", home.path()},
      {"XDG_CONFIG_HOME", home / "config"},
      {"XDG_DATA_HOME", home / "data"},
      {"XDG_CACHE_HOME", home / "cache"},
      {"XDG_RUNTIME_DIR", ""},
      // No session bus: registration then proceeds as a plain local application.
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home / "no-bus"},
      {"NO_AT_BRIDGE", "1"},
      {"TALLYWISE_UI_REPORT", "1"},
      {"G_DEBUG", "fatal-criticals"},
      // A port of this test's own, never a user's service on 8886.
      {"TALLYCORE_TEST_LISTEN_PORT", std::to_string(tw::testing::FreePort())},
  };
  auto env1 = env, env2 = env;
  env1["TALLYWISE_UI_PROBE"] = home / "probe1.sock";
  env2["TALLYWISE_UI_PROBE"] = home / "probe2.sock";
  // The front end starts the service lying beside it in the working folder.
  std::filesystem::create_symlink(TALLYCORE_BIN, home / "tallycore_linux");
  // Two starts side by side: the second must not hand itself over to the first.
  Process first(TW_RUNNER_PATH, {"a", "b"}, home.path(), env1);
  Process second(TW_RUNNER_PATH, {}, home.path(), env2);

  auto report1 = ReadReport(first, "first-frame");
  ASSERT_EQ(report1["event"], "first-frame") << first.Stderr();
  auto report2 = ReadReport(second, "first-frame");
  ASSERT_EQ(report2["event"], "first-frame") << second.Stderr();

  EXPECT_EQ(report1["args"], "a,b");
  EXPECT_EQ(report2["args"], "");
  EXPECT_EQ(report1["size"], "1024x900");
  EXPECT_EQ(report1["title"], "tallywise on Linux");

  std::unique_ptr<Display, int (*)(Display*)> d(XOpenDisplay(x.display().c_str()), XCloseDisplay);
  ASSERT_NE(d, nullptr);
  Window w1 = std::stoul(report1["xid"]);
  Window w2 = std::stoul(report2["xid"]);
  ASSERT_NE(w1, 0u);
  EXPECT_NE(w1, w2);

  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(d.get(), w1, &attrs));
  EXPECT_EQ(attrs.width, 1024);
  EXPECT_EQ(attrs.height, 900);
  EXPECT_EQ(attrs.map_state, IsViewable);
  // Without a window manager GTK sets the plain title, no header bar.
  EXPECT_EQ(WindowTitle(d.get(), w1), "tallywise on Linux");

  // The front end's page fills the window once drawn. Both windows sit at the
  // same place without a window manager: raise the first one, which then redraws.
  XRaiseWindow(d.get(), w1);
  XSync(d.get(), False);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  bool drawn = false;
  while (!(drawn = Pixel(d.get(), w1, 2, 2) != 0 && HasContent(d.get(), w1, attrs.width, attrs.height)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);  // the X server has no event for "drawing arrived"
    // The second window may still be stacking itself above on a busy machine.
    XRaiseWindow(d.get(), w1);
    XSync(d.get(), False);
  }
  EXPECT_TRUE(drawn);

  // A close request reaches the front end first, which asks, then lets the window go.
  tw::testing::XInput input(x.display());
  input.requestClose(w1);
  EXPECT_EQ(ReadReport(first, "close-confirmation")["event"], "close-confirmation");
  EXPECT_TRUE(tw::testing::ClickNamed(input, home / "probe1.sock", "tw-dialog-confirm"));
  EXPECT_EQ(first.Wait(20s), std::optional<int>(0)) << first.Stderr();

  // The other instance is unaffected until it is closed too.
  EXPECT_FALSE(second.Wait(0ms).has_value());
  input.requestClose(w2);
  EXPECT_EQ(ReadReport(second, "close-confirmation")["event"], "close-confirmation");
  EXPECT_TRUE(tw::testing::ClickNamed(input, home / "probe2.sock", "tw-dialog-confirm"));
  EXPECT_EQ(second.Wait(20s), std::optional<int>(0)) << second.Stderr();
}

}  // namespace
