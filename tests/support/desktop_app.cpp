/*
 * Runs the desktop front end in a temporary folder and talks to it from outside. The constructor
 * prepares the folder and the port, startServiceFirst() may start the service ahead of the front
 * end, and launch() starts the runner with an environment pointing at the same folder, port and X
 * display. After that, report lines tell when something happened, and the probe socket answers one
 * command per connection about widgets, state, clock and screenshots. Clicks combine both sides:
 * the probe gives the rectangle and XInput presses there. The service is found through /proc,
 * since the front end may have started it.
 */
#include "tests/support/desktop_app.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/json/parse.hpp>

#include "tests/support/fake_remote.h"
#include "tests/support/ws_client.h"

namespace tw::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A small JSON string reader for the probe's flat answers ("key":number).
std::optional<long> number(const std::string& json, const std::string& key) {
  // The key must be followed directly by its colon. The offset skips the name, two quotes and the
  // colon: for "width" that is 8 characters, so "width":120 gives 120.
  auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return std::nullopt;
  return std::stol(json.substr(at + key.size() + 3));
}

}  // namespace

DesktopApp::DesktopApp(const XServer& x, std::string runner, std::string service)
    : display_(x.display()), runner_(std::move(runner)), service_(std::move(service)), port_(FreePort()) {
  fs::create_directories(dir() + "/home/.local/share");
  fs::create_directories(dir() + "/home/.config");
  // The service path should be absolute, because a relative link target would be resolved from the
  // temporary folder.
  fs::create_symlink(service_, dir() + "/tallycore_linux");
}

// Wait(0ms) only asks whether a process has already ended. The service is looked up by folder
// because it need not be a child of this object; dir_ is still there, as members are destroyed
// after this body.
DesktopApp::~DesktopApp() {
  if (app_ && !app_->Wait(0ms)) {
    app_->Signal(SIGKILL);
    app_->Wait(5s);
  }
  if (auto pid = servicePid()) kill(*pid, SIGKILL);
  if (firstService_ && !firstService_->Wait(0ms)) firstService_->Signal(SIGKILL);
}

bool DesktopApp::startServiceFirst(const std::string& serverUrl) {
  std::string files = dir() + "/first";
  // The update server is set up before the process starts; when that fails, nothing is started.
  if (!serverUrl.empty() && !PointServiceAt(files, serverUrl)) return false;
  // The paths are pasted into the JSON as they are, so the folder's name must not hold quotes or
  // backslashes.
  std::string settings = R"({"release":"true","path.doc":")" + files + R"(/doc","path.files":")" + files +
                         R"(","path.temp":")" + files + R"(/tmp","path.documents":")" + files +
                         R"(/doc","path.external.files":")" + files + R"(/doc","brand":"Linux"})";
  // The port is the one launch() hands to the front end, which is how both meet.
  firstService_ = std::make_unique<Process>(dir() + "/tallycore_linux", std::vector<std::string>{"-c", settings},
                                            dir(),
                                            std::map<std::string, std::string>{
                                                {"TALLYCORE_TEST_LISTEN_PORT", std::to_string(port_)}});
  // Ready means that /status answers with "ok" in its body. There are up to 100 tries with 100 ms
  // between them, so at least 10 seconds pass before giving up.
  for (int i = 0; i < 100; ++i) {
    if (auto r = Http(port_, "GET", "/status"); r && r->body.find("ok") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Each call opens its own connection, so the fixed id 1 cannot clash with another call. paramsJson
// must be complete JSON, such as {} or [], since it is inserted unquoted. The first text message
// within 10 seconds is taken as the reply; otherwise the result is empty.
std::string DesktopApp::rpc(const std::string& method, const std::string& paramsJson) {
  WsClient ws(port_, "/ws");
  if (!ws.ok()) return "";
  ws.SendText(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + paramsJson + R"(,"id":1})");
  return ws.ReadText(10s).value_or("");
}

void DesktopApp::launch() {
  std::string home = dir() + "/home";
  // The empty WAYLAND_DISPLAY and the x11 backend keep GTK on the private X server, even when the
  // tests run inside a Wayland session. HOME, the XDG folders and the bus address point into the
  // temporary folder, which keeps the user's settings and session bus out of the test.
  app_ = std::make_unique<Process>(runner_, std::vector<std::string>{}, dir(),
                                   std::map<std::string, std::string>{
                                       {"DISPLAY", display_},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"GDK_BACKEND", "x11"},
                                       {"HOME", home},
                                       {"XDG_DATA_HOME", home + "/.local/share"},
                                       {"XDG_CONFIG_HOME", home + "/.config"},
                                       {"XDG_CACHE_HOME", home + "/.cache"},
                                       {"XDG_RUNTIME_DIR", ""},
                                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"},
                                       {"NO_AT_BRIDGE", "1"},
                                       {"G_DEBUG", "fatal-criticals"},
                                       {"TALLYWISE_UI_REPORT", "1"},
                                       {"TALLYWISE_UI_PROBE", dir() + "/probe.sock"},
                                       {"TALLYCORE_TEST_LISTEN_PORT", std::to_string(port_)},
                                   });
}

// Needs launch() first. Report lines are read in order, so events have to be awaited in the order
// the app reports them.
std::map<std::string, std::string> DesktopApp::waitFor(const std::string& event, std::chrono::milliseconds limit) {
  return ReadReport(*app_, event, limit);
}

std::string AskProbe(const std::string& socketPath, const std::string& command, std::chrono::milliseconds timeout) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The path must leave room for the closing zero byte, which comes from the zeroed struct; a
  // longer path gives an empty answer instead of a cut-off address.
  if (socketPath.size() >= sizeof a.sun_path) {
    close(fd);
    return "";
  }
  std::copy(socketPath.begin(), socketPath.end(), a.sun_path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return "";
  }
  // Splits the timeout into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. It
  // applies to each read, not the whole answer, and zero would mean waiting without limit.
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string line = command + "\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    close(fd);
    return "";
  }
  std::string out;
  char buf[4096];
  // Reads until the probe closes the connection. A timeout also ends the loop, and whatever has
  // arrived by then is returned.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

