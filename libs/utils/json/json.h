// JSON output of the service. Answers must be byte-for-byte what the clients
// expect, so every JSON text the service writes goes through this writer
// rather than Boost.JSON's serializer (which writes doubles as 2E0 and knows
// no HTML-safe mode). Boost.JSON stays the parser and value model.
#pragma once

#include <boost/json/fwd.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/utils/result.h"

namespace tw::json {

// How deeply the service's JSON texts may nest: JSON-RPC messages, tool
// request bodies and the filter trees saved from them all take this bound.
inline constexpr int kMaxDepth = 300;

// Appends s as a JSON string: quotes, backslashes and control bytes escaped,
// U+2028/U+2029 as \u escapes, each invalid UTF-8 byte as \ufffd; html_safe
// also escapes <, > and &.
void AppendString(std::string& out, std::string_view s, bool html_safe = false);

// Appends the shortest round-trip form of v (exponent form below 1e-6 and
// from 1e21 on). Returns false and appends nothing when v is NaN or infinite.
bool AppendDouble(std::string& out, double v);

// Appends src, which must be one JSON value, without insignificant white
// space (html_safe as for AppendString). Returns false when src is not valid
// JSON; out may then hold part of it.
bool Compact(std::string& out, std::string_view src, bool html_safe = false);

// Writes JSON into a caller's string, placing commas and colons itself.
class Writer {
 public:
  explicit Writer(std::string& out, bool html_safe = false) : out_(out), html_safe_(html_safe) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view s);
  void Int(int64_t v);
  void Uint(uint64_t v);
  // NaN and infinities are written as null and recorded in error().
  void Double(double v);
  void Bool(bool v);
  void Null();
  // Appends text that already is one JSON value, unchanged.
  void Raw(std::string_view json);
  // Objects keep their members' insertion order.
  void Value(const boost::json::value& v);

  // The first value that could not be written, if any.
  const tw::Error& error() const { return error_; }

 private:
  void Separate() {
    if (comma_) out_.push_back(',');
  }

  std::string& out_;
  bool html_safe_;
  bool comma_ = false;  // the next value or key follows a sibling
  tw::Error error_;
};

// v as JSON text; values the writer rejects come out as null.
std::string Serialize(const boost::json::value& v, bool html_safe = false);

}  // namespace tw::json
