#include "libs/fastjsonrpc/ws/jsonrpc.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace tw::libs::fastjsonrpc {
namespace {

namespace bj = boost::json;

constexpr std::string_view kParseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
constexpr std::string_view kInvalidRequest =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
constexpr std::string_view kNotObjectOrArray =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request","data":"Request must be object or array"}})";
static_assert(kParseError.size() == 75 && kInvalidRequest.size() == 79);

constexpr int kMaxDepth = tw::json::kMaxDepth;
constexpr size_t kBatchReserve = 1024;

std::string_view View(const bj::string& s) { return {s.data(), s.size()}; }

// A small concurrent free list; what goes back is reset by the caller.
template <class T>
class Pool {
 public:
  std::unique_ptr<T> Get() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        auto p = std::move(free_.back());
        free_.pop_back();
        return p;
      }
    }
    return std::make_unique<T>();
  }

  void Put(std::unique_ptr<T> p) {
    std::lock_guard lock(mu_);
    // Beyond a burst's worth the objects are dropped, so the pool shrinks again.
    if (free_.size() < kKeep) free_.push_back(std::move(p));
  }

 private:
  static constexpr size_t kKeep = 256;
  std::mutex mu_;
  std::vector<std::unique_ptr<T>> free_;
};

// An object taken from a pool and given back, reset, on every path.
template <class T>
class Lease {
 public:
  explicit Lease(Pool<T>& pool) : pool_(pool), p_(pool.Get()) {}
  ~Lease() {
    p_->Reset();
    pool_.Put(std::move(p_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  T* operator->() { return p_.get(); }
  T& operator*() { return *p_; }

 private:
  Pool<T>& pool_;
  std::unique_ptr<T> p_;
};

// The text of a numeric "id" as the client wrote it, so that answers carry
// it unchanged (1.0 stays 1.0, huge integers keep every digit). element is
// the index within a batch, 0 for a single request.
struct IdText {
  size_t element;
  std::string text;
};

// Builds the document like Boost's own parser and also notes the texts of
// numeric ids of the request objects. Doubles are re-read from their text
// with from_chars, which rounds correctly.
class DocHandler {
 public:
  static constexpr std::size_t max_object_size = bj::object::max_size();
  static constexpr std::size_t max_array_size = bj::array::max_size();
  static constexpr std::size_t max_key_size = bj::string::max_size();
  static constexpr std::size_t max_string_size = bj::string::max_size();

  void Reset(bj::storage_ptr sp) {
    st.reset(std::move(sp));
    depth_ = 0;
    top_array_ = false;
    next_is_id_ = false;
    in_string_ = false;
    next_element_ = 0;
    element_ = 0;
    key_.clear();
    num_.clear();
    ids.clear();
  }

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code&) {
    BeginValue();
    if (depth_++ == 0) top_array_ = false;
    return true;
  }
  bool on_object_end(std::size_t n, bj::error_code&) {
    --depth_;
    st.push_object(n);
    return true;
  }
  bool on_array_begin(bj::error_code&) {
    BeginValue();
    if (depth_++ == 0) top_array_ = true;
    return true;
  }
  bool on_array_end(std::size_t n, bj::error_code&) {
    --depth_;
    st.push_array(n);
    return true;
  }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    st.push_chars(s);
    if (EnvelopeLevel()) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    st.push_key(s);
    next_is_id_ = false;
    if (EnvelopeLevel()) {
      key_.append(s.data(), s.size());
      next_is_id_ = key_ == "id";
      key_.clear();
    }
    return true;
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (!in_string_) BeginValue();
    in_string_ = true;
    st.push_chars(s);
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    if (!in_string_) BeginValue();
    in_string_ = false;
    st.push_string(s);
    return true;
  }

  bool on_number_part(bj::string_view s, bj::error_code&) {
    num_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, bj::string_view s, bj::error_code&) {
    Number(s);
    st.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, bj::string_view s, bj::error_code&) {
    Number(s);
    st.push_uint64(u);
    return true;
  }
  bool on_double(double d, bj::string_view s, bj::error_code&) {
    std::string_view text = Number(s);
    double exact;
    auto r = std::from_chars(text.data(), text.data() + text.size(), exact);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) d = exact;
    st.push_double(d);
    return true;
  }

