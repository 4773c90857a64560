// The holder of the one JSON-RPC connection to the service. It connects,
// notices the end of the connection, tries again 2 seconds later for as long
// as the service does not answer, and sends raw requests, which fail at once
// with "Client is not connected" while the link is down.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/models/change_notifier.h"
#include "frontend/core/services/json_rpc_client.h"
#include "frontend/core/services/web_socket_channel.h"

namespace tw::ui::services {

namespace json = boost::json;

// Whatever sends raw JSON-RPC requests to the service (the provider; a fake
// in tests). Error replies are raised as jsonrpc2::RpcError.
class RpcCaller {
 public:
  virtual ~RpcCaller() = default;
  virtual async::Task<json::value> sendRequest(std::string method, json::value params) = 0;
};

class RpcClientProvider final : public models::ChangeNotifier, public RpcCaller {
 public:
  static constexpr async::Millis kReconnectDelay{2000};

  RpcClientProvider(ChannelFactory factory, async::Scheduler& scheduler,
                    JsonRpcClient::IdGenerator ids = [] { return nanoId(); });
  ~RpcClientProvider() override;

  // Sets up the client over a new channel to url and marks the link
  // connected; finishes before the socket is known to be open. Raises what
  // the setup raises, after marking the link not connected.
  async::Task<void> connect(std::string url);
  // params: an empty object when the method takes none.
  async::Task<json::value> sendRequest(std::string method, json::value params = json::object()) override;
  // Closes the link and drops every listener; no reconnection follows.
  void dispose() override;

  bool connected() const { return connected_; }
  bool reconnecting() const { return reconnecting_; }
  int attempts() const { return attempts_; }
  const std::optional<std::string>& url() const { return url_; }

 private:
  static async::Task<json::value> tracked(async::Task<json::value> call);
  void connectNow(const std::string& url);
  void cleanup();
  void lost(std::uint64_t generation, std::optional<std::string> error);
  void reconnect();

  ChannelFactory factory_;
  async::Scheduler& scheduler_;
  JsonRpcClient::IdGenerator ids_;
  std::shared_ptr<JsonRpcClient> client_;
  std::uint64_t generation_ = 0;  // which client the monitoring belongs to
  bool connected_ = false;
  bool reconnecting_ = false;
  int attempts_ = 0;
  std::optional<std::string> url_;
  async::Scheduler::TimerId reconnectTimer_ = 0;
  bool disposed_ = false;
};

// The one process-wide provider (libsoup channels, the main loop's timers).
RpcClientProvider& rpcClientProvider();

}  // namespace tw::ui::services
