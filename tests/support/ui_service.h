// The real service of a component check: started on a free port in a folder
// of its own, which the test may fill first (draw histories below "F/db", the
// "ServerUrl" of a stand-in remote server below "F"), with the front end's
// JSON-RPC link to it on the default main loop.
#pragma once

#include <boost/json/value.hpp>
#include <memory>
#include <string>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/testing/testing.h"

namespace tw::testing {

struct UiService {
  ui::testing::TempDir dir;
  std::unique_ptr<ui::testing::ServiceProcess> svc;
  std::unique_ptr<ui::services::RpcClientProvider> rpc;
  ui::async::MainLoopScheduler loop;

  UiService() = default;  // not started yet
  ~UiService();
  UiService(const UiService&) = delete;
  UiService& operator=(const UiService&) = delete;

  // The service's files folder ("path.files").
  std::string files() const { return dir / "F"; }
  void start();
  void stop();
  // One call that must be answered; raises the service's error.
  boost::json::value call(const std::string& method, boost::json::value params);
};

}  // namespace tw::testing
