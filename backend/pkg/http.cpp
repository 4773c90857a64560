#include "backend/pkg/http.h"

#include <brotli/decode.h>
#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "backend/log/log.h"

namespace tw::pkg {

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view TrimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// One lock per kind of shared data; curl asks for them from any thread.
struct Share {
  CURLSH* handle = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Share*>(user)->locks[data].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks[data].unlock(); }

Share* MakeShare(bool cookies) {
  auto* s = new Share;
  s->handle = curl_share_init();
  if (s->handle == nullptr) return s;
  curl_share_setopt(s->handle, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  curl_share_setopt(s->handle, CURLSHOPT_USERDATA, s);
  curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  if (cookies) curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  return s;
}

// Lives until the process ends: detached tasks may still send while static
// objects are destroyed.
struct Client {
  Client() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    plain = MakeShare(false);
    jar = MakeShare(true);
  }
  Share* plain;
  Share* jar;  // the cookie jar rides on this share
  std::atomic<bool> jar_attached{false};
};

Client& TheClient() {
  static Client* c = new Client;
  return *c;
}

// curl's global set-up must run before any thread sends a request.
[[maybe_unused]] const bool kInitialised = (TheClient(), true);

// One easy handle per thread, so connections are kept and reused.
struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() {
    if (h != nullptr) curl_easy_cleanup(h);
  }
};

CURL* ThreadHandle() {
  thread_local Easy easy;
  return easy.h;
}

struct Transfer {
  std::string body;
  HeaderList headers;
  std::size_t max_body = kMaxBodyBytes;
  std::uint16_t refuse_local_port = 0;
  bool too_large = false;
  bool refused = false;
};

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->body.size() + len > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, len);
  return len;
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->headers.clear();  // a new answer begins (after "100 Continue")
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!t->headers.empty()) {  // folded continuation of the previous field
      auto& v = t->headers.back().second;
      v += ' ';
      v += TrimOWS(line);
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimOWS(line.substr(colon + 1))));
  }
  return len;
}

// Whether an address of a connection is this machine's: loopback, unspecified
// or the connection's own local address.
bool IsLocalPeer(std::string_view ip, std::string_view local_ip) {
  if (ip.starts_with("::ffff:")) ip.remove_prefix(7);
  return ip.starts_with("127.") || ip == "::1" || ip == "0.0.0.0" || ip == "::" || ip == local_ip;
}

// Called once a connection stands, before the request goes out.
int OnConnected(void* user, char* remote_ip, char* local_ip, int remote_port, int) {
  auto* t = static_cast<Transfer*>(user);
  if (t->refuse_local_port != 0 && remote_port == t->refuse_local_port && IsLocalPeer(remote_ip, local_ip)) {
    t->refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// "GET" becomes "Get", as error texts name the operation.
std::string OpName(const std::string& method) {
  std::string s = method;
  for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  return s;
}

tw::Error OpError(const std::string& method, const std::string& url, std::string_view text) {
  return tw::Error(OpName(method) + " \"" + url + "\": " + std::string(text));
}

void RemoveHeader(HeaderList& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return EqualFold(h.first, name); });
}

constexpr size_t kChunk = 64 * 1024;

tw::Error TooLarge(std::string_view kind) { return tw::Error(std::string(kind) + ": body too large"); }

// gzip (multi-member, like `cat a.gz b.gz`) or raw DEFLATE.
tw::Result<std::string> Inflate(std::string_view in, bool gzip, std::size_t max_out = kMaxBodyBytes) {
  std::string_view kind = gzip ? "gzip" : "flate";
  if (gzip && in.empty()) return tw::Error("EOF");
  z_stream zs{};
  if (inflateInit2(&zs, gzip ? 16 + MAX_WBITS : -MAX_WBITS) != Z_OK) return tw::Error(std::string(kind) + ": init failed");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());  // bodies are capped far below 4 GiB
  std::string out;
  std::vector<char> buf(kChunk);
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    int rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf.data(), buf.size() - zs.avail_out);
    if (out.size() > max_out) return TooLarge(kind);
    if (rc == Z_STREAM_END) {
      if (!gzip || zs.avail_in == 0) return out;
      if (inflateReset(&zs) != Z_OK) return tw::Error("gzip: invalid header");
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) return tw::Error("unexpected EOF");
    return tw::Error(std::string(kind) + ": " + (zs.msg ? zs.msg : "corrupt input"));
  }
}

tw::Result<std::string> Unbrotli(std::string_view in) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!st) return tw::Error("brotli: init failed");
  size_t avail_in = in.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(in.data());
  std::string out;
  std::vector<uint8_t> buf(kChunk);
  for (;;) {
    size_t avail_out = buf.size();
    uint8_t* next_out = buf.data();
    auto rc = BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf.data()), buf.size() - avail_out);
    if (out.size() > kMaxBodyBytes) return TooLarge("brotli");
    switch (rc) {
      case BROTLI_DECODER_RESULT_SUCCESS: return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return tw::Error("unexpected EOF");
      default:
        return tw::Error(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(st.get())));
    }
  }
}

