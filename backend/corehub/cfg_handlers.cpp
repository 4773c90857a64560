#include "backend/corehub/cfg_handlers.h"

#include <algorithm>

#include <cctype>
#include <cstdio>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "backend/cfg/build.h"
#include "backend/corehub/box_handlers.h"
#include "backend/corehub/state.h"
#include "backend/pkg/http.h"
#include "libs/fs/static_files.h"
#include "libs/utils/hash/hash.h"
#include "libs/utils/trim.h"

#ifndef TW_TEST_SERVER_URL
#define TW_TEST_SERVER_URL ""
#endif

namespace tw::corehub {

namespace {

namespace bj = boost::json;
namespace rpc = libs::fastjsonrpc;

std::shared_mutex reader_mu;
SideStoreReader side_reader;

std::shared_mutex cache_mu;
std::shared_ptr<PictureCache> picture_cache;

std::shared_ptr<PictureCache> CurrentPictureCache() {
  std::shared_lock lk(cache_mu);
  return picture_cache;
}

tw::Result<std::string> ReadText(std::string_view key) {
  auto r = ReadSideStore(lot::kService, key);
  if (!r) return r.error();
  if (!*r) return tw::Error("not found");
  return std::move(**r);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsHttpUrl(std::string_view url) {
  std::string head = Lower(url.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The "image/<subtype>" of a Content-Type value, in lower case and without
// parameters; nothing for any other type, a malformed one or a value longer
// than a media type ever needs (picture hosts are strangers: what goes into
// our own header stays small and well formed).
std::optional<std::string> ImageType(std::string_view value) {
  if (value.size() > kMaxMediaTypeBytes) return std::nullopt;
  std::string type = Lower(libs::utils::TrimSpace(value.substr(0, value.find(';'))));
  auto slash = type.find('/');
  if (slash == std::string::npos || type.substr(0, slash) != "image" || slash + 1 == type.size()) return std::nullopt;
  if (!std::all_of(type.begin() + static_cast<std::ptrdiff_t>(slash) + 1, type.end(), IsTokenChar)) return std::nullopt;
  return type;
}

// The port this service listens on, 0 before it listens.
std::uint16_t OwnPort() {
  std::string url = ServiceUrl();
  auto colon = url.rfind(':');
  if (colon == std::string::npos) return 0;
  unsigned port = 0;
  for (char c : url.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

// What a passed-on picture may never do: be taken for another type, or run
// scripts (an SVG opened on its own) in the service's origin.
void PictureHeaders(libs::fs::Response& res, std::string type) {
  res.SetHeader("Content-Type", std::move(type));
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
}

}  // namespace

void SetSideStoreReader(SideStoreReader reader) {
  std::unique_lock lk(reader_mu);
  side_reader = std::move(reader);
}

tw::Result<std::optional<std::string>> ReadSideStore(lot::ID game, std::string_view key) {
  SideStoreReader reader;
  {
    std::shared_lock lk(reader_mu);
    reader = side_reader;
  }
  if (!reader) return tw::Errorf("the history of game %lld is not available", static_cast<long long>(game));
  return reader(game, key);
}

RawHandler cfgHandler(std::string key) {
  return [key = std::move(key)](Ctx&) { return ReadText(key); };
}

tw::Result<std::string> shrinkHandler(Ctx& ctx) {
  return ReadText(PercentDecode(ctx.params.Get("key"), false) + ".sk");
}

rpc::Reply handlerFuncHelp(const bj::value* params) {
  lot::ID id = 0;
  std::string k;
  if (params != nullptr && params->is_object()) {
    const auto& o = params->get_object();
    if (const auto* v = o.if_contains("id")) {
      if (v->is_int64()) id = v->get_int64();
      else if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<lot::ID>::max()))
        id = static_cast<lot::ID>(v->get_uint64());
    }
    if (const auto* v = o.if_contains("k"); v != nullptr && v->is_string()) k = std::string(v->get_string());
  }
  if (k.empty()) return rpc::Reply();
  const std::string general = "doc." + k;
  for (const std::string& key : {general, general + "." + lot::String(id)}) {
    auto r = ReadSideStore(lot::kService, key);
    if (!r) return r.error();
    if (*r) return bj::value(bj::string(**r));
  }
  return tw::Error("暂无说明");
}

void indexHandler(Ctx& ctx) {
  const std::string& home = cfg::HomePage();
  if (home.empty()) {
    ctx.res.status = 404;
    ctx.res.body.clear();
    return;
  }
  ctx.res.status = 307;
  ctx.res.SetHeader("Location", home);
}

void SetPictureCache(std::shared_ptr<PictureCache> cache) {
  std::unique_lock lk(cache_mu);
  picture_cache = std::move(cache);
}

std::string PictureKey(std::string_view url) { return libs::hash::MD5(url) + ".tmp"; }

void HandlerCacheUrl(Ctx& ctx) {
  auto url = QueryArg(ctx.req.query, "url");
  if (!url || url->empty()) return;
  const std::string key = PictureKey(*url);
  auto cache = CurrentPictureCache();
  if (cache) {
    if (auto hit = cache->Get(key)) {
      auto type = ImageType(libs::fs::MimeTypeByName(*url));
      PictureHeaders(ctx.res, type ? *type : "application/octet-stream");
      ctx.res.body = std::move(*hit);
      return;
    }
  }
  if (!IsHttpUrl(*url)) return;
  pkg::Request get;
  get.url = *url;
  get.max_body_bytes = kMaxPictureBytes;
  // Never through this service itself: nested picture addresses would fetch
  // one another without end.
  get.refuse_local_port = OwnPort();
  auto resp = pkg::Send(get);
  if (!resp) return;
  auto type = ImageType(resp->Header("Content-Type"));
  if (!type) return;
  PictureHeaders(ctx.res, *type);
  ctx.res.body = resp->body;
  if (cache && resp->status >= 200 && resp->status < 300 && resp->body.size() <= kMaxCachedPictureBytes) {
    cache->SetTimeout(key, resp->body, kPictureLifetime);
  }
}

bool checkServer(const std::string& base) {
  auto body = pkg::GetString(base + "status");
  return body && libs::utils::TrimSpace(*body) == "ok";
}

void CheckServer(std::function<void()> done) { CheckServer(cfg::ServerCandidates(), std::move(done)); }

void CheckServer(std::vector<std::string> candidates, std::function<void()> done) {
  std::thread([candidates = std::move(candidates), done = std::move(done)] {
    bool passed = false;
    // An https address is tried before any plain http one.
    std::vector<std::string> order = candidates;
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string& c) { return Lower(c.substr(0, 8)) == "https://"; });
    for (const auto& c : order) {
      if (checkServer(c)) {
        SetServerUrl(c);
        passed = true;
        break;
      }
    }
    if (!passed && !candidates.empty() && ServerUrl().empty()) {
      SetServerUrl(candidates.size() >= 3 ? candidates[2] : candidates.back());
    }
    if (done) done();
  }).detach();
}

bool ValidServerUrl(std::string_view url) {
  std::string_view rest;
  std::string head = Lower(url.substr(0, 8));
  if (head.starts_with("http://")) {
    rest = url.substr(7);
  } else if (head.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || !url.ends_with("/")) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '\\') return false;
  }
  return true;
}

const std::string& TestServerUrl() {
  static const std::string v = TW_TEST_SERVER_URL;
  return v;
}

void ServerCheckDone() {
  const std::string url = ServerUrl();
  if (!TestServerUrl().empty() && url == TestServerUrl()) {
    std::printf("💡 test %s\n", url.c_str());
    std::fflush(stdout);
  }
  // The address may come from the box store, which any page can write.
  if (!ValidServerUrl(url)) return;
  if (auto* box = state().box.get()) box->Put("ServerUrl", url);
}

}  // namespace tw::corehub
