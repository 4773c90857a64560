// The front end's start-up with the service, as the UI side runs it before
// the first screen: fill the settings map, bring the shipped data folder up to
// date, find or start the service, wait for it and connect the JSON-RPC link;
// and the shutdown step when the window closes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/seedpack/seedpack.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/session.h"
#include "frontend/core/utils/device_data.h"

namespace tw::ui::app {

// The service executable, started from the working directory by this path.
inline constexpr const char* kServiceExecutable = "./tallycore_linux";
inline constexpr const char* kServiceAddress = "http://127.0.0.1:8886";

// The service address: the shipped program always uses port 8886; tests
// name another port above 0 in TALLYCORE_TEST_LISTEN_PORT, which the
// service started from here inherits too.
std::string serviceAddress();

// The platform folders the settings map is made from.
struct PlatformPaths {
  std::string documents;           // the user's documents folder
  std::string applicationSupport;  // this application's per-user data folder
};

// The XDG documents folder and the data folder named by the application's
// identifier (the running GApplication's, else the executable's name).
PlatformPaths platformPaths();

// Starts the service without waiting for it and without reading its output.
class ServiceLauncher {
 public:
  virtual ~ServiceLauncher() = default;
  // Failures are not reported: the readiness poll shows whether it runs.
  virtual void start(const std::string& executable, const std::vector<std::string>& args) = 0;
};

// Runs the executable directly by its path (never looked up in PATH, never
// through a shell) in the current working directory, detached from us.
class SpawnLauncher final : public ServiceLauncher {
 public:
  void start(const std::string& executable, const std::vector<std::string>& args) override;
};

struct StartupEnv {
  utils::DeviceData& device;
  services::Session& session;
  services::RpcClientProvider& rpc;
  async::Scheduler& scheduler;
  ServiceLauncher& launcher;
  seedpack::AssetSource& assets;
  PlatformPaths paths;
  std::string serviceAddress = kServiceAddress;
  int pollAttempts = 60;
  async::Millis pollInterval{1000};
  async::Millis shutdownWait{1000};
};

// The process's own environment: the shared instances and the platform's folders.
StartupEnv defaultStartupEnv(seedpack::AssetSource& assets);

// The old template identifier of the app and the service's data-folder
// identifier that replaces it in "path.files" and "path.temp".
inline constexpr const char* kOldAppId = "com.example.velvetapp";
const char* dataFolderAppId();

// The "path." keys of the settings map.
void _initPathInfo(utils::DeviceData& device, const PlatformPaths& paths);
// Sets the address, starts the service when /status does not answer "ok".
async::Task<void> _startApi(StartupEnv& env);
// Polls /status up to pollAttempts times, pollInterval apart; true once it answered.
async::Task<bool> waitForService(StartupEnv& env);
// Fills the settings map, unpacks the data, brings up the service link. A
// failed unpack is logged and start-up goes on.
async::Task<void> initVelvet(StartupEnv& env);

// GET /_shutdown, then a pause of shutdownWait. A service that cannot be
// reached is logged and does not hold the window open.
async::Task<void> _stopApi(StartupEnv& env);
async::Task<void> unInitVelvet(StartupEnv& env);

// "ws://" + host + "/ws" of an "http://" address.
std::string webSocketUrl(const std::string& serviceAddress);

}  // namespace tw::ui::app
