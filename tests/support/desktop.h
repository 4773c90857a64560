// Desktop test support: a private X server, input through the X server only
// (XTest pointer, wheel and keys, the close request of a window manager),
// the front end's report lines and the folder of a test's screenshots.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tw::testing {

// Xvfb on a free display that the server picks itself (-displayfd).
class XServer {
 public:
  explicit XServer(const std::string& geometry = "1280x1024x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // empty when it did not start

 private:
  std::unique_ptr<Process> process_;
  std::string display_;
};

// A client connection to an X server that plays the user: pointer, wheel and
// keys through the XTest extension, and the window manager's close request.
class XInput {
 public:
  explicit XInput(const std::string& display);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;
  bool ok() const { return display_ != nullptr; }

  void move(int x, int y);
  // Button 1 is the left one; the pointer moves to (x, y) first.
  void click(int x, int y, int button = 1);
  // A button held down or let go where the pointer is (for drags).
  void button(int button, bool down);
  // Button 1 held from (x0, y0) to (x1, y1) in `steps` moves; `pause` runs
  // before each move and the release (20 ms of sleep when none is given; a
  // test whose app runs in its own main loop pumps it there instead).
  void drag(int x0, int y0, int x1, int y1, int steps = 10, const std::function<void()>& pause = {});
  // Steps of the wheel at (x, y): positive scrolls down.
  void wheel(int x, int y, int steps);
  // Steps of the sideways wheel (buttons 6 and 7): positive scrolls right.
  void wheelSideways(int x, int y, int steps);
  // A key by its X keysym name ("Escape", "Return", "v"), with modifiers
  // held ("Control_L", "Shift_L").
  void key(const std::string& keysym, const std::vector<std::string>& modifiers = {});
  // Text (Chinese too) the way a user pastes it: this connection offers it
  // as the clipboard, then presses Ctrl+V.
  void pasteText(const std::string& utf8);
  // WM_DELETE_WINDOW to a top-level window, as a window manager sends it.
  void requestClose(unsigned long window);
  // The first mapped window below the root (the app's, without a window manager); 0 when none.
  unsigned long topLevelWindow();
  // Waits until the server has handled everything sent so far.
  void sync();

 private:
  void buttonSteps(int x, int y, int steps, unsigned button);
  void* display_ = nullptr;  // Display*, kept out of this header (Xlib macros)
  struct Clipboard;
  std::unique_ptr<Clipboard> clipboard_;
};

// The front end's "key=value" report lines up to and including
// `event=<until>`; the map holds "event" only when that line came.
std::map<std::string, std::string> ReadReport(Process& app, const std::string& until,
                                              std::chrono::milliseconds limit);

// test-artifacts/<test>/ below the build tree, created when missing.
std::string ArtifactDir(const std::string& test);
// The name of the running GoogleTest case, "Suite.Case".
std::string CurrentTestName();

// A free loopback TCP port (bound once and released).
int FreePort();

}  // namespace tw::testing
