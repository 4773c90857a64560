// The service link against the real service on loopback.
#include <gtest/gtest.h>

#include <functional>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/models/theme_model.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/session.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/testing/testing.h"
#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"
#include "frontend/core/utils/jsonrpc2/rpc_result.h"

namespace tw::ui::services {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::ServiceProcess;

const std::string kService = TALLYCORE_BIN;

std::string wsUrl(const ServiceProcess& p) { return "ws://127.0.0.1:" + std::to_string(p.port()) + "/ws"; }

TEST(Contract, BoxesRoundTripAndSysKeysAreRefused) {
  ServiceProcess svc(kService);
  ASSERT_GT(svc.port(), 0) << svc.url();
  async::MainLoopScheduler loop;
  RpcClientProvider rpc(soupChannelFactory(), loop);
  await(rpc.connect(wsUrl(svc)));

  Storage user("user", &rpc);
  json::value value = json::object{{"tour", true}, {"n", json::array{1, 2.5, -3}}, {"名", "双色球"}, {"z", nullptr}};
  EXPECT_TRUE(await(user.put("001", value)));
  EXPECT_EQ(await(user.get("001")), value);
  EXPECT_TRUE(await(user.get("never.written")).is_null());

  // A whole box, written by flush and read by a fresh box.
  {
    Box box("contract", Storage("user", &rpc), loop);
    await(box.init());
    box.put("cell_size", 2.5);
    box.put("list", json::array{"a", "b"});
    await(box.flush());
  }
  Box again("contract", Storage("user", &rpc), loop);
  await(again.init(json::object{{"default", 1}}));
  EXPECT_FALSE(again.containsKey("default"));  // the stored map replaces the defaults
  EXPECT_EQ(again.getDouble("cell_size"), 2.5);
  EXPECT_EQ(again.get("list"), (json::array{"a", "b"}));

  // Answers above libsoup's default limit of 128 KiB still arrive.
  std::string big(300 * 1024, 'x');
  EXPECT_TRUE(await(user.put("big", json::value(big))));
  EXPECT_EQ(await(user.get("big")).as_string().size(), big.size());

  // "sys." keys belong to the service.
  testing::LogCapture log;
  EXPECT_FALSE(await(Storage("sys", &rpc).put("x", 1)));
  EXPECT_TRUE(log.contains("Storage put failed for key: x"));
  try {
    await(rpc.sendRequest("box.put", json::object{{"key", "sys.x"}, {"value", 1}}));
    FAIL() << "no error";
  } catch (const jsonrpc2::RpcError& e) {
    EXPECT_EQ(e.message(), "not found");
  }
  rpc.dispose();
}

// The theme box as the service holds it, asked until it matches or 5 s passed.
json::value waitForBox(RpcClientProvider& rpc, const std::string& box, const std::function<bool(const json::value&)>& ok) {
  Storage user("user", &rpc);
  json::value v;
  for (int i = 0; i < 100; ++i) {
    v = await(user.get(box));
    if (ok(v)) break;
    testing::runUntil([] { return false; }, 50ms);
  }
  return v;
}

TEST(Contract, ThemeChangesReachBoxThemeWithinHalfASecondAndSurviveARestart) {
  testing::TempDir dir;
  async::MainLoopScheduler loop;
  async::VirtualScheduler clock;  // the box's write timer
  auto dark = [](const json::value& v) {
    return v.is_object() && v.as_object().contains("ID.IdSsq.theme_mode") &&
           v.as_object().at("ID.IdSsq.theme_mode") == json::value("dark");
  };
  {
    ServiceProcess svc(kService, 0, dir.path());
    ASSERT_GT(svc.port(), 0) << svc.url();
    RpcClientProvider rpc(soupChannelFactory(), loop);
    await(rpc.connect(wsUrl(svc)));
    models::ThemeModel theme(&rpc, clock);
    await(theme.init());
    theme.ChangeChartID(utils::ID::IdSsq);
    theme.changeThemeMode({models::ThemeMode::dark});
    theme.changePrimaryColor(0xFF1E88E5);
    clock.advance(499ms);
    EXPECT_TRUE(await(Storage("user", &rpc).get("theme")).is_null()) << "written before its time";
    clock.advance(1ms);
    json::value stored = waitForBox(rpc, "theme", dark);
    ASSERT_TRUE(dark(stored)) << utils::toJson(stored);
    EXPECT_EQ(stored.as_object().at("0.discover"), json::value("IdSsq"));
    EXPECT_EQ(stored.as_object().at("ID.IdSsq.primary_color"), json::value(0xFF1E88E5));
    rpc.dispose();
    svc.terminate();
    ASSERT_TRUE(svc.waitExit(10s).has_value());
  }
  ServiceProcess again(kService, 0, dir.path());
  ASSERT_GT(again.port(), 0) << again.url();
  RpcClientProvider rpc(soupChannelFactory(), loop);
  await(rpc.connect(wsUrl(again)));
  models::ThemeModel theme(&rpc, clock);
  await(theme.init());
  EXPECT_EQ(theme.chosenGame(), utils::ID::IdSsq);
  EXPECT_EQ(theme.mode(), models::ThemeMode::dark);
  EXPECT_EQ(theme.primaryColor(), 0xFF1E88E5u);
  rpc.dispose();
}

TEST(Contract, TheServiceEndsAfterTheLastShutdown) {
  ServiceProcess svc(kService);
  ASSERT_GT(svc.port(), 0) << svc.url();
  std::string base = svc.url();
  Session s([&] { return base; });
  EXPECT_TRUE(await(s.status()));
  await(s.start());
  await(s.start());
  await(s.shutdown());
  EXPECT_FALSE(svc.waitExit(1500ms).has_value());  // one client is left
  EXPECT_TRUE(await(s.status()));
  await(s.shutdown());
  auto code = svc.waitExit(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(await(s.status()));
}

TEST(Contract, TheLinkComesBackWhenTheServiceDoes) {
  testing::TempDir dir;
  auto svc = std::make_unique<ServiceProcess>(kService, 0, dir.path());
  int port = svc->port();
  ASSERT_GT(port, 0);
  async::MainLoopScheduler loop;
  RpcClientProvider rpc(soupChannelFactory(), loop);
  int changes = 0;
  rpc.addListener([&] { ++changes; });
  await(rpc.connect("ws://127.0.0.1:" + std::to_string(port) + "/ws"));
  EXPECT_TRUE(await(rpc.sendRequest("box.get", json::object{{"key", "user.001"}})).is_null());

  svc->terminate();
  ASSERT_TRUE(svc->waitExit(10s).has_value());
  svc.reset();
  ASSERT_TRUE(testing::runUntil([&] { return !rpc.connected(); }, 10s));
  EXPECT_THROW(await(rpc.sendRequest("box.get", json::object{{"key", "user.001"}})), utils::StateError);
  // Cycles repeat against the closed port.
  ASSERT_TRUE(testing::runUntil([&] { return changes >= 6; }, 15s));

  svc = std::make_unique<ServiceProcess>(kService, port, dir.path());
  ASSERT_EQ(svc->port(), port) << svc->url();
  json::value answer;
  ASSERT_TRUE(testing::runUntil(
      [&] {
        if (!rpc.connected()) return false;
        auto t = rpc.sendRequest("box.put", json::object{{"key", "user.back"}, {"value", 1}});
        if (!testing::runUntil([&] { return t.done(); }, 3s)) return false;
        return !t.failed();
      },
      20s));
  EXPECT_EQ(await(rpc.sendRequest("box.get", json::object{{"key", "user.back"}})), 1);
  rpc.dispose();
}

}  // namespace
}  // namespace tw::ui::services