  bool on_bool(bool b, bj::error_code&) {
    BeginValue();
    st.push_bool(b);
    return true;
  }
  bool on_null(bj::error_code&) {
    BeginValue();
    st.push_null();
    return true;
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

  bj::value_stack st;
  std::vector<IdText> ids;  // in element order

 private:
  // Keys at this level are members of a request object: the top object, or
  // an element of the top array.
  bool EnvelopeLevel() const { return top_array_ ? depth_ == 2 : depth_ == 1; }

  // Every value (scalar or container) starts here exactly once.
  bool BeginValue() {
    bool id = next_is_id_;
    next_is_id_ = false;
    if (top_array_ && depth_ == 1) element_ = next_element_++;
    return id;
  }

  std::string_view Number(bj::string_view last) {
    bool id = BeginValue();
    std::string_view text(last.data(), last.size());
    if (!num_.empty()) {
      num_.append(last.data(), last.size());
      text = num_;
    }
    if (id) ids.push_back({top_array_ ? element_ : 0, std::string(text)});
    if (!num_.empty()) {
      number_.swap(num_);
      num_.clear();
      return number_;
    }
    return text;
  }

  int depth_ = 0;
  bool top_array_ = false;
  bool next_is_id_ = false;
  bool in_string_ = false;
  size_t next_element_ = 0;
  size_t element_ = 0;
  std::string key_;
  std::string num_;     // parts of a number split across buffers
  std::string number_;  // the last such number, whole
};

bj::parse_options ParseOptions() {
  bj::parse_options opt;
  opt.max_depth = kMaxDepth;
  return opt;
}

// A pooled parser; it owns the values of the last text that it parsed.
// A scratch resource over a fixed first buffer. Reset makes it anew: a
// released resource keeps doubling the size of its next block, so a pooled
// one would soon ask for more memory than there is.
struct Scratch {
  Scratch() { mr.emplace(buffer, sizeof buffer); }
  void Reset() { mr.emplace(buffer, sizeof buffer); }
  bj::memory_resource* get() { return &*mr; }

  unsigned char buffer[4096];
  std::optional<bj::monotonic_resource> mr;
};

struct Parser {
  Parser() : p(ParseOptions()) {}

  // The document, or nullopt when msg is not one JSON text.
  std::optional<bj::value> Parse(std::string_view msg) {
    try {
      p.reset();
      p.handler().Reset(bj::storage_ptr(mr.get()));
      bj::error_code ec;
      size_t n = p.write_some(false, msg.data(), msg.size(), ec);
      if (ec || n != msg.size()) return std::nullopt;
      return p.handler().st.release();
    } catch (const std::exception&) {
      return std::nullopt;  // a limit of the value model; the text counts as unparsable
    }
  }

  // The text of the numeric id of batch element e (0 for a single request).
  std::string_view IdTextOf(size_t e) const {
    const auto& ids = p.handler().ids;
    auto it = std::upper_bound(ids.begin(), ids.end(), e, [](size_t x, const IdText& t) { return x < t.element; });
    if (it == ids.begin() || std::prev(it)->element != e) return {};
    return std::prev(it)->text;  // the last of duplicate ids, as the document keeps it
  }

  void Reset() {
    p.handler().Reset(bj::storage_ptr());
    mr.Reset();
  }

  Scratch mr;
  bj::basic_parser<DocHandler> p;
};

// A pooled arena for the values that handlers build; sp keeps pointing at
// the same place when the resource is made anew.
struct ArenaSlot {
  ArenaSlot() : sp(mr.get()) {}
  void Reset() { mr.Reset(); }

