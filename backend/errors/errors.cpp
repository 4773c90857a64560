#include "backend/errors/errors.h"

#include <boost/json/parse.hpp>

#include "libs/utils/json/json.h"

namespace tw::errors {

const tw::Error& NotFound() {
  static const tw::Error err("not found");
  return err;
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// The end of the string that starts at s[i] (its opening quote).
size_t SkipString(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// The end of the value that starts at s[i]; s is known to be valid JSON.
size_t SkipValue(std::string_view s, size_t i) {
  if (s[i] == '"') return SkipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        i = SkipString(s, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return s.size();
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && !IsSpace(s[i])) ++i;
  return i;
}

// The raw text of the last top-level member named key of a valid JSON object.
std::string_view RawMember(std::string_view s, std::string_view key) {
  std::string_view found;
  size_t i = SkipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return found;
  i = SkipSpace(s, i + 1);
  while (i < s.size() && s[i] == '"') {
    size_t key_end = SkipString(s, i);
    std::string_view raw_key = s.substr(i, key_end - i);
    bool match;
    if (raw_key.find('\\') == std::string_view::npos) {
      match = raw_key.substr(1, raw_key.size() - 2) == key;
    } else {
      boost::json::value k = boost::json::parse(raw_key);
      match = k.get_string() == key;
    }
    i = SkipSpace(s, key_end);
    i = SkipSpace(s, i + 1);  // the colon
    size_t value_end = SkipValue(s, i);
    if (match) found = s.substr(i, value_end - i);
    i = SkipSpace(s, value_end);
    if (i < s.size() && s[i] == ',') i = SkipSpace(s, i + 1);
  }
  return found;
}

tw::Error DecodeError(const boost::json::value& v, Error& out) {
  if (!v.is_object()) return tw::Error("json: cannot unmarshal the \"error\" member: not an object");
  const auto& o = v.get_object();
  if (const auto* code = o.if_contains("code"); code && !code->is_null()) {
    if (code->is_int64()) {
      out.Code = code->get_int64();
    } else if (code->is_uint64()) {
      return tw::Error("json: the \"code\" member overflows a signed 64-bit integer");
    } else if (code->is_double() && code->get_double() == static_cast<double>(static_cast<int64_t>(code->get_double()))) {
      out.Code = static_cast<int64_t>(code->get_double());
    } else {
      return tw::Error("json: the \"code\" member is not an integer");
    }
  }
  if (const auto* msg = o.if_contains("message"); msg && !msg->is_null()) {
    if (!msg->is_string()) return tw::Error("json: the \"message\" member is not a string");
    out.Message = std::string(msg->get_string());
  }
  if (const auto* data = o.if_contains("data")) out.Data = *data;
  return {};
}

}  // namespace

tw::Result<Response> NewSuccess(const boost::json::value& value) {
  Response r;
  tw::json::Writer w(r.Result, true);
  w.Value(value);
  if (w.error()) return w.error();
  return r;
}

Response NewError(const tw::Error& err) {
  Response r;
  r.Error = Error{0, err.message(), nullptr};
  return r;
}

Response NewError(const Error& err) {
  Response r;
  r.Error = err;
  return r;
}

tw::Result<std::string> Marshal(const Response& response) {
  std::string out;
  tw::json::Writer w(out, true);
  w.BeginObject();
  if (response.Error) {
    w.Key("error");
    w.BeginObject();
    w.Key("code");
    w.Int(response.Error->Code);
    w.Key("message");
    w.String(response.Error->Message);
    if (!response.Error->Data.is_null()) {
      w.Key("data");
      w.Value(response.Error->Data);
    }
    w.EndObject();
  }
  if (!response.Result.empty()) {
    w.Key("result");
    std::string compact;
    if (!tw::json::Compact(compact, response.Result, true)) return tw::Error("json: invalid raw JSON in \"result\"");
    w.Raw(compact);
  }
  if (!response.Id.is_null()) {
    w.Key("id");
    w.Value(response.Id);
  }
  w.EndObject();
  if (w.error()) return w.error();
  return out;
}

tw::Result<std::string> Unmarshal(std::string_view data, Error* envelope_error) {
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(data, ec);
  if (ec) return tw::Error(ec.message());
  if (v.is_null()) return std::string();
  if (!v.is_object()) return tw::Error("json: cannot unmarshal the envelope: not an object");
  if (const auto* e = v.get_object().if_contains("error"); e && !e->is_null()) {
    Error decoded;
    if (tw::Error err = DecodeError(*e, decoded)) return err;
    tw::Error text(decoded.Message);
    if (envelope_error) *envelope_error = std::move(decoded);
    return text;
  }
  return std::string(RawMember(data, "result"));
}

}  // namespace tw::errors
