// Result wrappers: they turn a handler that returns a value (or bytes) and
// an error into a route handler, and fix the answer's status, content type,
// CORS header and body. Also the request-context envelope Get, which
// answers {"jsonrpc":"2.0","result"|"error":...,"id":null}.
#pragma once

#include <any>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/corehub/ctx.h"
#include "libs/fs/cache/cache.h"
#include "libs/fs/router.h"
#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::corehub {

// A handler's value is encoded as JSON, or as MessagePack when the client
// asks for it (see Marshal).
using ValueHandler = std::function<tw::Result<boost::json::value>(Ctx&)>;
using RawHandler = std::function<tw::Result<std::string>(Ctx&)>;

// Error: 400 with the error's text (plain text). Otherwise
// "Access-Control-Allow-Origin: *" and the value as JSON; 503 "Service
// Unavailable" when it cannot be encoded.
libs::fs::RouteHandler JsonResult(ValueHandler handler);

// The envelope value, never an error: {"error":{"code":0,"message":TEXT}}
// or {"result":VALUE}. Used inside JsonResult or CacheResult.
ValueHandler Rpc(ValueHandler handler);

// "Access-Control-Allow-Origin: *" and the JSON envelope with status 200;
// 503 "Service Unavailable" when it cannot be encoded.
libs::fs::RouteHandler RpcResult(ValueHandler handler);

// Error: 400 with an empty body. Otherwise "Access-Control-Allow-Origin: *",
// a JSON content type when the bytes begin with "{" or "[", and the bytes.
libs::fs::RouteHandler RawResult(RawHandler handler);

// For RawResult: the handler's value encoded by Marshal. In release builds
// with a response cache installed, answers are kept for the duration under
// Key of the request; a hit is answered without calling the handler. Error
// envelopes ({"error":{"code","message"}}) are not kept.
RawHandler CacheResult(ValueHandler handler, std::chrono::nanoseconds duration);

// A handler that writes its answer as JSON text itself: an answer of
// millions of members (a trend table) is too large for a value tree.
using JsonTextHandler = std::function<tw::Result<std::string>(Ctx&)>;

// CacheResult for a handler that writes JSON text: JSON clients get the text
// as it is, MessagePack clients its MessagePack form.
RawHandler CacheJsonText(JsonTextHandler handler, std::chrono::nanoseconds duration);

// MessagePack with "Content-Type: application/msgpack; charset=UTF-8" when
// the request's "Content-Type" is exactly "application/msgpack"; JSON with
// "application/json; charset=UTF-8" otherwise.
tw::Result<std::string> Marshal(Ctx& c, const boost::json::value& v);

// The response-cache key: 40 lowercase hexadecimal digits of SHA-1 over
// the request's full URI and body. Requests other than GET, and requests
// for MessagePack, put the method and the answer encoding in front, so
// they never share an entry with a GET answered in JSON; a body follows the
// URI after a line feed (no URI holds one), so a query and a body never run
// into each other. A GET without a body is the digest of its URI alone.
std::string Key(const libs::fs::Request& req);

// The process-wide response cache, installed by start-up (null: no caching).
void SetResponseCache(std::shared_ptr<libs::fs::cache::Cache> cache);
std::shared_ptr<libs::fs::cache::Cache> ResponseCache();

// The build kind the wrappers and the middleware follow: cfg::IsRelease()
// unless a test has chosen one.
bool IsRelease();
void SetReleaseForTesting(std::optional<bool> release);

// ---- Request-context envelope ----

// Bytes that already are one JSON value; written unchanged.
struct RawJson {
  std::string bytes;
};

// Writes a value through the service's general encoder (an HTML-safe
// writer); a returned error means it cannot be encoded.
using Encoder = std::function<tw::Error(tw::json::Writer&)>;

// The error record of the envelope; its text is "CODE: MESSAGE".
struct RpcError {
  int64_t Code = 0;
  std::string Message;
  std::any Data;  // "data", left out when empty; kinds as for RequestCtx::Result

  std::string Text() const;
};

// What a Get handler sees. It reads its input with ParamsUnmarshal or from
// Ctx, and reports through Result or Error.
//
// Result may hold: nothing (null); a boost::json value (written compactly);
// RawJson (copied); or any other value, written by the general encoder in
// HTML-safe mode followed by a line feed: std::string, const char*, bool,
// integers, double, or an Encoder for a record.
//
// Error may hold: a boost::json value or RawJson (the whole error member);
// an RpcError; a tw::Error or errors::Error (code -32000 and the text); or
// any other value as for Result (the whole error member). Setting a text
// (std::string) is not an error message: use tw::Error for that.
class RequestCtx {
 public:
  RequestCtx();
  RequestCtx(const RequestCtx&) = delete;
  RequestCtx& operator=(const RequestCtx&) = delete;

  boost::json::value request;  // a parsed JSON-RPC request; Get leaves it null
  std::string id;              // the raw id; empty means nothing is written
  corehub::Ctx* Ctx = nullptr;
  // Scratch memory for the result; released when the context is returned.
  boost::json::monotonic_resource Arena;
  std::string Method;
  std::string_view Params;  // Get: the request body
  std::any Error;
  std::any Result;

  // The parameters parsed (once) into the arena; null when there are none.
  tw::Result<const boost::json::value*> ParseParams();

  // Decodes the parameters into target with boost::json::value_to (the
  // record's tag_invoke). Without parameters target is left as it is.
  template <class T>
  tw::Error ParamsUnmarshal(T& target) {
    auto v = ParseParams();
    if (!v) return v.error();
    if (*v == nullptr) return {};
    try {
      target = boost::json::value_to<T>(**v);
    } catch (const std::exception& e) {
      return tw::Error(e.what());
    }
    return {};
  }

 private:
  friend class RequestCtxAccess;

  void writeResult(std::string& out);
  void writeError(std::string& out);
  void Reset();

  boost::json::parser pr;
  std::string w;  // the envelope being written
  std::optional<boost::json::value> parsed_;
};

using RequestHandler = std::function<void(RequestCtx&)>;

// Serves a request with a pooled context: "Content-Type:
// application/json; charset=UTF-8", id null, the handler run (an exception
// becomes code -32603 "Internal error"), then the error envelope when
// Error holds anything, else the result envelope, appended to the body.
// The status is left to the handler.
libs::fs::RouteHandler Get(RequestHandler handler);

}  // namespace tw::corehub
