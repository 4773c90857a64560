#include "frontend/core/app/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;

class RecordingLauncher final : public ServiceLauncher {
 public:
  struct Start {
    std::string executable;
    std::vector<std::string> args;
  };
  std::vector<Start> starts;
  void start(const std::string& executable, const std::vector<std::string>& args) override {
    starts.push_back({executable, args});
  }
};

class NoAssets final : public seedpack::AssetSource {
 public:
  tw::Result<std::string> load(std::string_view key) override {
    if (key == seedpack::kVersionAsset) return std::string("1");
    return tw::Error("Unable to load asset");
  }
};

struct Env {
  testing::TempDir tmp;
  utils::DeviceData device;
  services::Session session{[this] { return device.server(); }};
  async::VirtualScheduler clock;
  testing::FakeChannels channels;
  services::RpcClientProvider rpc{channels.factory(), clock};
  RecordingLauncher launcher;
  NoAssets assets;
  StartupEnv env{device, session, rpc, clock, launcher, assets,
                 PlatformPaths{tmp / "Documents", tmp / "share/com.example.velvetapp"}};
};

TEST(Startup, TheSettingsMapHoldsTheSevenKeysInOrder) {
  FakeHttpServer srv;
  srv.handle("/status", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{200, "ok\n"}; });
  Env e;
  e.env.serviceAddress = srv.url();
  testing::await(initVelvet(e.env), &e.clock);

  std::vector<std::string> keys;
  for (const auto& [k, v] : e.device.settings()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"release", "path.doc", "path.files", "path.temp", "path.documents",
                                            "path.external.files", "brand"}));
  const std::string files = e.tmp / (std::string("share/") + dataFolderAppId());
  EXPECT_EQ(e.device.get("release"), "true");
  EXPECT_EQ(e.device.get("path.doc"), e.tmp / "Documents/tallycore");
  EXPECT_EQ(e.device.get("path.files"), files);  // the template identifier is replaced
  EXPECT_EQ(e.device.get("path.temp"), files + "/tmp");
  EXPECT_EQ(e.device.get("path.documents"), e.tmp / "Documents/tallycore");
  EXPECT_EQ(e.device.get("path.external.files"), e.tmp / "Documents/tallycore");
  EXPECT_EQ(e.device.get("brand"), "Linux");
  EXPECT_TRUE(std::filesystem::is_directory(files + "/db"));

  // A running service is reused: nothing is started and the poll ends at once.
  EXPECT_TRUE(e.launcher.starts.empty());
  EXPECT_EQ(srv.count("/status"), 2);
  ASSERT_EQ(e.channels.count(), 1u);
  EXPECT_EQ(e.channels.last().url, "ws://127.0.0.1:" + srv.url().substr(17) + "/ws");
  EXPECT_TRUE(e.rpc.connected());
  EXPECT_EQ(e.device.server(), srv.url());
}

TEST(Startup, AMissingServiceIsStartedOnceAndPolledSixtyTimes) {
  Env e;
  testing::LogCapture log;
  e.env.serviceAddress = "http://127.0.0.1:1";
  auto t = initVelvet(e.env);
  testing::await(std::move(t), &e.clock, 60s);
  ASSERT_EQ(e.launcher.starts.size(), 1u);
  EXPECT_EQ(e.launcher.starts[0].executable, "./tallycore_linux");
  ASSERT_EQ(e.launcher.starts[0].args.size(), 2u);
  EXPECT_EQ(e.launcher.starts[0].args[0], "-c");
  auto sent = utils::parseJson(e.launcher.starts[0].args[1]).as_object();
  std::vector<std::string> keys;
  for (const auto& kv : sent) {
    keys.emplace_back(kv.key());
    EXPECT_TRUE(kv.value().is_string());
  }
  EXPECT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys.front(), "release");
  EXPECT_EQ(keys.back(), "brand");
  // 59 pauses of one second between the 60 attempts; then the link is set up anyway.
  EXPECT_EQ(e.clock.now(), 59s);
  EXPECT_EQ(e.channels.count(), 1u);
  EXPECT_TRUE(log.contains("Data unpacking failed"));
}

