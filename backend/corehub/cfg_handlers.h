// The texts the maker publishes through the remote data server (notices,
// news, help pages, per-function help), read from the side store of game 0;
// the picture proxy GET /v1/pic; the redirect of GET /; and the choice of the
// remote data server base address at start-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/corehub/ctx.h"
#include "backend/lot/lot.h"
#include "libs/fastjsonrpc/ws/jsonrpc.h"
#include "libs/utils/result.h"

namespace tw::corehub {

// Reads one side-store entry of a game's history: an error when the game's
// history cannot be had, nothing when the key is not stored.
using SideStoreReader =
    std::function<tw::Result<std::optional<std::string>>(lot::ID game, std::string_view key)>;
// Installed by the history registry; until then every read fails.
void SetSideStoreReader(SideStoreReader reader);
tw::Result<std::optional<std::string>> ReadSideStore(lot::ID game, std::string_view key);

using RawHandler = std::function<tw::Result<std::string>(Ctx&)>;

// GET /v1/cfg/...: the game-0 side-store value under the key; a missing
// value is an error (RawResult answers 400).
RawHandler cfgHandler(std::string key);
// GET /v1/shrink/{key}: the side-store value "<key>.sk".
tw::Result<std::string> shrinkHandler(Ctx& ctx);
// "func.help" {"id": game, "k": help key}: the general text "doc.<k>", else
// the game's own "doc.<k>.<short code>", as a JSON string; null without
// "k"; "暂无说明" when neither is stored.
libs::fastjsonrpc::Reply handlerFuncHelp(const boost::json::value* params);
// GET /: 307 to the maker's web page; 404 when the build names none.
void indexHandler(Ctx& ctx);

// Where the picture proxy keeps what it fetched; the response cache.
class PictureCache {
 public:
  virtual ~PictureCache() = default;
  // Nothing when the key is missing or its entry has expired.
  virtual std::optional<std::string> Get(std::string_view key) = 0;
  virtual tw::Error SetTimeout(std::string_view key, std::string_view value, std::chrono::seconds ttl) = 0;
};
// Installed by start-up; without one pictures are fetched every time.
void SetPictureCache(std::shared_ptr<PictureCache> cache);

inline constexpr std::chrono::seconds kPictureLifetime = std::chrono::hours(24 * 360);
// Bounds of the picture proxy: a picture larger than this (as received or
// decompressed) is not passed on; one larger than the second is passed on
// but not cached; a Content-Type longer than the third is no image type.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxCachedPictureBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxMediaTypeBytes = 255;
// The cache key of a picture: the hex MD5 of its URL and ".tmp".
std::string PictureKey(std::string_view url);

// GET /v1/pic?url=URL: the picture, fetched once and then served from the
// cache for 360 days. Only http and https URLs are fetched and only answers
// with an image media type are passed on (with "nosniff" and a policy that
// keeps an SVG's scripts from running); failed (non-2xx) answers are passed
// on but not cached. Anything else answers 200 with an empty body, and so
// does an address of this service itself, at any hop.
void HandlerCacheUrl(Ctx& ctx);

// Whether the remote data server at the base address is usable: GET
// "<base>status" answers "ok" (blanks around it allowed).
bool checkServer(const std::string& base);
// In a background task: the first candidate (the build's list) that passes
// becomes the base address; when none does and no address is known, the
// third candidate does. Then calls done.
void CheckServer(std::function<void()> done);
void CheckServer(std::vector<std::string> candidates, std::function<void()> done);

// An absolute http or https address ending in "/", as base addresses are.
bool ValidServerUrl(std::string_view url);
// The development test server's address (a build setting; empty by default).
const std::string& TestServerUrl();
// Start-up's callback of CheckServer: keeps the chosen base address under
// "ServerUrl" in the box store (only a valid base address is kept).
void ServerCheckDone();

}  // namespace tw::corehub