  Scratch mr;
  Arena sp;
};

// A pooled answer buffer.
struct Buffer {
  void Reset() {
    // A buffer grown by one huge answer is not kept around.
    if (s.capacity() > (1u << 20)) std::string().swap(s);
    s.clear();
  }
  std::string s;
};

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Writes v through the general encoder; false when it cannot be encoded.
tw::Error EncodeValue(std::string& out, const Value& v, bool html_safe_value) {
  try {
    switch (v.index()) {
      case 0:
        out += "null";
        return {};
      case 1: {
        const auto& raw = std::get<RawJson>(v).bytes;
        out += raw.empty() ? std::string_view("null") : std::string_view(raw);
        return {};
      }
      case 2: {
        tw::json::Writer w(out, html_safe_value);
        w.Value(std::get<bj::value>(v));
        return w.error();
      }
      default: {
        const auto& enc = std::get<Encoder>(v);
        size_t start = out.size();
        tw::json::Writer w(out, true);
        tw::Error err = enc ? enc(w) : tw::Error();
        if (!err) err = w.error();
        if (!err && out.size() == start) out += "null";
        return err;
      }
    }
  } catch (const std::exception& e) {
    return tw::Error(e.what());
  }
}

void WriteId(std::string& out, const bj::value* id, std::string_view id_text) {
  if (id == nullptr || id->is_null()) {
    out += "null";
  } else if (id->is_string()) {
    tw::json::AppendString(out, View(id->get_string()));
  } else if (!id_text.empty()) {
    out += id_text;
  } else {
    tw::json::Writer(out).Value(*id);
  }
}

void BeginAnswer(std::string& out, const bj::value* id, std::string_view id_text) {
  out += R"({"jsonrpc":"2.0","id":)";
  WriteId(out, id, id_text);
}

// Appends ,"data":DATA when the data is set and encodes to a non-empty text.
void AppendData(std::string& out, const Value& data) {
  if (std::holds_alternative<std::monostate>(data)) return;
  if (const auto* raw = std::get_if<RawJson>(&data)) {
    if (raw->bytes.empty()) return;
    out += R"(,"data":)";
    out += raw->bytes;
    return;
  }
  size_t mark = out.size();
  out += R"(,"data":)";
  size_t start = out.size();
  tw::Error err = EncodeValue(out, data, true);
  if (err || out.size() == start) out.resize(mark);
}

void ErrorAnswer(std::string& out, const bj::value* id, std::string_view id_text, int64_t code,
                 std::string_view message, const Value& data) {
  BeginAnswer(out, id, id_text);
  out += R"(,"error":{"code":)";
  AppendInt(out, code);
  out += R"(,"message":)";
  tw::json::AppendString(out, message, true);
  AppendData(out, data);
  out += "}}";
}

void InternalError(std::string& out, const bj::value* id, std::string_view id_text, std::string_view data) {
  BeginAnswer(out, id, id_text);
  out += R"(,"error":{"code":-32603,"message":"Internal error","data":)";
  tw::json::AppendString(out, data, true);
  out += "}}";
}

// The message with every invalid UTF-8 sequence and every lone surrogate
// escape replaced by U+FFFD; nothing when it holds neither.
std::optional<std::string> Mended(std::string_view in) {
  auto hex4 = [&](size_t at, unsigned& v) {
    if (at + 4 > in.size()) return false;
    v = 0;
    for (size_t k = at; k < at + 4; ++k) {
      char c = in[k];
      unsigned d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
      if (d == 16) return false;
      v = v * 16 + d;
    }
    return true;
  };
  std::string out;
  out.reserve(in.size());
  bool changed = false;
  size_t i = 0;
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c == '\\' && i + 1 < in.size()) {
      unsigned v;
      if (in[i + 1] == 'u' && hex4(i + 2, v) && v >= 0xD800 && v <= 0xDFFF) {
        unsigned low;
        bool pair = v < 0xDC00 && i + 12 <= in.size() && in.substr(i + 6, 2) == "\\u" && hex4(i + 8, low) &&
                    low >= 0xDC00 && low <= 0xDFFF;
        if (pair) {
          out.append(in.substr(i, 12));
          i += 12;
        } else {
          out += "\\uFFFD";
          i += 6;
          changed = true;
        }
        continue;
      }
      out.append(in.substr(i, 2));  // any other escape, taken whole
      i += 2;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Length and allowed second byte of a well-formed sequence (RFC 3629).
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) n = 3;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    bool ok = n > 0 && i + n <= in.size();
    for (size_t k = 1; ok && k < n; ++k) {
      auto b = static_cast<unsigned char>(in[i + k]);
      ok = k == 1 ? b >= lo && b <= hi : b >= 0x80 && b <= 0xBF;
    }
    if (ok) {
      out.append(in.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      changed = true;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

// The request a handler on this thread is answering: the whole message and
// the element within a batch (-1 for a single request).
struct CurrentRequest {
  std::string_view message;
  std::ptrdiff_t element = -1;
  bool set = false;
};
thread_local CurrentRequest current_request;

struct CurrentRequestScope {
  CurrentRequestScope(std::string_view message, std::ptrdiff_t element) : saved(current_request) {
    current_request = {message, element, true};
  }
  ~CurrentRequestScope() { current_request = saved; }
  CurrentRequest saved;
};

// A scanner over a text already known to be one valid JSON value.
struct Scan {
  std::string_view s;
  size_t i = 0;

  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Skips one value; returns its span.
  std::string_view Value() {
    Space();
    size_t start = i;
    if (s[i] == '"') {
      for (++i; s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
      }
      ++i;
    } else if (s[i] == '{' || s[i] == '[') {
      int depth = 0;
      for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
          Value();
          --i;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          ++i;
          break;
        }
      }
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' &&
             s[i] != '\n' && s[i] != '\r') {
        ++i;
      }
    }
    return s.substr(start, i - start);
  }
  // The span of member `key` of the object at the scan position (the last
  // one when a key repeats, as the parsed document keeps it).
  std::optional<std::string_view> Member(std::string_view key) {
    Space();
    if (i >= s.size() || s[i] != '{') return std::nullopt;
    ++i;
    std::optional<std::string_view> found;
    for (;;) {
      Space();
      if (s[i] == '}') break;
      std::string_view k = Value();
      Space();
      ++i;  // ':'
      std::string_view v = Value();
      if (KeyIs(k, key)) found = v;
      Space();
      if (s[i] == ',') ++i;
      else break;
    }
    return found;
  }
  // The span of element e of the array at the scan position.
  std::optional<std::string_view> Element(size_t e) {
    Space();
    if (i >= s.size() || s[i] != '[') return std::nullopt;
    ++i;
    for (size_t n = 0;; ++n) {
      Space();
      if (s[i] == ']') return std::nullopt;
      std::string_view v = Value();
      if (n == e) return v;
      Space();
      if (s[i] == ',') ++i;
      else return std::nullopt;
    }
  }
  static bool KeyIs(std::string_view token, std::string_view key) {
    if (token.find('\\') == std::string_view::npos) return token.substr(1, token.size() - 2) == key;
    bj::error_code ec;
    bj::value v = bj::parse(bj::string_view(token.data(), token.size()), ec);
    return !ec && v.is_string() && View(v.get_string()) == key;
  }
};

