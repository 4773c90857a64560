#include "frontend/core/models/draws/calls.h"

#include <ctime>

#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::draws {

using services::ApiWebSocketClient;

Reply<std::vector<HisCode>> queryHis(utils::ID game, const query::QueryItem& q, services::RpcCaller& via) {
  return ApiWebSocketClient::sendRequest<std::vector<HisCode>>(
      "lot.query", json::object{{"id", utils::index(game)}, {"q", q.toMap()}}, hisCodes, via);
}

Reply<CodeDetails> queryDetails(utils::ID game, std::int64_t issue, services::RpcCaller& via) {
  return ApiWebSocketClient::sendRequest<CodeDetails>(
      "lot.query", json::object{{"id", utils::index(game)}, {"issue", issue}},
      [](const json::value& v) {
        if (!v.is_object()) throw utils::TypeError("details: not a map");
        return CodeDetails::fromMap(v.get_object());
      },
      via);
}

Reply<std::vector<LastCode>> lastCode(std::string games, std::int64_t offset, services::RpcCaller& via) {
  return ApiWebSocketClient::sendRequest<std::vector<LastCode>>(
      "fc.last", json::object{{"id", std::move(games)}, {"of", offset}}, lastCodes, via);
}

Reply<DcResultStats> dcLast(services::RpcCaller& via) {
  return ApiWebSocketClient::sendRequest<DcResultStats>(
      "dc.last", json::object{},
      [](const json::value& v) {
        if (!v.is_object()) throw utils::TypeError("dc.last: not a map");
        return DcResultStats::fromMap(v.get_object());
      },
      via);
}

LocalDateTime toLocal(std::string_view text) {
  const bool zoned = !text.empty() && (text.back() == 'Z' || text.back() == 'z' ||
                                       (text.size() > 16 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-')));
  LocalDateTime t = parseDrawTime(text);
  if (!zoned) return t;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  const std::time_t at = timegm(&tm);
  std::tm local{};
  localtime_r(&at, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, t.micro};
}

async::Task<DrawStatus> drawStatus(services::Session& via) {
  auto r = co_await via.get(via.base() + "/v1/fc/status");
  const json::value body = utils::parseJson(r.body);
  if (!body.is_object()) throw utils::TypeError("fc/status: not a map");
  DrawStatus out;
  for (const auto& kv : body.get_object()) {
    if (!kv.value().is_string()) throw utils::TypeError("fc/status: not a date text");
    out[std::string(kv.key())] = toLocal(kv.value().get_string());
  }
  co_return out;
}

}  // namespace tw::ui::draws
