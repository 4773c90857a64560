#include "frontend/core/services/session.h"

#include "frontend/core/async/activity.h"

#include <libsoup/soup.h>

#include <coroutine>

#include "frontend/core/utils/device_data.h"
#include "frontend/core/utils/errors.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::services {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Everything a URL may hold as it is: unreserved and reserved characters.
bool allowed(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

struct SendAwaiter {
  SoupSession* session;
  SoupMessage* msg;
  GBytes* bytes = nullptr;
  GError* error = nullptr;
  std::coroutine_handle<> waiter;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    waiter = h;
    soup_session_send_and_read_async(session, msg, G_PRIORITY_DEFAULT, nullptr, &SendAwaiter::done, this);
  }
  void await_resume() noexcept {}

  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* a = static_cast<SendAwaiter*>(data);
    a->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &a->error);
    a->waiter.resume();
  }
};

// One request; holds its own references, so it never touches the Session
// after it has been sent.
async::Task<HttpResponse> send(SoupSession* session, const char* method, std::string url, const std::string* body,
                               Headers headers) {
  async::PendingWork busy;
  std::string encoded = encodeUrlText(url);
  GError* err = nullptr;
  GUri* uri = g_uri_parse(encoded.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &err);
  if (uri == nullptr) {
    std::string msg = err ? err->message : "invalid URL";
    g_clear_error(&err);
    throw utils::TransportError("invalid URL " + url + ": " + msg);
  }
  SoupMessage* msg = soup_message_new_from_uri(method, uri);
  g_uri_unref(uri);
  if (msg == nullptr) throw utils::TransportError("invalid URL " + url);
  SoupMessageHeaders* req = soup_message_get_request_headers(msg);
  std::string contentType;
  for (const auto& [k, v] : headers) {
    soup_message_headers_replace(req, k.c_str(), v.c_str());
    if (g_ascii_strcasecmp(k.c_str(), "Content-Type") == 0) contentType = v;
  }
  if (body != nullptr) {
    GBytes* b = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(msg, contentType.empty() ? nullptr : contentType.c_str(), b);
    g_bytes_unref(b);
  }

  g_object_ref(session);
  SendAwaiter a{session, msg, nullptr, nullptr, {}};
  co_await a;
  g_object_unref(session);

  if (a.bytes == nullptr) {
    std::string text = a.error ? a.error->message : "request failed";
    g_clear_error(&a.error);
    g_object_unref(msg);
    throw utils::TransportError(text);
  }
  HttpResponse r;
  r.status = static_cast<int>(soup_message_get_status(msg));
  soup_message_headers_foreach(
      soup_message_get_response_headers(msg),
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->emplace_back(name, value);
      },
      &r.headers);
  gsize n = 0;
  const auto* p = static_cast<const char*>(g_bytes_get_data(a.bytes, &n));
  r.body.assign(p ? p : "", n);
  g_bytes_unref(a.bytes);
  g_object_unref(msg);
  co_return r;
}

std::string gameIndex(utils::ID game) { return std::to_string(utils::index(game)); }

}  // namespace

std::string encodeUrlText(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
      out.push_back('%');  // an escape that is already there stays
      continue;
    }
    if (allowed(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

Session::Session(std::function<std::string()> baseAddress)
    : baseAddress_(std::move(baseAddress)),
      // No time limit of our own: a long filter run keeps its request open.
      // No proxy: the service is on the loopback address.
      soup_(SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "timeout", 0u, "proxy-resolver", nullptr, nullptr))) {}

Session::~Session() { g_object_unref(soup_); }

std::string Session::base() const {
  return baseAddress_ ? baseAddress_() : utils::DeviceData::instance().server();
}

async::Task<HttpResponse> Session::get(std::string url, std::optional<Headers> headers) {
  return send(soup_, "GET", std::move(url), nullptr, headers ? std::move(*headers) : defaultHeaders_);
}

