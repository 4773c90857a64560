// The plain HTTP channel to the local service. Every call builds its URL from
// the service address read afresh, sends one request through the one libsoup
// session on the UI thread's main context and reads the whole body as text.
// Transport failures and undecodable bodies are raised (only `status` turns
// them into false); error envelopes are returned as plain RpcResult failures.
#pragma once

#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/core/models/version_model.h"
#include "frontend/core/utils/jsonrpc2/plain.h"
#include "frontend/core/utils/lot_id.h"

typedef struct _SoupSession SoupSession;

namespace tw::ui::services {

namespace json = boost::json;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  Headers headers;  // as received
  std::string body;
};

// The joined URL text as a URL: bytes a URL cannot hold (spaces, non-ASCII,
// quotes, a "%" that starts no escape ...) are percent-encoded; the structure
// characters "&", "=", "/", "?" stay as they are.
std::string encodeUrlText(std::string_view text);

class Session {
 public:
  // baseAddress gives the service address at each call; the default reads
  // DeviceData's `server`.
  explicit Session(std::function<std::string()> baseAddress = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // {"Content-Type": "application/json"}: sent with every request, so the
  // service's cached routes answer JSON.
  const Headers& defaultHeaders() const { return defaultHeaders_; }

  async::Task<HttpResponse> get(std::string url, std::optional<Headers> headers = std::nullopt);
  async::Task<HttpResponse> post(std::string url, std::string body, std::optional<Headers> headers = std::nullopt);

  // True when GET /status answers "ok" (white space trimmed); false on any failure.
  async::Task<bool> status();
  async::Task<std::string> start();     // GET /_start, the body text
  async::Task<std::string> shutdown();  // GET /_shutdown, the body text
  // GET /v1/cfg/version: none for an empty body (nothing published); a body
  // that is no valid limit raises.
  async::Task<std::optional<models::VersionLimit>> version();
  // GET /v1/cfg/version.beta, the body text (empty when nothing is published).
  async::Task<std::string> versionBeta();

  // Plain-envelope routes; query and body texts are the caller's.
  async::Task<jsonrpc2::plain::RpcResult> queryChartLine(utils::ID game, std::string query);
  async::Task<jsonrpc2::plain::RpcResult> queryChartBar(utils::ID game, std::string query);
  async::Task<jsonrpc2::plain::RpcResult> FilterRun(utils::ID game, std::string body);
  async::Task<jsonrpc2::plain::RpcResult> FilterCode(utils::ID game, std::string body);
  async::Task<jsonrpc2::plain::RpcResult> FilterOpenCode(utils::ID game, std::string body);
  // operation: "code/merge", "code/split", "code/sort/asc", ... "code/merge/save".
  async::Task<jsonrpc2::plain::RpcResult> Filter(utils::ID game, std::string operation, std::string body);
  // path: "code/split/fs", "merge", "permutation", "media/<index>" ...
  async::Task<jsonrpc2::plain::RpcResult> queryToolsApi(std::string path, std::string body);
  // The map forms of the caller's records, sent as their JSON text.
  async::Task<jsonrpc2::plain::RpcResult> queryToolsDis(utils::ID game, json::value file);
  async::Task<jsonrpc2::plain::RpcResult> Shrink(json::value query);
  async::Task<jsonrpc2::plain::RpcResult> statsHit(json::value query);

  std::string base() const;

 private:
  async::Task<jsonrpc2::plain::RpcResult> envelopeGet(std::string url);
  async::Task<jsonrpc2::plain::RpcResult> envelopePost(std::string url, std::string body);

  std::function<std::string()> baseAddress_;
  Headers defaultHeaders_{{"Content-Type", "application/json"}};
  SoupSession* soup_;
};

// The one process-wide session, made on first use and kept for the process.
Session& session();

}  // namespace tw::ui::services