bool IsRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// The transport: every hop of a request (redirects are followed here, so
// each one is logged and held to http and https) carries the user agent.
tw::Result<Response> Send(Request req, bool with_jar) {
  Client& client = TheClient();
  CURL* h = ThreadHandle();
  Share* share = with_jar ? client.jar : client.plain;
  if (h == nullptr || share->handle == nullptr) return OpError(req.method, req.url, "cannot create a transfer");
  std::string url = req.url;
  for (int hop = 0;; ++hop) {
    tw::log::Info(url);
    curl_easy_reset(h);
    Transfer t;
    if (req.max_body_bytes != 0) t.max_body = std::min(req.max_body_bytes, kMaxBodyBytes);
    t.refuse_local_port = req.refuse_local_port;
    char errbuf[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStallTimeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_SHARE, share->handle);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    if (with_jar) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");

    curl_slist* list = nullptr;
    bool has_encoding = false;
    for (const auto& [name, value] : req.headers) {
      if (EqualFold(name, "User-Agent")) continue;
      if (EqualFold(name, "Accept-Encoding")) has_encoding = true;
      // "Name;" is curl's way of sending a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    // Like the platform's default transport: ask for gzip on our own and
    // remove it again, so callers see plain bodies.
    bool added_gzip = !has_encoding && req.method != "HEAD";
    if (added_gzip) list = curl_slist_append(list, "Accept-Encoding: gzip");
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> list_guard(list, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    if (req.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (req.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (req.method == "POST" || !req.body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      }
      if (req.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    CURLcode rc = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // curl_easy_reset does not free the cookie file list; emptying it here
    // leaves the shared jar itself alone.
    if (with_jar) curl_easy_setopt(h, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
    if (rc != CURLE_OK) {
      std::string text = t.too_large ? "response body too large"
                         : t.refused ? "refused: the address is this service's own"
                                     : (errbuf[0] ? errbuf : curl_easy_strerror(rc));
      return OpError(req.method, url, text);
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    char* location = nullptr;
    if (IsRedirect(code) && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location &&
        *location) {
      if (hop + 1 > kMaxRedirects) return OpError(req.method, location, "stopped after 10 redirects");
      url = location;
      // 301, 302 and 303 continue as a GET without the body; 307 and 308
      // repeat the request as it was.
      if (code <= 303 && req.method != "GET" && req.method != "HEAD") {
        req.method = "GET";
        req.body.clear();
        RemoveHeader(req.headers, "Content-Type");
        RemoveHeader(req.headers, "Content-Length");
      }
      continue;
    }

    Response resp;
    resp.status = static_cast<int>(code);
    resp.url = url;
    resp.headers = std::move(t.headers);
    resp.body = std::move(t.body);
    if (added_gzip && EqualFold(resp.Header("Content-Encoding"), "gzip")) {
      auto plain = Inflate(resp.body, true, t.max_body);
      if (!plain) return OpError(req.method, url, plain.error().message());
      resp.body = std::move(plain).value();
      RemoveHeader(resp.headers, "Content-Encoding");
      RemoveHeader(resp.headers, "Content-Length");
    }
    return resp;
  }
}

Request GetRequest(const std::string& url) {
  Request r;
  r.url = url;
  return r;
}

}  // namespace

std::string_view FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) return v;
  }
  return {};
}

tw::Result<Response> Do(const Request& req) {
  TheClient().jar_attached.store(true, std::memory_order_release);
  return Send(req, true);
}

tw::Result<Response> Get(const std::string& url) {
  return Send(GetRequest(url), TheClient().jar_attached.load(std::memory_order_acquire));
}

tw::Result<Response> Send(const Request& req) {
  return Send(req, TheClient().jar_attached.load(std::memory_order_acquire));
}

tw::Result<std::string> GetString(const std::string& url) {
  auto r = Get(url);
  if (!r) return r.error();
  return std::move(r->body);
}

tw::Result<std::string> PostBytes(const std::string& url, std::string_view body) {
  Request req;
  req.method = "POST";
  req.url = url;
  req.headers.emplace_back("Content-Type", "application/octet-stream");
  req.body = std::string(body);
  auto r = Send(std::move(req), TheClient().jar_attached.load(std::memory_order_acquire));
  if (!r) return r.error();
  return std::move(r->body);
}

tw::Result<Request> NewBrRequest(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return tw::Error("parse \"" + url + "\": out of memory");
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return tw::Error("parse \"" + url + "\": " + curl_url_strerror(rc));
  Request req = GetRequest(url);
  req.headers.emplace_back("Accept-Encoding", "gzip, deflate, br");
  return req;
}

tw::Result<Response> GetBrRequest(const std::string& url) {
  auto req = NewBrRequest(url);
  if (!req) return req.error();
  return Do(*req);
}

tw::Result<std::string> GetBrBody(const Response& resp) {
  std::string_view enc = resp.Header("Content-Encoding");
  if (enc == "br") return Unbrotli(resp.body);
  if (enc == "gzip") return Inflate(resp.body, true);
  if (enc == "deflate") return Inflate(resp.body, false);
  return resp.body;
}

tw::Result<std::string> GetByte(const std::string& url) {
  auto req = NewBrRequest(url);
  if (!req) return req.error();
  auto resp = Send(std::move(req).value(), TheClient().jar_attached.load(std::memory_order_acquire));
  if (!resp) return resp.error();
  return GetBrBody(*resp);
}

tw::Result<std::int64_t> GetMsgpackEtag(const std::string& url, const MsgpackDecoder& decode) {
  auto resp = GetBrRequest(url);
  if (!resp) return resp.error();
  auto body = GetBrBody(*resp);
  if (!body) return body.error();
  if (decode) {
    if (auto err = decode(*body)) return err;
  }
  return EtagStamp(resp->Header("Etag"));
}

std::int64_t EtagStamp(std::string_view s) {
  // The standard quoted form reads like the bare one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  unsigned base = 10;
  if (s[0] == '0') {
    char p = s.size() >= 3 ? static_cast<char>(std::tolower(static_cast<unsigned char>(s[1]))) : '\0';
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return 0;
    }
    if (d >= base) return 0;
    if (n > (limit - d) / base) return 0;
    n = n * base + d;
  }
  if (negative) return n == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

}  // namespace tw::pkg
