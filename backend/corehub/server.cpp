#include "backend/corehub/server.h"

#include <sys/stat.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "backend/cfg/build.h"
#include "backend/corehub/cfg_handlers.h"
#include "backend/corehub/games.h"
#include "backend/corehub/routes.h"
#include "backend/corehub/state.h"
#include "backend/corehub/task/task.h"
#include "backend/corehub/wrap.h"
#include "backend/db/db.h"
#include "backend/filter/chart/toy_testing.h"
#include "backend/filter/help/help.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/factory_testing.h"
#include "backend/filter/utils/sources.h"
#include "backend/filter/utils/testing/test_codec.h"
#include "backend/filter/utils/cache/leveldbcache/leveldbcache.h"
#include "backend/log/log.h"
#include "backend/lot/his.h"
#include "backend/tools/operation_set.h"
#include "libs/fastjsonrpc/ws/transport.h"
#include "libs/fs/server.h"
#include "libs/log/log.h"

namespace tw::corehub {

namespace {

std::mutex main_mu;
std::condition_variable main_cv;
bool main_done = false;

std::mutex start_mu;     // concurrent Start calls share one listen step
std::mutex shutdown_mu;  // concurrent Shutdown calls share one run
bool shut_down = false;
std::unique_ptr<libs::fs::Server> http_server;
// Lives until the process ends: its runs may outlast Shutdown.
std::atomic<task::Task*> update_task{nullptr};

// Folders are made with every missing parent; failures show up later, when a
// store inside cannot be opened.
void MkdirAll(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// Tests bind an ephemeral or chosen port through this variable; the shipped
// service always listens on 8886.
std::uint16_t ListenPort() {
  if (const char* p = std::getenv("TALLYCORE_TEST_LISTEN_PORT"); p && *p) {
    return static_cast<std::uint16_t>(std::strtoul(p, nullptr, 10));
  }
  return 8886;
}

std::string ListenAndServe() {
  std::lock_guard lk(start_mu);
  if (auto url = ServiceUrl(); !url.empty()) return url;
  auto server = std::make_unique<libs::fs::Server>(
      [](libs::fs::Request& req, libs::fs::Response& res) { Route(req, res); });
  auto err = server->Listen(cfg::ListenAllInterfaces() ? "" : "127.0.0.1", ListenPort());
  if (err) {
    log::Printf("Error in ListenAndServe: %s", err.message().c_str());
    return "";
  }
  auto url = "http://127.0.0.1:" + std::to_string(server->Port());
  SetServiceUrl(url);
  InitRouter();
  http_server = std::move(server);
  std::thread([srv = http_server.get()] {
    if (auto e = srv->Serve()) log::Printf("Error in ListenAndServe: %s", e.message().c_str());
  }).detach();
  return url;
}

// The picture proxy keeps its pictures in the response cache.
class PictureStore final : public PictureCache {
 public:
  explicit PictureStore(std::shared_ptr<libs::fs::cache::Cache> c) : c_(std::move(c)) {}
  std::optional<std::string> Get(std::string_view key) override { return c_->Get(key); }
  tw::Error SetTimeout(std::string_view key, std::string_view value, std::chrono::seconds ttl) override {
    return c_->SetTimeout(key, value, ttl);
  }

 private:
  std::shared_ptr<libs::fs::cache::Cache> c_;
};

}  // namespace

tw::Result<SettingsMap> DecodeSettings(const std::string& text) {
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  if (ec) return tw::Error("invalid settings: " + ec.message());
  if (!v.is_object()) return tw::Error("invalid settings: not a JSON object");
  SettingsMap out;
  for (const auto& kv : v.as_object()) {
    if (!kv.value().is_string()) {
      return tw::Error("invalid settings: value of \"" + std::string(kv.key()) + "\" is not a string");
    }
    out[std::string(kv.key())] = std::string(kv.value().as_string());
  }
  return out;
}

std::string EncodeSettings(const SettingsMap& settings) {
  boost::json::object o;
  for (const auto& [k, v] : settings) o[k] = v;
  return boost::json::serialize(o);
}

std::string Start(const std::string& settings_text) {
  if (auto url = ServiceUrl(); !url.empty()) {
    // A second start only asks for fresh draw data.
    if (auto* t = update_task.load()) t->Update();
    return url;
  }

  auto decoded = DecodeSettings(settings_text);
  if (!decoded) return decoded.error().message();

  // The shared chart headers are complete before any catalogue is built.
  filter::help::Start();
  // Every module is registered once, in a fixed order: weights follow it.
  RegisterGames();
  // The end-to-end tests drive filter runs through a toy game; a release
  // build never registers it, whatever the environment says.
  if (const char* t = std::getenv("TALLYCORE_TEST_CODEC"); !cfg::IsRelease() && t != nullptr && std::string(t) == "1") {
    filter::utils::testing::RegisterTestGame();
    filter::chart::testing::RegisterToyChartSet();
    lot::AllowTestHistory(filter::utils::testing::kTestGame);
  }
  const auto& settings = *decoded;
  auto get = [&](const char* key) -> const std::string* {
    auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
  };
  auto& st = state();

  {
    auto it = settings.find("path.external.files");
    tools::Operations().SavePath = it == settings.end() ? "" : it->second;
    MkdirAll(tools::Operations().SavePath);
  }
  if (auto v = get("path.internal.files")) st.internal_dir = *v;
  if (auto v = get("path.documents")) st.documents_dir = *v;

  if (auto v = get("path.temp")) {
    st.temp_dir = *v;
    MkdirAll(st.temp_dir);
    auto cache = libs::fs::cache::Cache::NewFromPath(JoinPath(st.temp_dir, "~1"));
    if (!cache) log::Fatal(cache.error().message());
    st.resp_cache = std::move(*cache);
    SetResponseCache(st.resp_cache);
    SetPictureCache(std::make_shared<PictureStore>(st.resp_cache));
    auto bytes = filter::utils::cache::leveldbcache::Cache::New(JoinPath(st.temp_dir, "c001"));
    if (!bytes) log::Fatal(bytes.error().message());
    filter::utils::cache::ByteCache().Install(*bytes);
  }

  if (auto v = get("path.files")) {
    st.files_dir = *v;
    st.db_dir = JoinPath(st.files_dir, "db");
    MkdirAll(st.db_dir);
    db::SetDir(st.db_dir);
    auto box = storage::Storage::New(JoinPath(st.files_dir, "~2"));
    if (!box) log::Fatal(box.error().message());
    st.box = std::move(*box);
    // Any client can write this key, so only a usable address is taken.
    if (auto url = st.box->Get("ServerUrl"); url && ValidServerUrl(*url)) SetServerUrl(*url);
  }

  {
    log::SetOutput(log::NewFileWriter(JoinPath(JoinPath(st.temp_dir, "logs"), "app.log")));
    log::SetLevel(cfg::IsRelease() ? "error" : "debug");
    log::Info("start");
    // The shared file loggers (request de-duplication) write below the
    // service's own temporary folder, not the machine-wide one.
    libs::log::SetLogFolder(JoinPath(st.temp_dir, "logs"));
  }

  if (auto err = lot::Registry().Load({})) log::Fatal(err.message());
  SetSideStoreReader([](lot::ID game, std::string_view key) { return lot::ReadSideStore(lot::Registry(), game, key); });

  if (!update_task.load()) update_task.store(new task::Task());
  std::thread([t = update_task.load()] {
    t->Start(lot::Registry());
    t->Update();
  }).detach();

  // Request-chosen files may lie only in the folders the service owns.
  {
    std::vector<std::string> roots;
    for (const auto& r : {tools::Operations().SavePath, st.documents_dir, JoinPath(st.temp_dir, "tf")}) {
      if (!r.empty()) roots.push_back(r);  // an unset folder must not stand for the working folder
    }
    filter::utils::SetFileRoots(std::move(roots));
  }
  filter::utils::SetFactoryFolders(st.temp_dir, st.files_dir);

  filter::omit::leveldb::Install(filter::omit::leveldb::DBList::New(st.temp_dir));

  // Without a known address the start's update run found nothing to ask:
  // it runs again once the check has chosen a server.
  CheckServer([known = !ServerUrl().empty()] {
    ServerCheckDone();
    if (auto* t = update_task.load(); t && !known && !ServerUrl().empty()) t->Update();
  });

  st.chart.DB = &lot::Registry();

  return ListenAndServe();
}

void Shutdown() {
  std::lock_guard lk(shutdown_mu);
  if (!http_server || shut_down) return;
  shut_down = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  if (auto err = http_server->Shutdown(std::chrono::seconds(6))) {
    log::Printf("Error in Shutdown: %s", err.message().c_str());
  }
  // WebSocket message tasks run outside the HTTP server's count; the stores
  // must not close under them.
  if (!libs::fastjsonrpc::WaitTasks(deadline)) log::Printf("Error in Shutdown: %s", "context deadline exceeded");
  // Update runs end before their next request once stopped; the box store
  // and the byte cache they use close below.
  if (auto* t = update_task.load()) {
    t->Stop();
    if (!t->Wait(deadline)) log::Printf("Error in Shutdown: %s", "update task still running");
  }
  auto& st = state();
  if (st.box) st.box->Close();
  if (st.resp_cache) st.resp_cache->Close();
  filter::utils::CloseFilterFactory();
  SetServiceUrl("");
  filter::utils::cache::ByteCache().Close();
  {
    std::lock_guard mk(main_mu);
    main_done = true;
  }
  main_cv.notify_all();
}

void WaitMain() {
  std::unique_lock lk(main_mu);
  main_cv.wait(lk, [] { return main_done; });
}

}  // namespace tw::corehub