async::Task<HttpResponse> Session::post(std::string url, std::string body, std::optional<Headers> headers) {
  // The body must outlive the call: it moves into a frame of its own.
  struct Frame {
    static async::Task<HttpResponse> run(SoupSession* s, std::string url, std::string body, Headers h) {
      co_return co_await send(s, "POST", std::move(url), &body, std::move(h));
    }
  };
  return Frame::run(soup_, std::move(url), std::move(body), headers ? std::move(*headers) : defaultHeaders_);
}

async::Task<bool> Session::status() {
  auto request = get(base() + "/status");
  try {
    HttpResponse r = co_await std::move(request);
    co_return utils::trim(r.body) == "ok";
  } catch (...) {
    co_return false;
  }
}

async::Task<std::string> Session::start() {
  HttpResponse r = co_await get(base() + "/_start");
  co_return r.body;
}

async::Task<std::string> Session::shutdown() {
  HttpResponse r = co_await get(base() + "/_shutdown");
  co_return r.body;
}

async::Task<std::optional<models::VersionLimit>> Session::version() {
  HttpResponse r = co_await get(base() + "/v1/cfg/version");
  if (r.body.empty()) co_return std::nullopt;
  co_return models::VersionLimit::fromJson(r.body);
}

async::Task<std::string> Session::versionBeta() {
  HttpResponse r = co_await get(base() + "/v1/cfg/version.beta");
  co_return r.body;
}

async::Task<jsonrpc2::plain::RpcResult> Session::envelopeGet(std::string url) {
  HttpResponse r = co_await get(std::move(url));
  co_return jsonrpc2::plain::RpcResult::fromJson(r.body);
}

async::Task<jsonrpc2::plain::RpcResult> Session::envelopePost(std::string url, std::string body) {
  HttpResponse r = co_await post(std::move(url), std::move(body));
  co_return jsonrpc2::plain::RpcResult::fromJson(r.body);
}

async::Task<jsonrpc2::plain::RpcResult> Session::queryChartLine(utils::ID game, std::string query) {
  return envelopeGet(base() + "/v1/chart/line?id=" + gameIndex(game) + "&" + query);
}

async::Task<jsonrpc2::plain::RpcResult> Session::queryChartBar(utils::ID game, std::string query) {
  return envelopeGet(base() + "/v1/chart/bar?id=" + gameIndex(game) + "&" + query);
}

async::Task<jsonrpc2::plain::RpcResult> Session::FilterRun(utils::ID game, std::string body) {
  return envelopePost(base() + "/v1/tools/filter/" + gameIndex(game), std::move(body));
}

async::Task<jsonrpc2::plain::RpcResult> Session::FilterCode(utils::ID game, std::string body) {
  return envelopePost(base() + "/v1/tools/filter/" + gameIndex(game) + "/code", std::move(body));
}

async::Task<jsonrpc2::plain::RpcResult> Session::FilterOpenCode(utils::ID game, std::string body) {
  return envelopePost(base() + "/v1/tools/filter/" + gameIndex(game) + "/open", std::move(body));
}

async::Task<jsonrpc2::plain::RpcResult> Session::Filter(utils::ID game, std::string operation, std::string body) {
  return envelopePost(base() + "/v1/tools/filter/" + gameIndex(game) + "/" + operation, std::move(body));
}

async::Task<jsonrpc2::plain::RpcResult> Session::queryToolsApi(std::string path, std::string body) {
  return envelopePost(base() + "/v1/tools/" + path, std::move(body));
}

async::Task<jsonrpc2::plain::RpcResult> Session::queryToolsDis(utils::ID game, json::value file) {
  return envelopePost(base() + "/v1/tools/dis/" + gameIndex(game), utils::toJson(file));
}

async::Task<jsonrpc2::plain::RpcResult> Session::Shrink(json::value query) {
  return envelopePost(base() + "/v1/tools/code/shrink", utils::toJson(query));
}

async::Task<jsonrpc2::plain::RpcResult> Session::statsHit(json::value query) {
  return envelopePost(base() + "/v1/tools/code/stats/hit", utils::toJson(query));
}

Session& session() {
  static auto* s = new Session();
  return *s;
}

}  // namespace tw::ui::services
