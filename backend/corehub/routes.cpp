#include "backend/corehub/routes.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "backend/cfg/build.h"
#include "backend/corehub/box_handlers.h"
#include "backend/corehub/cfg_handlers.h"
#include "backend/corehub/football_handlers.h"
#include "backend/corehub/maintenance.h"
#include "backend/corehub/middleware.h"
#include "backend/corehub/query_handlers.h"
#include "backend/corehub/server.h"
#include "backend/corehub/state.h"
#include "backend/corehub/wrap.h"
#include "backend/log/log.h"
#include "backend/tools/fastjson.h"
#include "backend/tools/filter_ops.h"
#include "backend/tools/operation_set.h"
#include "libs/fastjsonrpc/ws/transport.h"
#include "libs/fs/router.h"
#include "libs/fs/static_files.h"

namespace tw::corehub {

namespace {

namespace rpc = libs::fastjsonrpc;
using libs::fs::Params;
using libs::fs::Request;
using libs::fs::Response;

struct RouteTable {
  libs::fs::Router router;
  tools::OperationSet ops;
  rpc::JSONRPC2 engine;
  libs::fs::Handler chain;  // middleware around the router
};

RouteTable& Table() {
  static RouteTable t;
  return t;
}

// Adapts a handler of the route context to the router.
libs::fs::RouteHandler Plain(std::function<void(Ctx&)> fn) {
  return [fn = std::move(fn)](Request& req, Response& res, const Params& params) {
    Ctx ctx{req, res, params};
    fn(ctx);
  };
}

// Handlers whose operations this build does not have yet: a clear error in
// the answer form of their wrapper.
ValueHandler PendingValue() {
  return [](Ctx&) -> tw::Result<boost::json::value> { return tw::Error(kNotAvailable); };
}
RequestHandler PendingRequest() {
  return [](RequestCtx& ctx) { ctx.Error = tw::Error(kNotAvailable); };
}
rpc::MethodFunc PendingMethod() {
  return [](const boost::json::value*) -> rpc::Reply { return tw::Error(kNotAvailable); };
}

void HandlerStatus(Ctx& c) {
  c.res.SetHeader("Content-Type", "text/plain; charset=utf-8");
  c.res.body = "ok\n";
}

void HandlerVersion(Ctx& c) {
  c.res.SetHeader("Content-Type", "text/plain; charset=utf-8");
  c.res.body = cfg::IsRelease() ? cfg::Version() : "2021-01-01";
}

void HandlerStart(Ctx&) { state().clients.fetch_add(1); }

void HandlerShutdown(Ctx&) {
  auto before = state().clients.fetch_sub(1);
  // The last front end left, or a shutdown came without any start.
  if (before == 1 || before - 1 < 0) std::thread(Shutdown).detach();
}

// The JSON-RPC methods of the tool operation set, registered as an object.
struct ToolMethods {
  rpc::Reply CodeHot(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
  rpc::Reply CodeOmit(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
  rpc::Reply Count(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
  rpc::Reply Fs(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
  rpc::Reply HitCode(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
  rpc::Reply Odds(const rpc::Arena&, const boost::json::value*) { return tw::Error(kNotAvailable); }
};

libs::fs::Handler WebSocketHandler(rpc::JSONRPC2& engine) {
  engine.RegisterTestService();
  RegisterMaintenance(engine);
  log::Print("Registered test methods:");
  for (const auto& name : engine.GetRegisteredMethods()) log::Printf("  - %s", name.c_str());
  return rpc::Handler(engine);
}

bool IsLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Refuses what a web page of another site could send: DNS rebinding (a
// foreign "Host"), cross-origin "Origin" and browsers' cross-site marks. The
// front end sends none of these, so nothing it needs changes.
bool LocalOnly(const Request& req, const std::string& port) {
  auto host = req.Header("Host");
  if (!host.empty()) {
    auto colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != port ||
        !IsLoopbackHost(host.substr(0, colon))) {
      return false;
    }
  }
  auto origin = req.Header("Origin");
  if (!origin.empty() && origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) return false;
  return req.Header("Sec-Fetch-Site") != "cross-site";
}

}  // namespace

rpc::JSONRPC2& Engine() { return Table().engine; }

void InitRouter() {
  auto& t = Table();
  auto& r = t.router;
  auto& st = state();

  libs::fs::AddMimeType(".apk", "application/vnd.android.package-archive");
  r.Handle("GET", "/", Plain(indexHandler));
  r.Handle("GET", "/status", Plain(HandlerStatus));
  {
    auto apk = (std::filesystem::path(st.files_dir) / "apk").string();
    std::error_code ec;
    std::filesystem::create_directories(apk, ec);
    r.ServeFiles("/apk/{filepath:*}", apk);
  }

  t.ops = tools::Operations();
  t.engine.RegisterObject(std::make_shared<ToolMethods>(), "OperationSet",
                          std::vector<rpc::ObjectMethod<ToolMethods>>{
                              {"CodeHot", &ToolMethods::CodeHot},
                              {"CodeOmit", &ToolMethods::CodeOmit},
                              {"Count", &ToolMethods::Count},
                              {"Fs", &ToolMethods::Fs},
                              {"HitCode", &ToolMethods::HitCode},
                              {"Odds", &ToolMethods::Odds},
                          },
                          {"tools."});
  auto& e = t.engine;
  e.RegisterMethodFunc("box.get", HandlerStorageQuery);
  e.RegisterMethodFunc("box.put", HandlerStoragePut);
  e.RegisterMethodFunc("box.delete", HandlerStorageDelete);
  e.RegisterMethodFunc("fc.last", handlerQueryNewV2);
  e.RegisterMethodFunc("dc.last", handlerQueryDcResultInfo);
  e.RegisterMethodFunc("lot.query", handlerQueryV2);
  e.RegisterMethodFunc("lot.query_issue", handlerQueryIssue);
  for (const char* name : {"tools.parse_code", "tools.parse_odds", "tools.code_hit_code", "tools.code_count"}) {
    e.RegisterMethodFunc(name, PendingMethod());
  }
  e.RegisterMethodFunc("jc.code.match_id", handlerParseMatchId);
  e.RegisterMethodFunc("dc.code.hit", handlerDcCodeHit);
  e.RegisterMethodFunc("code.hit.jc.zq", handlerJcZqCodeHit);
  e.RegisterMethodFunc("lot.cache_m", handlerQueryCacheMatch);
  e.RegisterMethodFunc("lot.cache_o", handlerQueryCacheOdds);
  e.RegisterMethodFunc("func.help", handlerFuncHelp);

  r.Any("/ws", WebSocketHandler(e));
  r.Any("/rpc", rpc::HTTPHandler(e));
  r.Handle("GET", "/_shutdown", Plain(HandlerShutdown));
  r.Handle("GET", "/_start", Plain(HandlerStart));
  r.Handle("GET", "/v1/c/query", RawResult(handlerQueryCache));
  r.Handle("GET", "/v1/c/query/r", RawResult(handlerQueryCacheDcResult));
  r.Handle("GET", "/v1/fc/status", JsonResult(handlerQueryStatus));
  r.Handle("HEAD", "/v1/box", RawResult(HandlerStorageHead));
  for (auto [path, key] : {std::pair{"/v1/cfg/notice", "notice.s"},
                           {"/v1/cfg/news", "news.s"},
                           {"/v1/cfg/user", "user.s"},
                           {"/v1/cfg/links", "links.s"},
                           {"/v1/cfg/help", "help.s"},
                           {"/v1/cfg/version", "version.s"},
                           {"/v1/cfg/version.beta", "version.beta"},
                           {"/v1/cfg/shrink", "shrink.s"}}) {
    r.Handle("GET", path, RawResult(cfgHandler(key)));
  }
  r.Handle("GET", "/v1/shrink/{key}", RawResult(shrinkHandler));

  const auto s60 = std::chrono::seconds(60), s300 = std::chrono::seconds(300);
  r.Handle("GET", "/v1/chart/line", RawResult(CacheResult(Rpc(PendingValue()), s60)));
  r.Handle("GET", "/v1/chart/line/omit", Get(PendingRequest()));
  r.Handle("GET", "/v1/chart/bar", RawResult(CacheResult(Rpc(PendingValue()), s60)));
  for (const char* path : {"/v1/chart/scatter", "/v1/chart/omit", "/v1/chart/omit/line"}) {
    r.Handle("GET", path, RawResult(CacheResult(PendingValue(), s60)));
  }
  const chart::Chart& ch = st.chart;
  r.Handle("GET", "/v1/chart/table", RawResult(CacheJsonText([&ch](Ctx& c) { return ch.HandlerTable(c); }, s60)));
  r.Handle("GET", "/v1/chart/list", JsonResult([&ch](Ctx& c) { return ch.List(c); }));
  r.Handle("GET", "/v1/chart/set", JsonResult([&ch](Ctx& c) { return ch.ChartSet(c); }));
  r.Handle("POST", "/v1/omit/table/{id}", Get(PendingRequest()));
  r.Handle("POST", "/v1/omit/kl8/2m", Get(PendingRequest()));
  r.Handle("POST", "/v1/hot/kl8/2m", Get(PendingRequest()));

  auto g = r.Group("/v1/tools");
  g.Handle("POST", "/set", JsonResult(PendingValue()));
  g.Handle("POST", "/dis/{id}", RpcResult(PendingValue()));
  g.Handle("POST", "/split", JsonResult(PendingValue()));
  for (const char* path : {"/merge", "/permutation", "/media/{id}", "/media/create/{id}", "/code/split",
                           "/code/prize", "/code/split/fs", "/code/split/fs/dlt", "/code/stats/vertical",
                           "/code/stats/hit", "/code/select"}) {
    g.Handle("POST", path, RpcResult(PendingValue()));
  }
  for (const char* path : {"/code/follow/kl8", "/code/history/kl8", "/code/history/dlt", "/code/history/qxc",
                           "/code/history/dlt/f"}) {
    g.Handle("POST", path, RawResult(CacheResult(Rpc(PendingValue()), s300)));
  }
  g.Handle("POST", "/code/history/p3", JsonResult(Rpc(PendingValue())));
  g.Handle("POST", "/code/analysis/kl8", RawResult(CacheResult(Rpc(PendingValue()), s300)));
  g.Handle("POST", "/code/hmsk/kl8", RawResult(CacheResult(Rpc(PendingValue()), s300)));
  g.Handle("POST", "/code/shrink", Get(PendingRequest()));
  g.Handle("POST", "/code/shrink/fs", RpcResult(PendingValue()));
  g.Handle("POST", "/code/stats/hit/mul", JsonResult(PendingValue()));
  g.Handle("POST", "/js/test", Get(PendingRequest()));
  for (auto [path, op] : std::initializer_list<std::pair<const char*, tools::FastJsonRpc>>{
           {"/filter/{id}", tools::FilterRun},
           {"/filter/{id}/code", tools::FilterRun},
           {"/filter/{id}/open", tools::FilterOpen},
           {"/filter/{id}/test", tools::FilterTest}}) {
    g.Handle("POST", path, tools::FastJsonResult(op));
  }
  g.Handle("POST", "/filter/{id}/replay", RpcResult(PendingValue()));
  for (auto [path, op] : std::initializer_list<std::pair<const char*, tools::FastJsonRpc>>{
           {"/filter/{id}/random", tools::FilterRandom},
           {"/filter/{id}/code/merge", tools::FilterMerge},
           {"/filter/{id}/code/split", tools::FilterSplit},
           {"/filter/{id}/code/merge/save", tools::FilterMergeSave},
           {"/filter/{id}/code/sort/asc", tools::FilterSortByStringAsc},
           {"/filter/{id}/code/sort/desc", tools::FilterSortByStringDesc},
           {"/filter/{id}/code/sort/asc/count", tools::FilterSortByCountAsc},
           {"/filter/{id}/code/sort/desc/count", tools::FilterSortByCountDesc},
           {"/bucket/{id}/undo", tools::BucketUndo},
           {"/bucket/{id}/redo", tools::BucketRedo},
           {"/bucket/{id}/rename", tools::BucketReName},
           {"/bucket/{id}/delete", tools::BucketDelete},
           {"/bucket/{id}/clear", tools::BucketClear},
           {"/bucket/{id}/add", tools::BucketAdd},
           {"/bucket/{id}/list", tools::BucketQuery}}) {
    g.Handle("POST", path, tools::FastJsonResult(op));
  }
  g.Handle("GET", "/filter/{id}/module",
           RawResult(CacheResult([](Ctx& c) { return tools::HandlerModuleList(c.params); }, s60)));
  for (auto [path, op] : std::initializer_list<std::pair<const char*, tools::FastJsonRpc>>{
           {"/settings/{id}/q", tools::SettingsQuery},
           {"/settings/{id}/g", tools::SettingsGet},
           {"/settings/{id}/a", tools::SettingsPut},
           {"/settings/{id}/r", tools::SettingsReName},
           {"/settings/{id}/d", tools::SettingsDelete},
           {"/settings/{id}/c", tools::SettingsClear}}) {
    g.Handle("POST", path, tools::FastJsonResult(op));
  }
  r.Handle("POST", "/v1/c/query/o", Get(PendingRequest()));
  r.Handle("GET", "/v1/pic", Plain(HandlerCacheUrl));
  r.Handle("GET", "/version", Plain(HandlerVersion));

  r.SetPanicHandler(libs::fs::ErrorEnvelopeOnPanic);
  t.chain = Mw(r.AsHandler());
}

void Route(Request& req, Response& res) {
  static const std::string port = [] {
    auto url = ServiceUrl();
    auto colon = url.rfind(':');
    return colon == std::string::npos ? std::string() : url.substr(colon + 1);
  }();
  if (!LocalOnly(req, port)) {
    res.status = 403;
    res.SetHeader("Content-Type", "text/plain; charset=utf-8");
    res.body = "Forbidden";
    return;
  }
  auto& chain = Table().chain;
  if (!chain) {
    res.status = 503;
    res.body = "Service Unavailable";
    return;
  }
  chain(req, res);
  // Pages of other sites must not read the answers of a release build.
  if (cfg::IsRelease()) std::erase_if(res.headers, [](const libs::fs::HeaderField& h) {
    return strcasecmp(h.first.c_str(), "Access-Control-Allow-Origin") == 0;
  });
}

}  // namespace tw::corehub
