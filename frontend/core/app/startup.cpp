/*
 * Brings the front end up and down around a local service process. initVelvet fills the device's
 * paths, unpacks the data, starts the service unless one already answers, polls it and then opens
 * the WebSocket; each step relies on what earlier ones stored in the device. Failed unpacking and
 * an unanswered poll are logged and do not stop the sequence. The coroutines take the environment
 * by reference, so it must outlive their tasks.
 */
#include "frontend/core/app/startup.h"

#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/core/services/logger.h"

#ifndef TW_UI_APP_ID
#define TW_UI_APP_ID "com.tallywise.app"
#endif

namespace tw::ui::app {

namespace fs = std::filesystem;

namespace {

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // Stepping past the inserted text keeps the search from matching inside it, so the loop ends
  // even when the new text contains the old. The text sought must not be empty.
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

std::string applicationId() {
  // The running GApplication's id comes first, then the executable's file name, then a fixed name.
  // The error_code overload makes an unreadable link fall through instead of throwing.
  if (GApplication* app = g_application_get_default()) {
    if (const char* id = g_application_get_application_id(app)) return id;
  }
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.filename().empty()) return exe.filename().string();
  return "tallywise";
}

}  // namespace

const char* dataFolderAppId() { return TW_UI_APP_ID; }

std::string serviceAddress() {
  if (const char* p = std::getenv("TALLYCORE_TEST_LISTEN_PORT"); p != nullptr && *p != '\0') {
    char* end = nullptr;
    long port = std::strtol(p, &end, 10);
    // The whole text must be a number from 1 to 65535: "8080" is taken, while "8080x", "0" and
    // "70000" leave the default address in use.
    if (end != nullptr && *end == '\0' && port > 0 && port < 65536) return "http://127.0.0.1:" + std::to_string(port);
  }
  return kServiceAddress;
}

PlatformPaths platformPaths() {
  PlatformPaths p;
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // GLib returns null when the user has no documents folder configured.
  p.documents = docs ? docs : (fs::path(g_get_home_dir()) / "Documents").string();
  p.applicationSupport = (fs::path(g_get_user_data_dir()) / applicationId()).string();
  return p;
}

void SpawnLauncher::start(const std::string& executable, const std::vector<std::string>& args) {
  // The array only borrows the strings' characters, so both parameters must stay unchanged during
  // the call; GLib finds its end by the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GError* err = nullptr;
  // Without DO_NOT_REAP_CHILD GLib forks twice: the service is reparented and
  // never left as our zombie. No SEARCH_PATH: the path is used as it is.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err)) {
    services::logError(std::string("cannot start ") + executable + ": " + (err ? err->message : "unknown error"));
    g_clear_error(&err);
  }
}

StartupEnv defaultStartupEnv(seedpack::AssetSource& assets) {
  static SpawnLauncher launcher;
  StartupEnv env{utils::DeviceData::instance(), services::session(), services::rpcClientProvider(),
                 async::mainScheduler(), launcher, assets, platformPaths()};
  env.serviceAddress = serviceAddress();
  return env;
}

void _initPathInfo(utils::DeviceData& device, const PlatformPaths& paths) {
  device.set("path.doc", paths.documents);
  device.set("path.files", paths.applicationSupport);
  // Built from path.files, which must therefore be set first. path.doc is then extended in place
  // before its two copies are taken.
  device.set("path.temp", (fs::path(device.get("path.files").value_or("")) / "tmp").string());
  device.set("path.doc", (fs::path(device.get("path.doc").value_or("")) / "tallycore").string());
  device.set("path.documents", device.get("path.doc").value_or(""));
  device.set("path.external.files", device.get("path.doc").value_or(""));
  for (const char* key : {"path.temp", "path.files"}) {
    // Runs last, since path.temp already contains path.files and both need the new id. The id is
    // replaced wherever it occurs in the path, not just in the last folder.
    device.set(key, replaceAll(device.get(key).value_or(""), kOldAppId, dataFolderAppId()));
  }
}

std::string webSocketUrl(const std::string& serviceAddress) {
  std::string url = serviceAddress;
  // Swaps the scheme only at the very start; an address without it just gains the path.
  if (url.rfind("http://", 0) == 0) url.replace(0, 7, "ws://");
  return url + "/ws";
}

async::Task<void> _startApi(StartupEnv& env) {
  env.device.setServer(env.serviceAddress);
  bool up = co_await env.session.status();
  // A service that already answers is reused. A new one gets the settings as they stand now, so
  // the paths must be in the device before this.
  if (!up) env.launcher.start(kServiceExecutable, {"-c", env.device.settingsJson()});
}

async::Task<bool> waitForService(StartupEnv& env) {
  for (int i = 0; i < env.pollAttempts; ++i) {
    if (co_await env.session.status()) co_return true;
    // No pause follows the last attempt: three attempts make at most two pauses. With zero
    // attempts the result is false without asking.
    if (i + 1 < env.pollAttempts) co_await async::sleep(env.scheduler, env.pollInterval);
  }
  co_return false;
}

async::Task<void> initVelvet(StartupEnv& env) {
  env.device.setRelease();
  _initPathInfo(env.device, env.paths);
  env.device.set("brand", "Linux");

  std::string db = (fs::path(env.device.getApplicationSupportDirectory()) / "db").string();
  if (auto err = seedpack::SeedpackPlugin::checkData(db, env.assets)) {
    services::logError("Data unpacking failed: " + err.message());
  }
  co_await _startApi(env);
  if (!co_await waitForService(env)) services::logWarning("The service did not answer its status route");
  co_await env.rpc.connect(webSocketUrl(env.device.server()));
}

async::Task<void> _stopApi(StartupEnv& env) {
  bool answered = true;
  try {
    co_await env.session.shutdown();
  } catch (const std::exception& e) {
    answered = false;
    services::logError(std::string("Shutdown request failed: ") + e.what());
  }
  // The wait applies only after an accepted shutdown request; when the request throws, there is
  // nothing to wait for and the task ends at once.
  if (answered) co_await async::sleep(env.scheduler, env.shutdownWait);
}

async::Task<void> unInitVelvet(StartupEnv& env) { co_await _stopApi(env); }

}  // namespace tw::ui::app