// The value's text without the white space between its tokens.
std::string CompactText(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      size_t j = i + 1;
      while (v[j] != '"') j += v[j] == '\\' ? 2 : 1;
      out.append(v.substr(i, j - i + 1));
      i = j;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string DataText(const Value& data) {
  std::string s;
  if (EncodeValue(s, data, true)) return "<unencodable>";
  return s;
}

std::string Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::optional<std::string> RawParamsMember(std::string_view name) {
  if (!current_request.set) return std::nullopt;
  Scan top{current_request.message};
  std::optional<std::string_view> request = current_request.element < 0
                                                ? std::optional<std::string_view>(current_request.message)
                                                : top.Element(static_cast<size_t>(current_request.element));
  if (!request) return std::nullopt;
  Scan in_request{*request};
  auto params = in_request.Member("params");
  if (!params) return std::nullopt;
  Scan in_params{*params};
  auto member = in_params.Member(name);
  if (!member) return std::nullopt;
  return CompactText(*member);
}

tw::Error CallContext::Err() const {
  return Cancelled() ? tw::Error("context canceled") : tw::Error();
}

std::string RPCError::Text() const {
  std::string s = "RPCError " + std::to_string(Code) + ": " + Message;
  if (!std::holds_alternative<std::monostate>(Data)) s += " (" + DataText(Data) + ")";
  return s;
}

std::string SnakeCase(std::string_view in) {
  std::string s = Trim(in);
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  out.reserve(s.size() + 4);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char lc = upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    if (i + 1 < s.size()) {
      char n = s[i + 1];
      bool boundary = (upper(c) && (lower(n) || digit(n))) || (lower(c) && (upper(n) || digit(n))) ||
                      (digit(c) && (upper(n) || lower(n)));
      if (boundary) {
        // An upper-case letter that starts a word after an acronym: HTTPHandler.
        if (upper(c) && lower(n) && i > 0 && upper(s[i - 1])) out += '_';
        out += lc;
        if (lower(c) || digit(c) || digit(n)) out += '_';
        continue;
      }
    }
    out += (c == ' ' || c == '-' || c == '.' || c == '_') ? '_' : lc;
  }
  return out;
}

