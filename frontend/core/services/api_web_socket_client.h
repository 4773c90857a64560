// Typed calls to the service over the JSON-RPC link. An error reply becomes an
// RpcResult failure that screens show; every other failure (the link is down,
// a result that does not fit the converter) is raised.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/core/models/issue/issue.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/session.h"
#include "frontend/core/utils/jsonrpc2/rpc_result.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::services {

namespace json = boost::json;

// A map of text to integer lists in the service's order.
using IntListMap = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;

// Converters of raw results.
namespace convert {
// The text, unconverted; raises TypeError for anything but a text.
std::string text(const json::value& v);
// The text with white space trimmed; null gives the empty text.
std::string trimmedOrEmpty(const json::value& v);
// Null gives an empty map; raises TypeError for other shapes.
IntListMap intListMap(const json::value& v);
}  // namespace convert

class ApiWebSocketClient {
 public:
  template <class T>
  static async::Task<jsonrpc2::RpcResult<T>> sendRequest(std::string method, json::value params,
                                                         jsonrpc2::Converter<T> converter,
                                                         RpcCaller& via = rpcClientProvider()) {
    json::value raw;
    try {
      raw = co_await via.sendRequest(std::move(method), std::move(params));
    } catch (const jsonrpc2::RpcError& e) {
      co_return jsonrpc2::RpcResult<T>::failure(e);
    }
    co_return jsonrpc2::RpcResult<T>::success(converter(raw));
  }

  // The raw result, unconverted.
  static async::Task<jsonrpc2::RpcResult<json::value>> sendRequest(std::string method,
                                                                   json::value params = json::object(),
                                                                   RpcCaller& via = rpcClientProvider());

  // "lot.cache_o" {"k": issue, "id": game}: the odds text, trimmed.
  static async::Task<jsonrpc2::RpcResult<std::string>> queryZcOdds(std::string issue, utils::ID game,
                                                                   RpcCaller& via = rpcClientProvider());
  // "tools.code_hot" / "tools.code_omit" with the map form of the arguments.
  static async::Task<jsonrpc2::RpcResult<IntListMap>> queryCodeHot(json::value args,
                                                                   RpcCaller& via = rpcClientProvider());
  static async::Task<jsonrpc2::RpcResult<IntListMap>> queryCodeOmit(json::value args,
                                                                    RpcCaller& via = rpcClientProvider());
  // "tools.parse_code" / "tools.parse_odds" with the map form of a parse request.
  static async::Task<jsonrpc2::RpcResult<std::string>> parseCode(json::value parse,
                                                                 RpcCaller& via = rpcClientProvider());
  static async::Task<jsonrpc2::RpcResult<std::string>> parseOdds(json::value parse,
                                                                 RpcCaller& via = rpcClientProvider());
  // "lot.query_issue" {"id": game}: the issues on sale in the service's order,
  // each time in local time; no result gives an empty list.
  static async::Task<jsonrpc2::RpcResult<std::vector<issue::Issue>>> querySaleIssue(
      utils::ID game, RpcCaller& via = rpcClientProvider());
  // "lot.query" {"id": game, "issue": n}: the issue and draw time of the
  // details, the time as received (a zoned text stays UTC).
  static async::Task<jsonrpc2::RpcResult<issue::Issue>> queryIssueDetails(utils::ID game, std::int64_t number,
                                                                          RpcCaller& via = rpcClientProvider());
  // "func.help" {"k": key, "id": game}: the help text, trimmed.
  static async::Task<jsonrpc2::RpcResult<std::string>> FuncHelp(std::string key, utils::ID game,
                                                                RpcCaller& via = rpcClientProvider());
};

// JSON-RPC over plain HTTP (POST /rpc): the developer pages' test client.
class ApiClient {
 public:
  // A failed HTTP exchange gives -32603 "Internal error"; an unreadable body
  // -32700 "Parse error".
  template <class T>
  static async::Task<jsonrpc2::RpcResult<T>> sendRequest(std::string method, json::value params,
                                                         jsonrpc2::Converter<T> converter,
                                                         Session& via = session()) {
    std::string url = via.base() + "/rpc";
    std::string body = requestText(method, std::move(params));
    HttpResponse r;
    try {
      r = co_await via.post(std::move(url), std::move(body));
    } catch (...) {
      co_return jsonrpc2::RpcResult<T>::failure(jsonrpc2::internalError());
    }
    co_return jsonrpc2::RpcResult<T>::fromJson(r.body, converter);
  }

  // {"jsonrpc": "2.0", "method", "id" (fresh), "params"}.
  static std::string requestText(const std::string& method, json::value params);
};

}  // namespace tw::ui::services
