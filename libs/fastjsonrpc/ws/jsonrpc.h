// JSON-RPC 2.0 engine: the service's method table and the dispatcher that
// turns one incoming message into the bytes of its answer. It knows nothing
// of sockets or HTTP; the /ws and /rpc transports hand it messages.
#pragma once

#include <atomic>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::libs::fastjsonrpc {

// Cancellation signal shared by the calls of one connection; the transport
// cancels it when the connection ends. A default one is never cancelled.
class CallContext {
 public:
  CallContext() = default;
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  void Cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  // "context canceled" once cancelled, else no error.
  tw::Error Err() const;

 private:
  std::atomic<bool> cancelled_{false};
};

// Bytes that already are one valid JSON value; written unchanged.
struct RawJson {
  std::string bytes;
};

// A value written by the service's general encoder: the function writes it
// into an HTML-safe writer (records in field order, maps sorted by key). A
// returned error, or a value the writer rejects, means it cannot be encoded.
using Encoder = std::function<tw::Error(tw::json::Writer&)>;

// A handler's result value (or an error's data):
// - empty: JSON null (as data: left out);
// - RawJson: copied unchanged;
// - boost::json::value: as a result written compactly, as data through the
//   general encoder;
// - Encoder: through the general encoder.
using Value = std::variant<std::monostate, RawJson, boost::json::value, Encoder>;

// The error a handler returns to choose the answer's error member.
struct RPCError {
  int64_t Code = 0;
  std::string Message;
  Value Data;  // "data", left out when empty

  // "RPCError %d: %s (%v)" with the data's JSON text, or "RPCError %d: %s".
  std::string Text() const;
};

// What a handler returns: a result value and an error, either may be empty;
// when an error is set the result is not used. A plain tw::Error answers
// with code -32000 and its text; an empty tw::Error is no error.
struct Reply {
  Reply() = default;
  Reply(RawJson raw) : result(std::move(raw)) {}                        // NOLINT(google-explicit-constructor)
  Reply(boost::json::value v) : result(std::move(v)) {}                 // NOLINT(google-explicit-constructor)
  Reply(boost::json::object o) : result(boost::json::value(std::move(o))) {}  // NOLINT
  Reply(boost::json::array a) : result(boost::json::value(std::move(a))) {}   // NOLINT
  Reply(Encoder enc) : result(std::move(enc)) {}                        // NOLINT(google-explicit-constructor)
  Reply(RPCError err) : error(std::move(err)) {}                        // NOLINT(google-explicit-constructor)
  Reply(tw::Error err) {                                                // NOLINT(google-explicit-constructor)
    if (err) error = std::move(err);
  }

  Value result;
  std::variant<std::monostate, RPCError, tw::Error> error;
};

// Scratch memory for the values a handler builds for its result; it is
// reset once the answer has been built, so nothing built in it may be kept.
using Arena = boost::json::storage_ptr;

// Handler kinds. params is the request's "params" member (an object or an
// array) or nullptr when the request has none; like the arena it is valid
// only until the handler returns.
using RPCMethodContext =
    std::function<Reply(const CallContext& ctx, const Arena& arena, const boost::json::value* params)>;
using RPCMethod = std::function<Reply(const Arena& arena, const boost::json::value* params)>;
using MethodFunc = std::function<Reply(const boost::json::value* params)>;

// One method of an object registered with RegisterObject: the method's name
// as the type spells it (CamelCase) and the member function.
template <class T>
struct ObjectMethod {
  using Call = std::function<Reply(T&, const Arena&, const boost::json::value*)>;
  ObjectMethod(std::string n, Reply (T::*fn)(const Arena&, const boost::json::value*))
      : name(std::move(n)), call(fn) {}
  ObjectMethod(std::string n, Reply (T::*fn)(const Arena&, const boost::json::value*) const)
      : name(std::move(n)), call(fn) {}

  std::string name;
  Call call;
};

// The JSON text of member `name` of the "params" object of the request that
// the calling thread is handling, exactly as the client wrote it but for the
// white space between tokens (numbers keep their spelling); nothing when the
// member is absent or no request is being handled on this thread.
std::optional<std::string> RawParamsMember(std::string_view name);

// Snake-case form of a method or type name: CodeHot -> code_hot,
// HTTPHandler -> http_handler, CodeOmitKl82m -> code_omit_kl_82_m.
std::string SnakeCase(std::string_view s);

// The registry and dispatcher. One instance serves both transports.
class JSONRPC2 {
 public:
  JSONRPC2();
  ~JSONRPC2();
  JSONRPC2(const JSONRPC2&) = delete;
  JSONRPC2& operator=(const JSONRPC2&) = delete;

  // Stores the handler under the name; the last registration of a name wins.
  void RegisterMethodContext(std::string name, RPCMethodContext handler);
  void RegisterMethod(std::string name, RPCMethod handler);
  void RegisterMethodFunc(std::string name, MethodFunc fn);

  // Registers the methods of an object under prefix + snake_case(name), the
  // prefix being prefixes[0] when given and not empty, else
  // snake_case(type name) + ".". Names that do not begin with an upper-case
  // letter, and RegisterMethod and RegisterObject, are skipped. A null
  // object is a programming error and stops the process.
  template <class T>
  void RegisterObject(std::shared_ptr<T> object, std::string_view type_name, std::vector<ObjectMethod<T>> methods,
                      const std::vector<std::string>& prefixes = {}) {
    if (!object) NullObject(type_name);
    std::vector<std::pair<std::string, RPCMethod>> table;
    table.reserve(methods.size());
    for (auto& m : methods) {
      table.emplace_back(std::move(m.name),
                         [object, call = std::move(m.call)](const Arena& arena, const boost::json::value* params) {
                           return call(*object, arena, params);
                         });
    }
    RegisterTable(type_name, std::move(table), prefixes);
  }

  // All registered names in ascending byte order.
  std::vector<std::string> GetRegisteredMethods() const;

  // The answer to one message, or no answer when it held only
  // notifications. Fails only when ctx was cancelled (its error, no answer)
  // or when a single request's result cannot be encoded.
  tw::Result<std::optional<std::string>> HandleMessageContext(const CallContext& ctx, std::string_view message);
  tw::Result<std::optional<std::string>> HandleMessage(std::string_view message);

  // The test methods ("ping", "echo" and those of TestService under the
  // prefix, "test." by default).
  void RegisterTestService(const std::vector<std::string>& prefixes = {});

  // The internal-error answer with id null and data as its "data", which the
  // transports send when HandleMessageContext fails.
  static std::string InternalErrorResponse(std::string_view data);

 private:
  struct Pools;
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Handler = std::shared_ptr<const RPCMethodContext>;

  [[noreturn]] static void NullObject(std::string_view type_name);
  // The parse-error answer to an unparsable message, with the request's id
  // when the message is spoiled only by invalid UTF-8 or a lone surrogate.
  std::string ParseErrorAnswer(std::string_view message);
  void RegisterTable(std::string_view type_name, std::vector<std::pair<std::string, RPCMethod>> table,
                     const std::vector<std::string>& prefixes);
  Handler Lookup(std::string_view name) const;

  // Dispatch helpers; they live with the parser in the source file.
  friend class Dispatch;

  std::unordered_map<std::string, Handler, StringHash, std::equal_to<>> methods_;
  mutable std::shared_mutex mu_;
  std::unique_ptr<Pools> pools_;  // parsers, arenas and answer buffers
};

}  // namespace tw::libs::fastjsonrpc
