#include "backend/corehub/football_handlers.h"

#include <memory>
#include <utility>

#include "backend/filter/utils/dc/hit.h"
#include "backend/filter/utils/jc/code.h"
#include "backend/filter/utils/jczq/award.h"
#include "backend/filter/utils/sources.h"

namespace tw::corehub {

namespace {

namespace rpc = libs::fastjsonrpc;
namespace dc = filter::utils::dc;

rpc::Reply CodeHit(const boost::json::value* params, const dc::AwardFunc& rule) {
  dc::HitParams p;
  if (auto err = p.Unmarshal(params)) return tw::Error("号码解析异常: " + err.message());
  auto r = dc::Hit(p, rule);
  if (!r) return r.error();
  auto list = std::make_shared<dc::ResultList>(std::move(r).value());
  return rpc::Encoder([list](json::Writer& w) {
    list->WriteJSON(w);
    return tw::Error();
  });
}

}  // namespace

rpc::Reply handlerParseMatchId(const boost::json::value* params) {
  if (params == nullptr || !params->is_array()) return tw::Error("无效号码参数");
  filter::utils::jc::PlayMarkerParser parser;
  for (const auto& element : params->get_array()) {
    filter::utils::File file;
    if (auto err = file.Unmarshal(&element)) return tw::Error("解析号码异常: " + err.message());
    auto [lines, err] = file.Read();
    if (err) return tw::Error("读取号码异常: " + err.message());
    parser.ParseLines(lines);
  }
  auto result = std::make_shared<std::map<std::string, std::vector<std::string>>>(parser.ConvertToResult());
  return rpc::Encoder([result](json::Writer& w) {
    w.BeginObject();
    for (const auto& [play, keys] : *result) {
      w.Key(play);
      w.BeginArray();
      for (const auto& k : keys) w.String(k);
      w.EndArray();
    }
    w.EndObject();
    return tw::Error();
  });
}

rpc::Reply handlerDcCodeHit(const boost::json::value* params) { return CodeHit(params, dc::Award()); }

rpc::Reply handlerJcZqCodeHit(const boost::json::value* params) {
  return CodeHit(params, filter::utils::jczq::Award());
}

}  // namespace tw::corehub
