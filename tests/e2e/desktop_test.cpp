// Starts the desktop bundle under a private Xvfb with the real service beside
// it as ./tallycore_linux, and checks the whole round: the service started
// with the settings map, the window's size and title, a screenshot of the
// home screen, and the close that shuts the service down.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>

#include "tests/support/desktop.h"
#include "tests/support/process.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using tw::testing::Process;
using tw::testing::ReadReport;
using tw::testing::TempDir;
using tw::testing::XServer;
using namespace std::chrono_literals;

// The command line of the process running `exe`, found through /proc.
std::optional<std::pair<pid_t, std::vector<std::string>>> FindProcess(const fs::path& exe) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    auto target = fs::read_symlink(entry.path() / "exe", ec);
    if (ec || target != fs::canonical(exe, ec)) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      args.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return std::make_pair(static_cast<pid_t>(std::stoi(entry.path().filename().string())), args);
  }
  return std::nullopt;
}

// Writes the window's pixels as a binary PPM.
bool SaveScreenshot(Display* d, Window w, int width, int height, const std::string& path) {
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  bool content = false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      if ((p & 0xffffff) != 0) content = true;
      char rgb[3] = {static_cast<char>((p >> 16) & 0xff), static_cast<char>((p >> 8) & 0xff),
                     static_cast<char>(p & 0xff)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
  return out.good() && content;
}

TEST(DesktopApp, StartsTheServiceShowsTheHomeScreenAndShutsTheServiceDownOnClose) {
  XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir dir;
  fs::create_directories(dir / "home");
  fs::create_symlink(TALLYCORE_BIN, dir / "tallycore_linux");
  ASSERT_FALSE(tw::testing::Http(8886, "GET", "/status")) << "a service already listens on 8886";

  Process app(TW_RUNNER_PATH, {}, dir.path(),
              {{"DISPLAY", x.display()},
               {"WAYLAND_DISPLAY", ""},
               {"GDK_BACKEND", "x11"},
               {"HOME", dir / "home"},
               {"XDG_DATA_HOME", dir / "home/.local/share"},
               {"XDG_CONFIG_HOME", dir / "home/.config"},
               {"TALLYWISE_UI_REPORT", "1"}});
  auto shown = ReadReport(app, "first-frame", 90s);
  ASSERT_EQ(shown["event"], "first-frame") << app.Stderr();
  EXPECT_EQ(shown["size"], "1024x900");
  EXPECT_EQ(shown["title"], "tallywise on Linux");

  // The service runs from the working directory with the settings map.
  auto service = FindProcess(dir / "tallycore_linux");
  ASSERT_TRUE(service.has_value());
  const auto& args = service->second;
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "./tallycore_linux");
  EXPECT_EQ(args[1], "-c");
  auto settings = boost::json::parse(args[2]).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : settings) {
    keys.emplace_back(kv.key());
    EXPECT_TRUE(kv.value().is_string()) << kv.key();
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"release", "path.doc", "path.files", "path.temp", "path.documents",
                                            "path.external.files", "brand"}));
  EXPECT_EQ(settings["brand"].as_string(), "Linux");

  std::unique_ptr<Display, int (*)(Display*)> d(XOpenDisplay(x.display().c_str()), XCloseDisplay);
  ASSERT_NE(d, nullptr);
  auto w = static_cast<Window>(std::stoul(shown["xid"]));
  std::this_thread::sleep_for(500ms);  // the first drawn frame
  EXPECT_TRUE(SaveScreenshot(d.get(), w, 1024, 900, TW_SCREENSHOT_PATH)) << "nothing drawn";

  // The one client closes: one /_shutdown, then the service and the window end.
  tw::testing::XInput(x.display()).requestClose(w);
  auto closed = ReadReport(app, "shutdown-done", 20s);
  EXPECT_EQ(closed["event"], "shutdown-done");
  auto code = app.Wait(20s);
  EXPECT_TRUE(code.has_value()) << "the front end did not end";
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = kill(service->first, 0) != 0 || !FindProcess(dir / "tallycore_linux");
    if (!ended) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(ended) << "the service still runs";
  if (!ended) kill(service->first, SIGKILL);
}

}  // namespace