TEST(Startup, ThePollEndsWithTheFirstOk) {
  FakeHttpServer srv;
  int asked = 0;
  srv.handle("/status", [&](const FakeHttpServer::Request&) {
    return FakeHttpServer::Reply{200, ++asked >= 4 ? "ok" : ""};
  });
  Env e;
  e.env.serviceAddress = srv.url();
  testing::await(initVelvet(e.env), &e.clock);
  EXPECT_EQ(e.launcher.starts.size(), 1u);
  EXPECT_EQ(asked, 4);  // the probe, then three polls
  EXPECT_EQ(e.clock.now(), 2s);
}

TEST(Startup, ShutdownAsksOnceThenWaitsOneSecond) {
  FakeHttpServer srv;
  srv.handle("/_shutdown", [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{200, ""}; });
  Env e;
  e.device.setServer(srv.url());
  auto t = unInitVelvet(e.env);
  ASSERT_TRUE(testing::runUntil([&] { return e.clock.pendingCount() == 1; }));
  EXPECT_EQ(srv.count("/_shutdown"), 1);
  e.clock.advance(999ms);
  EXPECT_FALSE(t.done());
  e.clock.advance(1ms);
  EXPECT_TRUE(t.done());

  // A service that is gone does not hold the window open.
  testing::LogCapture log;
  e.device.setServer("http://127.0.0.1:1");
  testing::await(unInitVelvet(e.env));
  EXPECT_TRUE(log.contains("Shutdown request failed"));
}

TEST(Startup, AddressesOfTheService) {
  EXPECT_STREQ(kServiceAddress, "http://127.0.0.1:8886");
  EXPECT_EQ(webSocketUrl(kServiceAddress), "ws://127.0.0.1:8886/ws");
  Env e;
  EXPECT_EQ(e.env.serviceAddress, "http://127.0.0.1:8886");
  EXPECT_EQ(e.env.pollAttempts, 60);
}

TEST(Startup, ATestPortAboveZeroMovesTheServiceAddress) {
  const char* old = std::getenv("TALLYCORE_TEST_LISTEN_PORT");
  std::string saved = old != nullptr ? old : "";
  struct Case {
    const char* value;
    const char* address;
  } cases[] = {{"43121", "http://127.0.0.1:43121"}, {"0", "http://127.0.0.1:8886"}, {"", "http://127.0.0.1:8886"},
               {"-5", "http://127.0.0.1:8886"},     {"80x", "http://127.0.0.1:8886"}, {"70000", "http://127.0.0.1:8886"}};
  for (const auto& c : cases) {
    setenv("TALLYCORE_TEST_LISTEN_PORT", c.value, 1);
    EXPECT_EQ(serviceAddress(), c.address) << c.value;
  }
  unsetenv("TALLYCORE_TEST_LISTEN_PORT");
  EXPECT_EQ(serviceAddress(), kServiceAddress);
  if (old != nullptr) setenv("TALLYCORE_TEST_LISTEN_PORT", saved.c_str(), 1);
}

// Runs in dir, then restores the working directory.
struct InDir {
  std::string old = std::filesystem::current_path().string();
  explicit InDir(const std::string& dir) { std::filesystem::current_path(dir); }
  ~InDir() { std::filesystem::current_path(old); }
};

TEST(SpawnLauncher, StartsThePathInTheWorkingDirectoryWithoutAShell) {
  testing::TempDir withExe, without;
  const std::string script = withExe / "tallycore_linux";
  testing::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$PWD/args.txt\"\n");
  chmod(script.c_str(), 0755);
  const std::string settings = R"js({"path.doc":"/a b/$(touch pwned)","brand":"Linux"})js";
  {
    InDir here(withExe.path());
    SpawnLauncher().start(kServiceExecutable, {"-c", settings});
  }
  ASSERT_TRUE(testing::runUntil([&] { return std::filesystem::exists(withExe / "args.txt"); }, 5s));
  testing::runUntil([&] { return testing::readFile(withExe / "args.txt").find("brand") != std::string::npos; }, 5s);
  EXPECT_EQ(testing::readFile(withExe / "args.txt"), "2\n-c\n" + settings + "\n");
  EXPECT_FALSE(std::filesystem::exists(withExe / "pwned"));

  // Not looked up in PATH: a working directory without the executable starts nothing.
  const char* oldPath = getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (withExe.path() + ":" + savedPath).c_str(), 1);
  {
    InDir here(without.path());
    SpawnLauncher().start(kServiceExecutable, {"-c", "{}"});
  }
  setenv("PATH", savedPath.c_str(), 1);
  g_usleep(300000);
  EXPECT_FALSE(std::filesystem::exists(without / "args.txt"));
}

}  // namespace
}  // namespace tw::ui::app