struct JSONRPC2::Pools {
  Pool<Parser> parsers;
  Pool<ArenaSlot> arenas;
  Pool<Buffer> buffers;
};

// The handling of one message: the parsed document and the engine's table.
class Dispatch {
 public:
  Dispatch(const JSONRPC2& rpc, const CallContext& ctx, const Parser& parser, std::string_view message, bool batch)
      : rpc_(rpc), ctx_(ctx), parser_(parser), message_(message), batch_(batch) {}

  // Appends the answer to one request object (nothing for a notification).
  // Fails only when ctx is cancelled or the result cannot be encoded; out is
  // then as it was.
  tw::Error Request(const bj::object& req, size_t element, const Arena& arena, std::string& out) {
    if (ctx_.Cancelled()) return ctx_.Err();
    const bj::value* version = req.if_contains("jsonrpc");
    if (version == nullptr || !version->is_string() || View(version->get_string()) != "2.0") {
      out += kInvalidRequest;
      return {};
    }
    const bj::value* method = req.if_contains("method");
    if (method == nullptr || !method->is_string()) {
      out += kInvalidRequest;
      return {};
    }
    const bj::value* id = req.if_contains("id");
    if (id != nullptr && !(id->is_null() || id->is_string() || id->is_number())) {
      out += kInvalidRequest;
      return {};
    }
    const bj::value* params = req.if_contains("params");
    if (params != nullptr && !params->is_object() && !params->is_array()) {
      out += kInvalidRequest;
      return {};
    }

    std::string_view name = View(method->get_string());
    JSONRPC2::Handler handler = rpc_.Lookup(name);
    std::string_view id_text = id != nullptr && id->is_number() ? parser_.IdTextOf(element) : std::string_view();

    CurrentRequestScope scope(message_, batch_ ? static_cast<std::ptrdiff_t>(element) : -1);
    if (id == nullptr) {  // a notification: no answer whatever happens
      if (handler) {
        try {
          (*handler)(ctx_, arena, params);
        } catch (...) {
        }
      }
      return ctx_.Err();
    }

    if (!handler) {
      BeginAnswer(out, id, id_text);
      out += R"(,"error":{"code":-32601,"message":"Method not found"}})";
      return {};
    }

    Reply reply;
    // A handler that throws answers with an internal error instead of
    // taking the whole service down.
    try {
      reply = (*handler)(ctx_, arena, params);
    } catch (const std::exception& e) {
      if (ctx_.Cancelled()) return ctx_.Err();
      InternalError(out, id, id_text, e.what());
      return {};
    } catch (...) {
      if (ctx_.Cancelled()) return ctx_.Err();
      InternalError(out, id, id_text, "unknown exception");
      return {};
    }
    if (ctx_.Cancelled()) return ctx_.Err();

    if (const auto* rpc_err = std::get_if<RPCError>(&reply.error)) {
      ErrorAnswer(out, id, id_text, rpc_err->Code, rpc_err->Message, rpc_err->Data);
      return {};
    }
    if (const auto* err = std::get_if<tw::Error>(&reply.error)) {
      ErrorAnswer(out, id, id_text, -32000, err->message(), std::monostate());
      return {};
    }
    size_t mark = out.size();
    BeginAnswer(out, id, id_text);
    out += R"(,"result":)";
    if (tw::Error err = EncodeValue(out, reply.result, false)) {
      out.resize(mark);
      return err;
    }
    out += '}';
    return {};
  }

