/*
 * Adapts handlers that return values into route handlers that write HTTP answers. JsonResult,
 * RpcResult and RawResult each call their handler once and turn its value or error into headers
 * and a body. CacheResult and CacheJsonText build raw handlers that look in a process-wide cache
 * first and encode only on a miss, so they fit inside RawResult. Get takes another path: it lends
 * the handler a pooled RequestCtx and then writes a JSON-RPC envelope from the Result or Error
 * left in it.
 */
#include "backend/corehub/wrap.h"

#include <atomic>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <mutex>
#include <vector>

#include "backend/cfg/build.h"
#include "backend/errors/errors.h"
#include "libs/utils/hash/hash.h"
#include "libs/utils/msgpack/msgpack.h"
#include "libs/utils/request.h"

namespace tw::corehub {
namespace {

constexpr std::string_view kJsonType = "application/json; charset=UTF-8";
constexpr std::string_view kMsgpackType = "application/msgpack; charset=UTF-8";

// The 400 and 503 answers replace whatever the handler had set.
void PlainAnswer(libs::fs::Response& res, int status, std::string body) {
  res.status = status;
  // This also drops the cross-origin header and the content type set earlier, so a plain answer
  // carries just the type set below.
  res.headers.clear();
  res.SetHeader("Content-Type", "text/plain; charset=utf-8");
  res.body = std::move(body);
}

void Unavailable(libs::fs::Response& res) { PlainAnswer(res, 503, "Service Unavailable"); }

// The request's own Content-Type picks the answer's encoding, by exact match: a value with a
// charset added falls back to JSON.
bool WantsMsgpack(const libs::fs::Request& req) { return req.Header("Content-Type") == "application/msgpack"; }

boost::json::value ErrorEnvelope(const tw::Error& err) {
  boost::json::object e;
  e["code"] = 0;
  e["message"] = err.message();
  boost::json::object env;
  env["error"] = std::move(e);
  return env;
}

// What Rpc makes of a failure: a lone "error" member holding code and message.
bool IsErrorEnvelope(const boost::json::value& v) {
  const auto* o = v.if_object();
  // The size check keeps a value that has further members next to "error" an ordinary answer. The
  // test goes by shape alone, so a handler's own value of this shape counts as a failure too.
  if (o == nullptr || o->size() != 1) return false;
  const auto* e = o->if_contains("error");
  return e != nullptr && e->is_object() && e->get_object().contains("code") && e->get_object().contains("message");
}

// Guards the pointer, not the cache behind it; calls into the cache run outside this lock.
std::mutex cache_mu;
std::shared_ptr<libs::fs::cache::Cache> response_cache;

// -1: follow the build; 0 or 1: chosen by a test.
std::atomic<int> release_override{-1};

}  // namespace

bool IsRelease() {
  int v = release_override.load(std::memory_order_relaxed);
  return v < 0 ? tw::cfg::IsRelease() : v == 1;
}

void SetReleaseForTesting(std::optional<bool> release) { release_override = release ? (*release ? 1 : 0) : -1; }

void SetResponseCache(std::shared_ptr<libs::fs::cache::Cache> cache) {
  std::lock_guard lock(cache_mu);
  response_cache = std::move(cache);
}

std::shared_ptr<libs::fs::cache::Cache> ResponseCache() {
  std::lock_guard lock(cache_mu);
  // The copy shares ownership, so a request that is using the old cache keeps it alive when
  // SetResponseCache swaps in another.
  return response_cache;
}

libs::fs::RouteHandler JsonResult(ValueHandler handler) {
  return [handler = std::move(handler)](libs::fs::Request& req, libs::fs::Response& res, const libs::fs::Params& p) {
    Ctx c{req, res, p};
    auto v = handler(c);
    if (!v) {
      PlainAnswer(res, 400, v.error().message());
      return;
    }
    res.SetHeader("Access-Control-Allow-Origin", "*");
    // The call yields an error when the value cannot be written, and the 503 then replaces what
    // was set so far.
    if (libs::utils::JSON(res, *v)) Unavailable(res);
  };
}

// The wrapped handler never returns an error: a failure becomes a value such as
// {"error":{"code":0,"message":"..."}}. An outer wrapper therefore treats it as an ordinary
// answer, which is why CacheResult has to inspect the value.
ValueHandler Rpc(ValueHandler handler) {
  return [handler = std::move(handler)](Ctx& c) -> tw::Result<boost::json::value> {
    auto v = handler(c);
    if (!v) return ErrorEnvelope(v.error());
    boost::json::object env;
    env["result"] = std::move(*v);
    return boost::json::value(std::move(env));
  };
}

libs::fs::RouteHandler RpcResult(ValueHandler handler) {
  return [handler = std::move(handler)](libs::fs::Request& req, libs::fs::Response& res, const libs::fs::Params& p) {
    Ctx c{req, res, p};
    auto v = handler(c);
    res.SetHeader("Access-Control-Allow-Origin", "*");
    // A failing handler is still answered in an envelope. The 503 below is left for an envelope
    // that cannot be built or encoded.
    auto env = v ? errors::NewSuccess(*v) : tw::Result<errors::Response>(errors::NewError(v.error()));
    auto body = env ? errors::Marshal(*env) : tw::Result<std::string>(env.error());
    if (!body) {
      Unavailable(res);
      return;
    }
    res.SetHeader("Content-Type", std::string(kJsonType));
    res.body += *body;
  };
}

libs::fs::RouteHandler RawResult(RawHandler handler) {
  return [handler = std::move(handler)](libs::fs::Request& req, libs::fs::Response& res, const libs::fs::Params& p) {
    Ctx c{req, res, p};
    auto b = handler(c);
    if (!b) {
      // Unlike JsonResult, this answer does not pass the error text on to the client.
      PlainAnswer(res, 400, "");
      return;
    }
    res.SetHeader("Access-Control-Allow-Origin", "*");
    // An object or array is recognized by its first byte. Other content keeps the type the handler
    // set; a MessagePack map or array begins with a byte of 0x80 or above and so is not mistaken
    // for JSON.
    if (!b->empty() && (b->front() == '{' || b->front() == '[')) res.SetHeader("Content-Type", std::string(kJsonType));
    res.body = std::move(*b);
  };
}

// Sets the content type before encoding, so the header is there even if encoding fails. RawResult
// clears it again when it answers the error.
tw::Result<std::string> Marshal(Ctx& c, const boost::json::value& v) {
  if (WantsMsgpack(c.req)) {
    c.res.SetHeader("Content-Type", std::string(kMsgpackType));
    return libs::msgpack::Encode(v);
  }
  c.res.SetHeader("Content-Type", std::string(kJsonType));
  std::string out;
  tw::json::Writer w(out, true);
  w.Value(v);
  if (w.error()) return w.error();
  return out;
}

std::string Key(const libs::fs::Request& req) {
  std::string material;
  std::string_view method = req.method.empty() ? std::string_view("GET") : std::string_view(req.method);
  bool msgpack = WantsMsgpack(req);
  // A JSON GET is keyed by its URI alone. Other requests get the method and encoding in front, so
  // a POST of body x is keyed by "POST json ", the URI, a line feed and x. Without the encoding in
  // the key, a MessagePack client could receive cached JSON. An empty method counts as GET.
  if (method != "GET" || msgpack) {
    material.append(method).append(msgpack ? " msgpack " : " json ");
  }
  material += libs::utils::FullURI(req);
  if (!req.body.empty()) {
    material.push_back('\n');
    material += req.body;
  }
  return libs::hash::SHA1(material);
}

namespace {

// The cached answer of the request, or the encoded bytes that produce()
// makes (clearing keep for an answer that must not be kept).
tw::Result<std::string> Cached(Ctx& c, std::chrono::nanoseconds duration,
                               const std::function<tw::Result<std::string>(bool& keep)>& produce) {
  // Development builds always compute, so changes show at once.
  std::shared_ptr<libs::fs::cache::Cache> cache = IsRelease() ? ResponseCache() : nullptr;
  std::string key;
  if (cache) {
    key = Key(c.req);
    if (auto hit = cache->Get(key)) {
      // The key holds the encoding: answer with the type a miss would have.
      c.res.SetHeader("Content-Type", std::string(WantsMsgpack(c.req) ? kMsgpackType : kJsonType));
      return std::move(*hit);
    }
  }
  bool keep = true;
  auto bytes = produce(keep);
  // Errors leave before the store below, so a failed request is computed afresh next time. No lock
  // is held while producing, so two simultaneous misses both compute and both store.
  if (!bytes) return bytes.error();
  if (cache && keep) cache->SetTimeout(key, *bytes, duration);
  return bytes;
}

}  // namespace

// The handler runs on a miss only, so its value should depend on nothing but what Key covers:
// method, encoding, URI and body.
RawHandler CacheResult(ValueHandler handler, std::chrono::nanoseconds duration) {
  return [handler = std::move(handler), duration](Ctx& c) -> tw::Result<std::string> {
    return Cached(c, duration, [&](bool& keep) -> tw::Result<std::string> {
      auto v = handler(c);
      if (!v) return v.error();
      // A failure (say, a draw history not yet loaded) must not outlive its cause.
      keep = !IsErrorEnvelope(*v);
      return Marshal(c, *v);
    });
  };
}

// JSON clients get the handler's text as it is, without a parse, while MessagePack clients need it
// parsed and encoded again. The keep flag is ignored, so any text that encodes is cached; a
// handler that wants an answer left out has to return an error.
RawHandler CacheJsonText(JsonTextHandler handler, std::chrono::nanoseconds duration) {
  return [handler = std::move(handler), duration](Ctx& c) -> tw::Result<std::string> {
    return Cached(c, duration, [&](bool&) -> tw::Result<std::string> {
      auto text = handler(c);
      if (!text) return text.error();
      if (!WantsMsgpack(c.req)) {
        c.res.SetHeader("Content-Type", std::string(kJsonType));
        return text;
      }
      boost::system::error_code ec;
      auto v = boost::json::parse(*text, ec);
      if (ec) return tw::Error(ec.message());
      return Marshal(c, v);
    });
  };
}

// ---- Request-context envelope ----

namespace {

// The envelope's message text: JSON string escaping with "<" and "'" as
// \u escapes; everything else, UTF-8 included, as it is.
void AppendMessage(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out.push_back('"');
  // The byte must be unsigned: as a signed char, a UTF-8 byte such as 0xC3 would be negative, pass
  // the test for control characters and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '<': out += "\\u003c"; break;
      case '\'': out += "\\u0027"; break;
      default:
        if (c < 0x20) {
          // Writes the two hex digits by halves: 0x1f gives digits 1 and f, so the escape ends in
          // 001f.
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

// Returns a pointer to the value inside a, or to tmp after copying an object, array or string into
// it. Both must outlive the use of the pointer. Null means that a holds some other type.
const boost::json::value* AsJsonValue(const std::any& a, boost::json::value& tmp) {
  if (const auto* v = std::any_cast<boost::json::value>(&a)) return v;
  if (const auto* o = std::any_cast<boost::json::object>(&a)) return &(tmp = *o);
  if (const auto* r = std::any_cast<boost::json::array>(&a)) return &(tmp = *r);
  if (const auto* s = std::any_cast<boost::json::string>(&a)) return &(tmp = *s);
  return nullptr;
}

// A parsed JSON value in compact form.
tw::Error WriteCompact(std::string& out, const boost::json::value& v) {
  tw::json::Writer w(out);
  w.Value(v);
  return w.error();
}

// Any other value through the general encoder, HTML-safe, and a line feed.
tw::Error WriteEncoded(std::string& out, const std::any& a) {
  // Encoding goes to a scratch string first, so out is unchanged when the value turns out not to
  // be encodable.
  std::string tmp;
  tw::json::Writer w(tmp, true);
  tw::Error err;
  // any_cast matches the exact type and does no conversion, so long and long long need separate
  // branches even where they have the same width. A type not listed, such as short, ends in the
  // error branch.
  if (!a.has_value()) {
    w.Null();
  } else if (const auto* s = std::any_cast<std::string>(&a)) {
    w.String(*s);
  } else if (const auto* cs = std::any_cast<const char*>(&a)) {
    if (*cs == nullptr) {
      w.Null();
    } else {
      w.String(*cs);
    }
  } else if (const auto* sv = std::any_cast<std::string_view>(&a)) {
    w.String(*sv);
  } else if (const auto* b = std::any_cast<bool>(&a)) {
    w.Bool(*b);
  } else if (const auto* i = std::any_cast<int>(&a)) {
    w.Int(*i);
  } else if (const auto* l = std::any_cast<long>(&a)) {
    w.Int(*l);
  } else if (const auto* ll = std::any_cast<long long>(&a)) {
    w.Int(*ll);
  } else if (const auto* u = std::any_cast<unsigned>(&a)) {
    w.Uint(*u);
  } else if (const auto* ul = std::any_cast<unsigned long>(&a)) {
    w.Uint(*ul);
  } else if (const auto* ull = std::any_cast<unsigned long long>(&a)) {
    w.Uint(*ull);
  } else if (const auto* d = std::any_cast<double>(&a)) {
    w.Double(*d);
  } else if (const auto* f = std::any_cast<float>(&a)) {
    w.Double(*f);
  } else if (const auto* enc = std::any_cast<Encoder>(&a)) {
    // An empty Encoder writes null; the comma expression then supplies the empty error.
    err = *enc ? (*enc)(w) : (w.Null(), tw::Error());
  } else {
    err = tw::Errorf("json: unsupported type: %s", a.type().name());
  }
  if (!err) err = w.error();
  if (err) return err;
  out += tmp;
  // The line feed lands inside the envelope, between the value and the next comma, where JSON
  // allows white space.
  out.push_back('\n');
  return {};
}

// One result or data value by its kind.
tw::Error WriteAny(std::string& out, const std::any& a) {
  boost::json::value tmp;
  if (const auto* v = AsJsonValue(a, tmp)) return WriteCompact(out, *v);
  if (const auto* raw = std::any_cast<RawJson>(&a)) {
    // The bytes are copied without a check, so whoever fills in RawJson must supply one complete
    // JSON value.
    out += raw->bytes;
    return {};
  }
  return WriteEncoded(out, a);
}

// Leaves the object open so that writeError can append a "data" member; the caller has to add the
// closing brace.
void WriteCodeMessage(std::string& out, int64_t code, std::string_view message) {
  out += "{\"code\":";
  out += std::to_string(code);
  out += ",\"message\":";
  AppendMessage(out, message);
}

struct CtxPool {
  std::mutex mu;
  std::vector<std::unique_ptr<RequestCtx>> free;
};

CtxPool& ThePool() {
  static CtxPool* p = new CtxPool;  // request workers use it until the process ends
  return *p;
}

}  // namespace

std::string RpcError::Text() const { return std::to_string(Code) + ": " + Message; }

RequestCtx::RequestCtx() = default;

tw::Result<const boost::json::value*> RequestCtx::ParseParams() {
  // The body is parsed at most once with success, and later calls return the same pointer, which
  // stays valid until Reset. Empty params give a null pointer rather than an error, so callers
  // must tell the two apart.
  if (parsed_) return &*parsed_;
  if (Params.empty()) return static_cast<const boost::json::value*>(nullptr);
  // The parsed value takes its memory from Arena, which ties its life to this context.
  pr.reset(boost::json::storage_ptr(&Arena));
  boost::system::error_code ec;
  pr.write(Params.data(), Params.size(), ec);
  if (ec) {
    pr.reset();
    return tw::Error(ec.message());
  }
  parsed_.emplace(pr.release());
  return &*parsed_;
}

void RequestCtx::writeResult(std::string& out) {
  // An empty id means that no answer is wanted, so nothing is written. Serve sets the id to
  // "null", which is not empty.
  if (id.empty()) return;
  size_t start = out.size();
  out += "{\"jsonrpc\":\"2.0\",\"result\":";
  if (tw::Error err = WriteAny(out, Result)) {
    // Cuts off the half-written result envelope, so that out holds one complete error envelope
    // instead of two fragments.
    out.resize(start);
    Error = err;
    writeError(out);
    return;
  }
  out += ",\"id\":";
  out += id;
  out += "}";
}

void RequestCtx::writeError(std::string& out) {
  if (id.empty()) return;
  out += "{\"jsonrpc\":\"2.0\",\"error\":";
  // Marks the place just after "error":, so a failed encoding can be cut back to here and replaced
  // without writing the envelope's start again.
  size_t member = out.size();
  boost::json::value tmp;
  if (const auto* v = AsJsonValue(Error, tmp)) {
    if (WriteCompact(out, *v)) {
      out.resize(member);
      WriteCodeMessage(out, -32603, "Internal error");
      out += "}";
    }
  } else if (const auto* raw = std::any_cast<RawJson>(&Error)) {
    out += raw->bytes;
  } else if (const auto* rec = std::any_cast<RpcError>(&Error)) {
    std::string data;
    tw::Error data_err;
    if (rec->Data.has_value()) data_err = WriteAny(data, rec->Data);
    if (data_err) {
      // If the extra data cannot be encoded, the encoding error is reported in place of the
      // original code and message.
      WriteCodeMessage(out, -32000, data_err.message());
    } else {
      WriteCodeMessage(out, rec->Code, rec->Message);
      if (!data.empty()) {
        out += ",\"data\":";
        out += data;
      }
    }
    out += "}";
  } else if (const auto* err = std::any_cast<tw::Error>(&Error)) {
    WriteCodeMessage(out, -32000, err->message());
    out += "}";
  } else if (const auto* env = std::any_cast<errors::Error>(&Error)) {
    WriteCodeMessage(out, -32000, env->Text());
    out += "}";
  } else if (WriteEncoded(out, Error)) {
    // Reached only when encoding failed. On success WriteEncoded has already put the value in
    // place, and the chain ends there.
    out.resize(member);
    WriteCodeMessage(out, -32603, "Internal error");
    out += "}";
  }
  out += ",\"id\":";
  out += id;
  out += "}";
}

void RequestCtx::Reset() {
  // Values that live in the arena go before it is released.
  parsed_.reset();
  pr.reset();
  request = nullptr;
  Result.reset();
  Error.reset();
  Arena.release();
  id.clear();
  Method.clear();
  Params = {};
  Ctx = nullptr;
  // A huge answer should not stay reserved in an idle pooled context.
  if (w.capacity() > (std::size_t{1} << 20)) std::string().swap(w);
  w.clear();
}

class RequestCtxAccess {
 public:
  static void Serve(const RequestHandler& handler, Ctx& c) {
    CtxPool& pool = ThePool();
    std::unique_ptr<RequestCtx> rc;
    {
      // The lock covers just the pop, so handlers run side by side, each on a context of its own.
      std::lock_guard lock(pool.mu);
      if (!pool.free.empty()) {
        rc = std::move(pool.free.back());
        pool.free.pop_back();
      }
    }
    if (!rc) rc = std::make_unique<RequestCtx>();
    // The context goes back clean on every path.
    struct Back {
      std::unique_ptr<RequestCtx>& rc;
      ~Back() {
        // Cleaning happens before the pool's lock is taken, so other requests do not wait for it.
        rc->Reset();
        CtxPool& pool = ThePool();
        std::lock_guard lock(pool.mu);
        // At most 64 idle contexts are kept. Beyond that, rc keeps ownership and the context is
        // freed when Serve returns.
        if (pool.free.size() < 64) pool.free.push_back(std::move(rc));
      }
    } back{rc};

    rc->Ctx = &c;
    c.res.SetHeader("Content-Type", std::string(kJsonType));
    rc->id = "null";
    rc->Params = c.req.body;
    try {
      handler(*rc);
    } catch (...) {
      // The exception's own text is not sent to the client. Setting Error also overrules a Result
      // the handler may have stored before it threw.
      rc->Error = RpcError{-32603, "Internal error", {}};
    }
    if (rc->Error.has_value()) {
      rc->writeError(rc->w);
    } else {
      rc->writeResult(rc->w);
    }
    // The copy has to be made here, since the guard clears w when this function ends.
    c.res.body += rc->w;
  }
};

libs::fs::RouteHandler Get(RequestHandler handler) {
  return [handler = std::move(handler)](libs::fs::Request& req, libs::fs::Response& res, const libs::fs::Params& p) {
    Ctx c{req, res, p};
    RequestCtxAccess::Serve(handler, c);
  };
}

}  // namespace tw::corehub
