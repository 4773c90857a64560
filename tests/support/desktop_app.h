// The screen check's driver: the desktop bundle's runner started in a
// temporary folder with the service beside it as ./tallycore_linux, private
// HOME and XDG folders, its own service port (TALLYCORE_TEST_LISTEN_PORT)
// and a probe socket (TALLYWISE_UI_PROBE) beside its report lines
// (TALLYWISE_UI_REPORT), criticals fatal. Input goes through XInput only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "tests/support/desktop.h"
#include "tests/support/process.h"

namespace tw::testing {

struct WidgetRect {
  int x = 0, y = 0, width = 0, height = 0;  // screen coordinates
  bool found = false;
};

// One command to the probe listening on a socket path; its answer line
// (empty when the probe is not reachable).
std::string AskProbe(const std::string& socket, const std::string& command,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
// The screen rectangle of a shown widget named `name`, through the probe.
WidgetRect ProbeWhere(const std::string& socket, const std::string& name);
// Waits (through the probe) until the named widget is shown, then clicks its centre.
bool ClickNamed(XInput& input, const std::string& socket, const std::string& name,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

class DesktopApp {
 public:
  // runner: the bundle's runner; service: the tallycore executable.
  DesktopApp(const XServer& x, std::string runner, std::string service);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  const std::string& dir() const { return dir_.path(); }
  int port() const { return port_; }

  // Starts the service in the folder before the front end (which then finds
  // it); with a server address, the service updates from that server.
  bool startServiceFirst(const std::string& serverUrl = "");
  // One JSON-RPC call over the service's WebSocket; the reply text.
  std::string rpc(const std::string& method, const std::string& paramsJson);

  void launch();
  Process& process() { return *app_; }
  // The report lines up to `event=<name>`.
  std::map<std::string, std::string> waitFor(const std::string& event,
                                             std::chrono::milliseconds limit = std::chrono::seconds(90));

  // One probe command and its answer line (empty when the probe is not reachable).
  std::string probe(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool waitIdle();
  // The probe's "state" once the app is idle; empty when it did not answer.
  boost::json::object state();
  // The label or text of a shown widget and whether it takes input; none when not shown.
  struct ShownText {
    std::string text;
    bool sensitive = false;
  };
  std::optional<ShownText> text(const std::string& name);
  // Moves the app's own clock ahead (its timers on the way fire); false when refused.
  bool advanceClock(std::chrono::milliseconds d);
  WidgetRect where(const std::string& name);
  // Waits until a widget of that name is shown; then clicks its centre.
  bool click(XInput& input, const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // test-artifacts/<test>/<file> through the probe.
  bool screenshot(const std::string& test, const std::string& file);

  // The service process running in this folder (not any other test's).
  std::optional<pid_t> servicePid() const;
  bool waitServiceGone(std::chrono::milliseconds limit);

 private:
  TempDir dir_;
  std::string display_;
  std::string runner_, service_;
  int port_ = 0;
  std::unique_ptr<Process> app_;
  std::unique_ptr<Process> firstService_;
};

}  // namespace tw::testing