  // Appends the answer to a batch; nothing when no element answered.
  tw::Error Batch(const bj::array& batch, JSONRPC2::Pools& pools, std::string& out) {
    if (batch.empty()) {
      out += kInvalidRequest;
      return {};
    }
    out.reserve(kBatchReserve);
    out += '[';
    bool any = false;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (ctx_.Cancelled()) return ctx_.Err();
      size_t mark = out.size();
      if (any) out += ',';
      size_t start = out.size();
      const bj::value& e = batch[i];
      if (!e.is_object()) {
        out += kInvalidRequest;
      } else {
        Lease<ArenaSlot> arena(pools.arenas);
        tw::Error err = Request(e.get_object(), i, arena->sp, out);
        if (err) {
          if (ctx_.Cancelled()) return ctx_.Err();
          InternalError(out, nullptr, {}, err.message());
        }
      }
      if (out.size() == start) {
        out.resize(mark);  // a notification adds nothing
      } else {
        any = true;
      }
    }
    if (ctx_.Cancelled()) return ctx_.Err();
    if (!any) {
      out.clear();
      return {};
    }
    out += ']';
    return {};
  }

 private:
  const JSONRPC2& rpc_;
  const CallContext& ctx_;
  const Parser& parser_;
  std::string_view message_;
  bool batch_;
};

JSONRPC2::JSONRPC2() : pools_(std::make_unique<Pools>()) {}
JSONRPC2::~JSONRPC2() = default;

void JSONRPC2::RegisterMethodContext(std::string name, RPCMethodContext handler) {
  auto h = std::make_shared<const RPCMethodContext>(std::move(handler));
  std::unique_lock lock(mu_);
  methods_[std::move(name)] = std::move(h);
}

void JSONRPC2::RegisterMethod(std::string name, RPCMethod handler) {
  RegisterMethodContext(std::move(name),
                        [h = std::move(handler)](const CallContext&, const Arena& arena,
                                                 const boost::json::value* params) { return h(arena, params); });
}

void JSONRPC2::RegisterMethodFunc(std::string name, MethodFunc fn) {
  RegisterMethodContext(std::move(name), [f = std::move(fn)](const CallContext&, const Arena&,
                                                             const boost::json::value* params) { return f(params); });
}

void JSONRPC2::NullObject(std::string_view type_name) {
  std::fprintf(stderr, "RegisterObject: nil object of type %.*s\n", static_cast<int>(type_name.size()),
               type_name.data());
  std::abort();
}

