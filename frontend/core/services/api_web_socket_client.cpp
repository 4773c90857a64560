#include "frontend/core/services/api_web_socket_client.h"

#include "frontend/core/services/json_rpc_client.h"
#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::services {

namespace convert {

std::string text(const json::value& v) {
  if (!v.is_string()) throw utils::TypeError("result is not a text: " + utils::toJson(v));
  return std::string(v.get_string());
}

std::string trimmedOrEmpty(const json::value& v) {
  if (v.is_null()) return {};
  return utils::trim(text(v));
}

IntListMap intListMap(const json::value& v) {
  IntListMap out;
  if (v.is_null()) return out;
  if (!v.is_object()) throw utils::TypeError("result is not a map: " + utils::toJson(v));
  for (const auto& kv : v.get_object()) {
    if (!kv.value().is_array()) throw utils::TypeError("value of \"" + std::string(kv.key()) + "\" is not a list");
    std::vector<std::int64_t> list;
    for (const auto& e : kv.value().get_array()) {
      if (e.is_int64()) {
        list.push_back(e.get_int64());
      } else {
        throw utils::TypeError("value of \"" + std::string(kv.key()) + "\" holds a non-integer");
      }
    }
    out.emplace_back(std::string(kv.key()), std::move(list));
  }
  return out;
}

}  // namespace convert

async::Task<jsonrpc2::RpcResult<json::value>> ApiWebSocketClient::sendRequest(std::string method, json::value params,
                                                                            RpcCaller& via) {
  return sendRequest<json::value>(std::move(method), std::move(params), jsonrpc2::identity, via);
}

namespace {

json::object keyAndGame(std::string key, utils::ID game) {
  json::object p;
  p["k"] = std::move(key);
  p["id"] = utils::index(game);
  return p;
}

}  // namespace

async::Task<jsonrpc2::RpcResult<std::string>> ApiWebSocketClient::queryZcOdds(std::string issue, utils::ID game,
                                                                             RpcCaller& via) {
  return sendRequest<std::string>("lot.cache_o", keyAndGame(std::move(issue), game), convert::trimmedOrEmpty, via);
}

async::Task<jsonrpc2::RpcResult<IntListMap>> ApiWebSocketClient::queryCodeHot(json::value args, RpcCaller& via) {
  return sendRequest<IntListMap>("tools.code_hot", std::move(args), convert::intListMap, via);
}

async::Task<jsonrpc2::RpcResult<IntListMap>> ApiWebSocketClient::queryCodeOmit(json::value args, RpcCaller& via) {
  return sendRequest<IntListMap>("tools.code_omit", std::move(args), convert::intListMap, via);
}

async::Task<jsonrpc2::RpcResult<std::string>> ApiWebSocketClient::parseCode(json::value parse, RpcCaller& via) {
  return sendRequest<std::string>("tools.parse_code", std::move(parse), convert::text, via);
}

async::Task<jsonrpc2::RpcResult<std::string>> ApiWebSocketClient::parseOdds(json::value parse, RpcCaller& via) {
  return sendRequest<std::string>("tools.parse_odds", std::move(parse), convert::text, via);
}

async::Task<jsonrpc2::RpcResult<std::string>> ApiWebSocketClient::FuncHelp(std::string key, utils::ID game,
                                                                          RpcCaller& via) {
  return sendRequest<std::string>("func.help", keyAndGame(std::move(key), game), convert::trimmedOrEmpty, via);
}

async::Task<jsonrpc2::RpcResult<std::vector<issue::Issue>>> ApiWebSocketClient::querySaleIssue(utils::ID game,
                                                                                          RpcCaller& via) {
  return sendRequest<std::vector<issue::Issue>>(
      "lot.query_issue", json::object{{"id", utils::index(game)}},
      [](const json::value& v) {
        std::vector<issue::Issue> out;
        if (v.is_null()) return out;
        if (!v.is_array()) throw utils::TypeError("issues on sale are not a list: " + utils::toJson(v));
        for (const auto& row : v.get_array()) out.push_back(issue::Issue::fromMap(row));
        return out;
      },
      via);
}

async::Task<jsonrpc2::RpcResult<issue::Issue>> ApiWebSocketClient::queryIssueDetails(utils::ID game,
                                                                                   std::int64_t number,
                                                                                   RpcCaller& via) {
  return sendRequest<issue::Issue>("lot.query", json::object{{"id", utils::index(game)}, {"issue", number}},
                                   issue::Issue::fromMapAsParsed, via);
}

std::string ApiClient::requestText(const std::string& method, json::value params) {
  json::object o;
  o["jsonrpc"] = "2.0";
  o["method"] = method;
  o["id"] = nanoId();
  o["params"] = std::move(params);
  return utils::toJson(o);
}

}  // namespace tw::ui::services
