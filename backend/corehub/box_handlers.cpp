#include "backend/corehub/box_handlers.h"

#include "backend/corehub/state.h"
#include "backend/errors/errors.h"
#include "libs/utils/json/json.h"

namespace tw::corehub {

namespace {

namespace bj = boost::json;
namespace rpc = libs::fastjsonrpc;

const tw::Error& kNotFound = errors::NotFound();
const tw::Error kNoStore("the box store is not open");

// The "key" member when it is a non-empty string.
std::optional<std::string_view> Key(const bj::value* params) {
  if (params == nullptr || !params->is_object()) return std::nullopt;
  const auto* k = params->get_object().if_contains("key");
  if (k == nullptr || !k->is_string() || k->get_string().empty()) return std::nullopt;
  return std::string_view(k->get_string().data(), k->get_string().size());
}

// The key rules of writes: "sys." keys belong to the service.
std::optional<std::string_view> WritableKey(const bj::value* params) {
  auto k = Key(params);
  if (!k || k->starts_with("sys.")) return std::nullopt;
  return k;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = -1, lo = -1;
    if (s[i] == '%' && i + 2 < s.size() && (hi = Hex(s[i + 1])) >= 0 && (lo = Hex(s[i + 2])) >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (s[i] == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);  // a malformed escape stays as written
    }
  }
  return out;
}

std::optional<std::string> QueryArg(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    auto eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq), true) != name) continue;
    return PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

rpc::Reply HandlerStorageQuery(const bj::value* params) {
  auto key = Key(params);
  if (!key) return kNotFound;
  auto* box = state().box.get();
  if (box == nullptr) return kNoStore;
  auto value = box->Get(*key);
  if (!value || value->empty()) return rpc::Reply();
  std::string scratch;
  if (tw::json::Compact(scratch, *value)) return rpc::RawJson{std::move(*value)};
  // Values the service stores itself are plain text; the answer must stay JSON.
  return bj::value(bj::string(*value));
}

rpc::Reply HandlerStoragePut(const bj::value* params) {
  auto key = WritableKey(params);
  if (!key) return kNotFound;
  if (params->get_object().if_contains("value") == nullptr) return tw::Error("missing \"value\"");
  // The value's own text, parsed and so valid: numbers keep their spelling
  // (huge integers, 1e2, 1E400) instead of going through a double.
  auto text = rpc::RawParamsMember("value");
  if (!text) return tw::Error("missing \"value\"");
  auto* box = state().box.get();
  if (box == nullptr) return kNoStore;
  return box->Put(*key, *text);
}

rpc::Reply HandlerStorageDelete(const bj::value* params) {
  auto key = WritableKey(params);
  if (!key) return kNotFound;
  auto* box = state().box.get();
  if (box == nullptr) return kNoStore;
  return box->Delete(*key);
}

tw::Result<std::string> HandlerStorageHead(Ctx& ctx) {
  auto key = QueryArg(ctx.req.query, "key");
  if (!key || key->empty()) return kNotFound;
  auto* box = state().box.get();
  if (box == nullptr) return kNoStore;
  auto value = box->Get(*key);
  if (!value || value->empty()) return kNotFound;
  ctx.res.SetHeader("Access-Control-Allow-Origin", "*");
  return std::string();
}

}  // namespace tw::corehub
