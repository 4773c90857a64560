/*
 * Runs a private Xvfb and plays the user against it. XServer starts the process and learns its
 * display name, and XInput opens a client connection to that display and turns moves, clicks,
 * drags, wheel steps and keys into XTest events. Pasting also needs a clipboard owner, so a second
 * connection with its own thread answers selection requests while the first one presses Ctrl+V.
 * The remaining functions read a program's report lines, name the running test and its artifact
 * folder, and pick a port.
 */
#include "tests/support/desktop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with C++ headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#ifndef TW_XVFB_PATH
#define TW_XVFB_PATH "Xvfb"
#endif
#ifndef TW_ARTIFACTS_DIR
// Without a value from the build, the folder is relative to the working directory of the test
// program.
#define TW_ARTIFACTS_DIR "test-artifacts"
#endif

namespace tw::testing {

using namespace std::chrono_literals;

XServer::XServer(const std::string& geometry) {
  // With -displayfd 1 the server picks a free display number and writes it to its standard output,
  // so a line "99" becomes ":99". No line within 20 seconds leaves display_ empty.
  process_ = std::make_unique<Process>(
      TW_XVFB_PATH, std::vector<std::string>{"-displayfd", "1", "-screen", "0", geometry, "-nolisten", "tcp"}, "");
  if (auto line = process_->ReadLine(20s); line && !line->empty()) display_ = ":" + *line;
}

// SIGTERM comes first because it lets Xvfb remove its lock file and socket; SIGKILL follows only
// when it is still running after 5 seconds.
XServer::~XServer() {
  process_->Signal(SIGTERM);
  if (!process_->Wait(5s)) process_->Signal(SIGKILL);
}

namespace {
Display* X(void* d) { return static_cast<Display*>(d); }
}  // namespace

// The clipboard's owner: a window of its own connection, served from a thread
// until the XInput goes.
struct XInput::Clipboard {
  Display* d = nullptr;
  Window w = 0;
  std::mutex mu;
  std::string text;
  std::atomic<bool> stop{false};
  std::thread serving;

