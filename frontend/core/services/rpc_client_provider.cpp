#include "frontend/core/services/rpc_client_provider.h"

#include "frontend/core/async/activity.h"

#include "frontend/core/services/logger.h"
#include "frontend/core/utils/errors.h"

namespace tw::ui::services {

using utils::describe;

RpcClientProvider::RpcClientProvider(ChannelFactory factory, async::Scheduler& scheduler,
                                     JsonRpcClient::IdGenerator ids)
    : factory_(std::move(factory)), scheduler_(scheduler), ids_(std::move(ids)) {}

RpcClientProvider::~RpcClientProvider() {
  if (reconnectTimer_ != 0) scheduler_.cancel(reconnectTimer_);
  if (client_) client_->onDone(nullptr);
}

void RpcClientProvider::cleanup() {
  try {
    if (auto old = std::move(client_)) {
      // The end of a replaced client is not a lost link.
      old->onDone(nullptr);
      old->close();
    }
  } catch (const std::exception& e) {
    logError(std::string("Error during cleanup: ") + e.what());
  }
  client_.reset();
}

void RpcClientProvider::connectNow(const std::string& url) {
  try {
    cleanup();
    url_ = url;
    auto channel = factory_(url);
    auto client = JsonRpcClient::create(std::move(channel), ids_);
    std::uint64_t generation = ++generation_;
    client->onDone([this, generation](std::optional<std::string> error) { lost(generation, std::move(error)); });
    client_ = client;
    client->listen();
    connected_ = true;
    attempts_ = 0;
    notifyListeners();
    logDebug("WebSocket connected to: " + url);
  } catch (...) {
    connected_ = false;
    notifyListeners();
    throw;
  }
}

async::Task<void> RpcClientProvider::connect(std::string url) {
  connectNow(url);
  co_return;
}

async::Task<json::value> RpcClientProvider::sendRequest(std::string method, json::value params) {
  if (!connected_ || !client_) {
    return async::fail<json::value>(std::make_exception_ptr(utils::StateError("Client is not connected")));
  }
  return tracked(client_->sendRequest(std::move(method), std::move(params)));
}

async::Task<json::value> RpcClientProvider::tracked(async::Task<json::value> call) {
  async::PendingWork busy;
  co_return co_await std::move(call);
}

void RpcClientProvider::lost(std::uint64_t generation, std::optional<std::string> error) {
  if (generation != generation_ || !connected_ || disposed_) return;
  connected_ = false;
  if (error) {
    logError("WebSocket connection lost with error: " + *error);
  } else {
    logWarning("WebSocket connection closed by the service");
  }
  notifyListeners();
  reconnect();
}

void RpcClientProvider::reconnect() {
  if (reconnecting_ || !url_ || disposed_) return;
  reconnecting_ = true;
  ++attempts_;
  notifyListeners();
  reconnectTimer_ = scheduler_.schedule(kReconnectDelay, [this] {
    reconnectTimer_ = 0;
    try {
      connectNow(*url_);
      logDebug("WebSocket reconnected to: " + *url_);
    } catch (...) {
      logError("Reconnection failed: " + describe(std::current_exception()));
      notifyListeners();
    }
    reconnecting_ = false;
  });
}

void RpcClientProvider::dispose() {
  disposed_ = true;
  if (reconnectTimer_ != 0) {
    scheduler_.cancel(reconnectTimer_);
    reconnectTimer_ = 0;
  }
  connected_ = false;
  cleanup();
  ChangeNotifier::dispose();
}

RpcClientProvider& rpcClientProvider() {
  static auto* p = new RpcClientProvider(soupChannelFactory(), async::mainScheduler());
  return *p;
}

}  // namespace tw::ui::services
