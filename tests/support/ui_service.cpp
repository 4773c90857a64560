#include "tests/support/ui_service.h"

#include <gtest/gtest.h>

#include "frontend/core/services/web_socket_channel.h"

namespace tw::testing {

void UiService::start() {
  svc = std::make_unique<ui::testing::ServiceProcess>(TALLYCORE_BIN, 0, dir.path());
  ASSERT_GT(svc->port(), 0);
  rpc = std::make_unique<ui::services::RpcClientProvider>(ui::services::soupChannelFactory(), loop);
  ui::testing::await(rpc->connect("ws://127.0.0.1:" + std::to_string(svc->port()) + "/ws"));
}

void UiService::stop() {
  rpc->dispose();
  rpc.reset();
  svc.reset();
}

UiService::~UiService() {
  if (rpc) stop();
}

boost::json::value UiService::call(const std::string& method, boost::json::value params) {
  return ui::testing::await(rpc->sendRequest(method, std::move(params)));
}

}  // namespace tw::testing