  explicit Clipboard(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    if (d == nullptr) return;
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    serving = std::thread([this] { serve(); });
  }
  // The thread must have ended before the connection is closed, because it uses d until it sees
  // stop.
  ~Clipboard() {
    stop = true;
    if (serving.joinable()) serving.join();
    if (d != nullptr) XCloseDisplay(d);
  }
  // The handshake between the threads: offer() sets wanted, and serve() clears it, takes the
  // selection and answers with owned.
  std::atomic<bool> wanted{false}, owned{false};
  // The serving thread alone uses its connection: it takes the clipboard.
  void offer(const std::string& utf8) {
    {
      std::lock_guard lk(mu);
      text = utf8;
    }
    // Reset before wanted is set; the other way round, the thread could answer in between and this
    // line would wipe out its answer.
    owned = false;
    wanted = true;
    // Waits for about 2 seconds at least (400 times 5 ms), then returns whether or not the
    // selection was taken.
    for (int i = 0; i < 400 && !owned; ++i) std::this_thread::sleep_for(5ms);
  }
  void serve() {
    Atom targets = XInternAtom(d, "TARGETS", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
         plain = XInternAtom(d, "text/plain;charset=utf-8", False);
    while (!stop) {
      if (wanted.exchange(false)) {
        XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
        // The server has handled the ownership request before owned is set, so a Ctrl+V sent
        // afterwards on the other connection finds this owner.
        XSync(d, False);
        owned = true;
      }
      while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        // Other events are dropped, SelectionClear among them, so losing the clipboard to another
        // program goes unnoticed here.
        if (ev.type != SelectionRequest) continue;
        XSelectionRequestEvent& r = ev.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // By the X convention, older clients may leave the property unset; the target's name then
        // serves as the property.
        reply.xselection.property = r.property != None ? r.property : r.target;
        if (r.target == targets) {
          // Format 32 data is passed to Xlib as an array of longs, which is what Atom is, even
          // where a long has 64 bits.
          Atom offered[] = {targets, utf8, plain, XA_STRING};
          XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*>(offered), 4);
        } else if (r.target == utf8 || r.target == plain || r.target == XA_STRING) {
          // offer() may replace the text from the test's thread while a request is being answered.
          std::lock_guard lk(mu);
          XChangeProperty(d, r.requestor, reply.xselection.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else {
          // A reply without a property tells the requestor that this format is refused, so it need
          // not wait for data.
          reply.xselection.property = None;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
      }
      // Polling instead of blocking in XNextEvent lets the loop notice stop and wanted within a
      // few milliseconds, even when no event arrives.
      std::this_thread::sleep_for(5ms);
    }
  }
};

XInput::XInput(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  int event = 0, error = 0, major = 0, minor = 0;
  // A server without XTest is treated like no connection at all: display_ goes back to null and
  // ok() is false.
  if (display_ != nullptr && !XTestQueryExtension(X(display_), &event, &error, &major, &minor)) {
    XCloseDisplay(X(display_));
    display_ = nullptr;
  }
}

XInput::~XInput() {
  clipboard_.reset();
  if (display_ != nullptr) XCloseDisplay(X(display_));
}

// The clipboard connection is made on the first paste and kept, so the text can still be requested
// after this returns. The offer must come before the key press, or the app would ask the previous
// owner.
void XInput::pasteText(const std::string& utf8) {
  if (!clipboard_) clipboard_ = std::make_unique<Clipboard>(DisplayString(X(display_)));
  clipboard_->offer(utf8);
  key("v", {"Control_L"});
}

void XInput::move(int x, int y) {
  XTestFakeMotionEvent(X(display_), -1, x, y, CurrentTime);
  XFlush(X(display_));
}

void XInput::click(int x, int y, int button) {
  move(x, y);
  XTestFakeButtonEvent(X(display_), static_cast<unsigned>(button), True, CurrentTime);
  // The last argument is a delay in milliseconds: the server holds the button for 20 ms before
  // letting go.
  XTestFakeButtonEvent(X(display_), static_cast<unsigned>(button), False, 20);
  XFlush(X(display_));
}

void XInput::button(int button, bool down) {
  XTestFakeButtonEvent(X(display_), static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XFlush(X(display_));
}

void XInput::drag(int x0, int y0, int x1, int y1, int steps, const std::function<void()>& pause) {
  // Paced like a hand, so the app sees a movement and not a jump.
  auto wait = [&] {
    // The server has handled the previous press or move before the pause begins, so the pauses
    // really lie between the events.
    XSync(X(display_), False);
    if (pause) {
      pause();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  move(x0, y0);
  XTestFakeButtonEvent(X(display_), 1, True, CurrentTime);
  // Zero or negative steps become one move, so the pointer still reaches the end point before the
  // release.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    wait();
    // Multiplying before dividing makes the last step land exactly on the end: from 100 to 205 in
    // 10 steps gives 110, 121, 131 and finally 205.
    XTestFakeMotionEvent(X(display_), -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
  }
  wait();
  XTestFakeButtonEvent(X(display_), 1, False, CurrentTime);
  XFlush(X(display_));
}

// X reports the wheel as buttons, 4 for up and 5 for down; the sign picks the button and the size
// gives the number of presses.
void XInput::wheel(int x, int y, int steps) { buttonSteps(x, y, steps, steps > 0 ? 5 : 4); }

void XInput::wheelSideways(int x, int y, int steps) { buttonSteps(x, y, steps, steps > 0 ? 7 : 6); }

// One press and release makes one step, so -3 gives three; 0 only moves the pointer.
void XInput::buttonSteps(int x, int y, int steps, unsigned button) {
  move(x, y);
  for (int i = 0; i < std::abs(steps); ++i) {
    XTestFakeButtonEvent(X(display_), button, True, CurrentTime);
    XTestFakeButtonEvent(X(display_), button, False, CurrentTime);
  }
  XFlush(X(display_));
}

// A keysym is reduced to its physical key, so "V" presses the same key as "v" and a capital needs
// Shift_L among the modifiers.
void XInput::key(const std::string& keysym, const std::vector<std::string>& modifiers) {
  std::vector<KeyCode> held;
  for (const auto& m : modifiers) held.push_back(XKeysymToKeycode(X(display_), XStringToKeysym(m.c_str())));
  KeyCode code = XKeysymToKeycode(X(display_), XStringToKeysym(keysym.c_str()));
  for (KeyCode m : held) XTestFakeKeyEvent(X(display_), m, True, CurrentTime);
  XTestFakeKeyEvent(X(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(X(display_), code, False, CurrentTime);
  // Modifiers are let go in reverse order, after the key itself; one left down would change every
  // later key press.
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(X(display_), *it, False, CurrentTime);
  XFlush(X(display_));
}

void XInput::requestClose(unsigned long window) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(X(display_), "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(X(display_), "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  XSendEvent(X(display_), window, False, NoEventMask, &ev);
  XFlush(X(display_));
}

void XInput::sync() { XSync(X(display_), False); }

unsigned long XInput::topLevelWindow() {
  Window root = DefaultRootWindow(X(display_)), parent = 0, *children = nullptr;
  unsigned int n = 0;
  unsigned long found = 0;
  if (XQueryTree(X(display_), root, &root, &parent, &children, &n) == 0) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a{};
    // Only viewable windows wider than 100 pixels count, which passes over tiny helper windows.
    // Children come in stacking order from the bottom, so the lowest match wins.
    if (XGetWindowAttributes(X(display_), children[i], &a) && a.map_state == IsViewable && a.width > 100) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Lines without "=" and other events are skipped, and a repeated key keeps its last value. The
// split is at the first "=", so "a=b=c" gives key "a" and value "b=c". When no line comes in time,
// the pairs read so far are returned without "event".
std::map<std::string, std::string> ReadReport(Process& app, const std::string& until,
                                              std::chrono::milliseconds limit) {
  std::map<std::string, std::string> report;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The time left is worked out anew for each line, so the limit covers the whole wait and not
    // each line.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto line = app.ReadLine(left);
    if (!line) break;
    auto eq = line->find('=');
    if (eq == std::string::npos) continue;
    std::string key = line->substr(0, eq), value = line->substr(eq + 1);
    if (key == "event" && value == until) {
      report["event"] = value;
      return report;
    }
    if (key != "event") report[key] = value;
  }
  return report;
}

std::string ArtifactDir(const std::string& test) {
  auto dir = std::filesystem::path(TW_ARTIFACTS_DIR) / test;
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info == nullptr ? "unknown" : std::string(info->test_suite_name()) + "." + info->name();
}

// Binding to port 0 makes the kernel choose a port, and getsockname reads it back; 0 is returned
// when either call fails.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace tw::testing