void JSONRPC2::RegisterTable(std::string_view type_name, std::vector<std::pair<std::string, RPCMethod>> table,
                             const std::vector<std::string>& prefixes) {
  std::string prefix;
  if (!prefixes.empty() && !prefixes.front().empty()) {
    prefix = prefixes.front();
  } else {
    std::string_view t = type_name;
    while (!t.empty() && t.front() == '*') t.remove_prefix(1);
    for (std::string_view sep : {".", "::"}) {
      size_t p = t.rfind(sep);
      if (p != std::string_view::npos) t.remove_prefix(p + sep.size());
    }
    prefix = SnakeCase(t) + ".";
  }
  std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::unique_lock lock(mu_);
  for (auto& [name, method] : table) {
    if (name.empty() || name.front() < 'A' || name.front() > 'Z') continue;
    if (name == "RegisterMethod" || name == "RegisterObject") continue;
    if (!method) continue;
    methods_[prefix + SnakeCase(name)] = std::make_shared<const RPCMethodContext>(
        [m = std::move(method)](const CallContext&, const Arena& arena, const boost::json::value* params) {
          return m(arena, params);
        });
  }
}

JSONRPC2::Handler JSONRPC2::Lookup(std::string_view name) const {
  std::shared_lock lock(mu_);
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : it->second;
}

std::vector<std::string> JSONRPC2::GetRegisteredMethods() const {
  std::vector<std::string> names;
  {
    std::shared_lock lock(mu_);
    names.reserve(methods_.size());
    for (const auto& [name, h] : methods_) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

tw::Result<std::optional<std::string>> JSONRPC2::HandleMessage(std::string_view message) {
  static const CallContext never;
  return HandleMessageContext(never, message);
}

tw::Result<std::optional<std::string>> JSONRPC2::HandleMessageContext(const CallContext& ctx,
                                                                     std::string_view message) {
  if (ctx.Cancelled()) return ctx.Err();
  Lease<Parser> parser(pools_->parsers);
  Lease<ArenaSlot> arena(pools_->arenas);
  std::optional<bj::value> doc = parser->Parse(message);
  if (ctx.Cancelled()) return ctx.Err();
  if (!doc) return std::optional<std::string>(ParseErrorAnswer(message));

  Dispatch dispatch(*this, ctx, *parser, message, doc->is_array());
  if (doc->is_object() || doc->is_array()) {
    Lease<Buffer> buf(pools_->buffers);
    tw::Error err = doc->is_object() ? dispatch.Request(doc->get_object(), 0, arena->sp, buf->s)
                                     : dispatch.Batch(doc->get_array(), *pools_, buf->s);
    if (err) return err;
    if (buf->s.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::string(buf->s));  // exact size; the buffer goes back
  }
  return std::optional<std::string>(std::string(kNotObjectOrArray));
}

std::string JSONRPC2::ParseErrorAnswer(std::string_view message) {
  // A text spoiled only by its encoding still shows the request's id, so the
  // caller can match the error instead of waiting for an answer.
  if (auto mended = Mended(message)) {
    Lease<Parser> parser(pools_->parsers);
    std::optional<bj::value> doc = parser->Parse(*mended);
    if (doc && doc->is_object()) {
      const bj::value* id = doc->get_object().if_contains("id");
      if (id != nullptr && (id->is_string() || id->is_number())) {
        std::string out;
        BeginAnswer(out, id, id->is_number() ? parser->IdTextOf(0) : std::string_view());
        out += R"(,"error":{"code":-32700,"message":"Parse error"}})";
        return out;
      }
    }
  }
  return std::string(kParseError);
}

std::string JSONRPC2::InternalErrorResponse(std::string_view data) {
  std::string out;
  InternalError(out, nullptr, {}, data);
  return out;
}

}  // namespace tw::libs::fastjsonrpc