WidgetRect ProbeWhere(const std::string& socket, const std::string& name) {
  std::string a = AskProbe(socket, "where " + name);
  WidgetRect r;
  // Without "ok":true the rectangle stays all zero with found false, so callers must check found
  // before using the position.
  if (a.find("\"ok\":true") == std::string::npos) return r;
  r.x = static_cast<int>(number(a, "screenX").value_or(0));
  r.y = static_cast<int>(number(a, "screenY").value_or(0));
  r.width = static_cast<int>(number(a, "width").value_or(0));
  r.height = static_cast<int>(number(a, "height").value_or(0));
  r.found = true;
  return r;
}

bool ClickNamed(XInput& input, const std::string& socket, const std::string& name, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Lets the app finish pending work first, so the rectangle is not read in the middle of a
    // layout change.
    AskProbe(socket, "idle");
    WidgetRect r = ProbeWhere(socket, name);
    // A width of 1 or less is taken as not laid out yet and tried again. The centre is the
    // position plus half the size: x 40 and width 100 give 90.
    if (r.found && r.width > 1) {
      input.click(r.x + r.width / 2, r.y + r.height / 2);
      // The server has handled the click before this returns, though the app may not have reacted
      // yet.
      input.sync();
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string DesktopApp::probe(const std::string& command, std::chrono::milliseconds timeout) {
  return AskProbe(dir() + "/probe.sock", command, timeout);
}

bool DesktopApp::waitIdle() { return probe("idle").find("\"idle\":true") != std::string::npos; }

// The state is asked for even when the wait for idle failed; an answer that is no JSON object
// gives an empty one.
boost::json::object DesktopApp::state() {
  waitIdle();
  std::string s = probe("state");
  boost::system::error_code ec;
  auto v = boost::json::parse(s, ec);
  return !ec && v.is_object() ? v.as_object() : boost::json::object{};
}

std::optional<DesktopApp::ShownText> DesktopApp::text(const std::string& name) {
  boost::system::error_code ec;
  auto v = boost::json::parse(probe("text " + name), ec);
  // An answer that is unreadable or lacks "ok": true counts as a widget that is not shown.
  if (ec || !v.is_object() || v.as_object().if_contains("ok") == nullptr || v.at("ok") != true) return std::nullopt;
  return ShownText{std::string(v.at("text").as_string()), v.at("sensitive").as_bool()};
}

bool DesktopApp::advanceClock(std::chrono::milliseconds d) {
  return probe("clock " + std::to_string(d.count())).find("\"ok\":true") != std::string::npos;
}

WidgetRect DesktopApp::where(const std::string& name) { return ProbeWhere(dir() + "/probe.sock", name); }

bool DesktopApp::click(XInput& input, const std::string& name, std::chrono::milliseconds limit) {
  return ClickNamed(input, dir() + "/probe.sock", name, limit);
}

bool DesktopApp::screenshot(const std::string& test, const std::string& file) {
  waitIdle();
  std::this_thread::sleep_for(150ms);  // the last frame reaches the X server
  // The front end writes the picture itself, so ArtifactDir() creates the folder before the path
  // is sent.
  return probe("shot " + (fs::path(ArtifactDir(test)) / file).string()).find("\"ok\":true") != std::string::npos;
}

std::optional<pid_t> DesktopApp::servicePid() const {
  std::error_code ec;
  // The exe link in /proc shows the real file and not the symlink in the folder, so the service
  // path is resolved before comparing.
  auto exe = fs::canonical(service_, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::error_code e2;
    // Both the working directory and the executable must match, which tells this service from
    // those of tests running at the same time. Entries that are no process, have just ended or may
    // not be read give an error and are passed over.
    if (fs::read_symlink(entry.path() / "cwd", e2) != fs::path(dir()) || e2) continue;
    if (fs::read_symlink(entry.path() / "exe", e2) != exe || e2) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    // The first three fields are the pid, the name in brackets and the state, as in "4711
    // (tallycore_linux) S". Splitting at spaces relies on a name without any.
    stat >> pid >> comm >> state;
    if (state == "Z") continue;  // ended, not yet reaped
    return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
  }
  return std::nullopt;
}

bool DesktopApp::waitServiceGone(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (firstService_) firstService_->Wait(0ms);  // reaps it when it ended
    if (!servicePid()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One last look after the deadline, so even a limit of zero gives a real answer.
  return !servicePid();
}

}  // namespace tw::testing
