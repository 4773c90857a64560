#include "backend/corehub/cfg_handlers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "backend/corehub/state.h"
#include "libs/fs/server.h"
#include "libs/utils/hash/hash.h"

namespace tw::corehub {
namespace {

namespace rpc = libs::fastjsonrpc;
namespace sfs = std::filesystem;

// A game-0 side store held in a map.
class SideStore {
 public:
  SideStore() {
    SetSideStoreReader([this](lot::ID game, std::string_view key) -> tw::Result<std::optional<std::string>> {
      if (game != lot::kService) return tw::Error("wrong game");
      auto it = values.find(std::string(key));
      if (it == values.end()) return std::optional<std::string>();
      return std::optional<std::string>(it->second);
    });
  }
  ~SideStore() { SetSideStoreReader(nullptr); }
  std::map<std::string, std::string> values;
};

struct Exchange {
  libs::fs::Request req;
  libs::fs::Response res;
  libs::fs::Params params;
  Ctx ctx{req, res, params};
};

TEST(CfgHandler, AnswersTheStoredText) {
  SideStore side;
  side.values["notice.s"] = R"({"title":"维护通知"})";
  side.values["abc.sk"] = "shrunk";
  side.values["a b.sk"] = "decoded";
  Exchange x;
  EXPECT_EQ(cfgHandler("notice.s")(x.ctx).value(), R"({"title":"维护通知"})");
  EXPECT_FALSE(cfgHandler("news.s")(x.ctx));

  Exchange s;
  s.params.Add("key", "abc");
  EXPECT_EQ(shrinkHandler(s.ctx).value(), "shrunk");
  Exchange enc;
  enc.params.Add("key", "a%20b");
  EXPECT_EQ(shrinkHandler(enc.ctx).value(), "decoded");
  Exchange missing;
  missing.params.Add("key", "zzz");
  EXPECT_FALSE(shrinkHandler(missing.ctx));
}

TEST(CfgHandler, WithoutTheHistoryEveryReadFails) {
  SetSideStoreReader(nullptr);
  Exchange x;
  auto r = cfgHandler("notice.s")(x.ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the history of game 0 is not available");
  auto help = handlerFuncHelp(nullptr);
  EXPECT_EQ(help.error.index(), 0u);  // no "k": null before any read
}

TEST(FuncHelp, GeneralTextComesFirst) {
  rpc::JSONRPC2 engine;
  engine.RegisterMethodFunc("func.help", handlerFuncHelp);
  auto call = [&](const std::string& params) {
    auto r = engine.HandleMessage(R"({"jsonrpc":"2.0","id":1,"method":"func.help","params":)" + params + "}");
    return r && *r ? **r : std::string("<no answer>");
  };
  auto result = [](const std::string& json) { return R"({"jsonrpc":"2.0","id":1,"result":)" + json + "}"; };
  const std::string kNone = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"暂无说明"}})";

  SideStore side;
  side.values["doc.red.ssq"] = "双色球说明";
  side.values["doc.red.dlt"] = "dlt";
  side.values["doc.both"] = "general \"text\"";
  side.values["doc.both.ssq"] = "specific";
  struct Case {
    std::string params, want;
  };
  const Case cases[] = {
      {R"({"id":2,"k":"red"})", result(R"("双色球说明")")},
      {R"({"id":3,"k":"red"})", result(R"("dlt")")},
      {R"({"id":2,"k":"both"})", result(R"("general \"text\"")")},
      {R"({"id":9,"k":"both"})", result(R"("general \"text\"")")},
      {R"({"id":1,"k":"red"})", kNone},
      {R"({"k":"red"})", kNone},             // id 0
      {R"({"id":"2","k":"red"})", kNone},    // not a number: id 0
      {R"({"id":2})", result("null")},
      {R"({"id":2,"k":""})", result("null")},
      {R"({"id":2,"k":7})", result("null")},
      {"[]", result("null")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.params), c.want) << c.params;

  SetSideStoreReader(nullptr);
  EXPECT_EQ(call(R"({"id":2,"k":"red"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"the history of game 0 is not available"}})");
}

TEST(IndexHandler, WithoutAHomePageAnswersNotFound) {
  Exchange x;
  indexHandler(x.ctx);
  EXPECT_EQ(x.res.status, 404);
  EXPECT_EQ(x.res.Header("Location"), "");
}

// A loopback server that counts requests per path.
class Remote {
 public:
  Remote() : server_([this](libs::fs::Request& req, libs::fs::Response& res) { Answer(req, res); }) {
    EXPECT_FALSE(server_.Listen("127.0.0.1", 0));
    base_ = "http://127.0.0.1:" + std::to_string(server_.Port());
    serving_ = std::thread([this] { server_.Serve(); });
  }
  ~Remote() {
    server_.Shutdown(std::chrono::seconds(2));
    serving_.join();
  }
  std::string Url(const std::string& path) const { return base_ + path; }
  int Hits(const std::string& path) {
    std::lock_guard lk(mu_);
    return hits_[path];
  }

 private:
  void Answer(libs::fs::Request& req, libs::fs::Response& res) {
    {
      std::lock_guard lk(mu_);
      ++hits_[req.path];
    }
    const std::string& p = req.path;
    auto type = [&](const char* t) { res.SetHeader("Content-Type", t); };
    if (p == "/a.png" || p == "/noext") {
      type("image/png");
      res.body = std::string("\x89PNG\r\n\x1a\n", 8) + p;
    } else if (p == "/long-type.png") {
      res.SetHeader("Content-Type", "image/png; x=" + std::string(1000, 'a'));
      res.body = "png";
    } else if (p == "/param.png" || p == "/upper.gif" || p == "/bare-type" || p == "/spaced-type") {
      type(p == "/param.png" ? "image/png; charset=binary" : p == "/upper.gif" ? " IMAGE/GIF " : p == "/bare-type" ? "image/" : "image/p@ng");
      res.body = "pic";
    } else if (p == "/big.png" || p == "/huge.png") {
      type("image/png");
      res.body = std::string(p == "/big.png" ? kMaxCachedPictureBytes + 1 : kMaxPictureBytes + 1, 'p');
    } else if (p == "/missing.png") {
      res.status = 404;
      type("image/png");
      res.body = "placeholder";
    } else if (p == "/page.png") {
      type("text/html; charset=utf-8");
      res.body = "<script>alert(1)</script>";
    } else if (p == "/svg.svg") {
      type("image/svg+xml");
      res.body = "<svg/>";
    } else if (p.ends_with("/status")) {
      std::string dir = p.substr(0, p.size() - 7);
      res.body = dir == "/ok" ? "ok" : dir == "/blanks" ? " \n\tok\r\n" : dir == "/upper" ? "OK" : dir == "/other" ? "okay" : "";
      if (dir == "/notfound") {
        res.status = 404;
        res.body = "ok";  // the status code is not examined
      }
    } else {
      res.status = 404;
    }
  }

  libs::fs::Server server_;
  std::string base_;
  std::thread serving_;
  std::mutex mu_;
  std::map<std::string, int> hits_;
};

class MapCache : public PictureCache {
 public:
  std::optional<std::string> Get(std::string_view key) override {
    std::lock_guard lk(mu);
    auto it = entries.find(std::string(key));
    if (it == entries.end()) return std::nullopt;
    return it->second.first;
  }
  tw::Error SetTimeout(std::string_view key, std::string_view value, std::chrono::seconds ttl) override {
    std::lock_guard lk(mu);
    entries[std::string(key)] = {std::string(value), ttl};
    return {};
  }
  std::mutex mu;
  std::map<std::string, std::pair<std::string, std::chrono::seconds>> entries;
};

struct PicAnswer {
  int status;
  std::string type, nosniff, body;
};

PicAnswer Pic(const std::string& query) {
  Exchange x;
  x.req.method = "GET";
  x.req.path = "/v1/pic";
  x.req.query = query;
  HandlerCacheUrl(x.ctx);
  return {x.res.status, std::string(x.res.Header("Content-Type")), std::string(x.res.Header("X-Content-Type-Options")),
          x.res.body};
}

class PicProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = std::make_shared<MapCache>();
    SetPictureCache(cache_);
  }
  void TearDown() override { SetPictureCache(nullptr); }
  Remote remote_;
  std::shared_ptr<MapCache> cache_;
};

TEST_F(PicProxy, FetchesOnceThenServesFromTheCache) {
  const std::string url = remote_.Url("/a.png");
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "/a.png";
  auto first = Pic("url=" + url);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.type, "image/png");
  EXPECT_EQ(first.nosniff, "nosniff");
  EXPECT_EQ(first.body, png);
  const std::string key = libs::hash::MD5(url) + ".tmp";
  ASSERT_TRUE(cache_->entries.count(key));
  EXPECT_EQ(cache_->entries[key].second, std::chrono::hours(24 * 360));

  auto second = Pic("url=" + url);
  EXPECT_EQ(second.body, png);
  EXPECT_EQ(second.type, "image/png");  // from the URL's extension
  EXPECT_EQ(second.nosniff, "nosniff");
  EXPECT_EQ(remote_.Hits("/a.png"), 1);

  // Cached under a URL without a picture extension: never handed out as another type.
  Pic("url=" + remote_.Url("/noext"));
  EXPECT_EQ(Pic("url=" + remote_.Url("/noext")).type, "application/octet-stream");
  EXPECT_EQ(remote_.Hits("/noext"), 1);
}

TEST_F(PicProxy, AnswersNothingForWhatIsNoPicture) {
  struct Case {
    std::string query;
    std::string path;  // fetched from the remote, or empty
  };
  const Case cases[] = {
      {"", ""},
      {"url=", ""},
      {"other=" + remote_.Url("/a.png"), ""},
      {"url=file:///etc/hostname", ""},
      {"url=ftp://127.0.0.1/a.png", ""},
      {"url=http://127.0.0.1:1/a.png", ""},  // nothing listens there
      {"url=" + remote_.Url("/page.png"), "/page.png"},
  };
  for (const auto& c : cases) {
    auto a = Pic(c.query);
    EXPECT_EQ(a.status, 200) << c.query;
    EXPECT_EQ(a.body, "") << c.query;
    EXPECT_EQ(a.type, "") << c.query;
  }
  EXPECT_EQ(remote_.Hits("/page.png"), 1);
  EXPECT_TRUE(cache_->entries.empty());
}

TEST_F(PicProxy, PassesOnOnlyABoundedWellFormedImageType) {
  struct Case {
    std::string path, type;
  };
  const Case cases[] = {
      {"/param.png", "image/png"},   // parameters are not passed on
      {"/upper.gif", "image/gif"},
      {"/long-type.png", ""},
      {"/bare-type", ""},
      {"/spaced-type", ""},
  };
  for (const auto& c : cases) {
    SetPictureCache(nullptr);
    auto a = Pic("url=" + remote_.Url(c.path));
    EXPECT_EQ(a.type, c.type) << c.path;
    EXPECT_EQ(a.body, c.type.empty() ? "" : "pic") << c.path;
  }
}

TEST_F(PicProxy, LargePicturesAreNotCachedAndHugeOnesNotPassedOn) {
  auto big = Pic("url=" + remote_.Url("/big.png"));
  EXPECT_EQ(big.body.size(), kMaxCachedPictureBytes + 1);
  EXPECT_TRUE(cache_->entries.empty());
  auto huge = Pic("url=" + remote_.Url("/huge.png"));
  EXPECT_EQ(huge.body, "");
  EXPECT_EQ(huge.type, "");
  EXPECT_TRUE(cache_->entries.empty());
}

TEST_F(PicProxy, FailedAnswersArePassedOnButNotCached) {
  const std::string q = "url=" + remote_.Url("/missing.png");
  EXPECT_EQ(Pic(q).body, "placeholder");
  EXPECT_EQ(Pic(q).body, "placeholder");
  EXPECT_EQ(remote_.Hits("/missing.png"), 2);
  EXPECT_TRUE(cache_->entries.empty());
}

TEST_F(PicProxy, WorksWithoutACache) {
  SetPictureCache(nullptr);
  EXPECT_EQ(Pic("url=" + remote_.Url("/svg.svg")).body, "<svg/>");
  EXPECT_EQ(Pic("url=" + remote_.Url("/svg.svg")).type, "image/svg+xml");
  EXPECT_EQ(remote_.Hits("/svg.svg"), 2);
}

TEST(ServerCheck, PassesOnlyOnOk) {
  Remote remote;
  struct Case {
    std::string base;
    bool pass;
  };
  const Case cases[] = {
      {remote.Url("/ok/"), true},
      {remote.Url("/blanks/"), true},
      {remote.Url("/notfound/"), true},
      {remote.Url("/upper/"), false},
      {remote.Url("/other/"), false},
      {remote.Url("/empty/"), false},
      {"http://127.0.0.1:1/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checkServer(c.base), c.pass) << c.base;
}

// Runs CheckServer and waits for its callback.
void CheckAndWait(std::vector<std::string> candidates) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  CheckServer(std::move(candidates), [&] {
    std::lock_guard lk(mu);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lk(mu);
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return done; }));
}

TEST(ServerCheck, ChoosesTheFirstPassingCandidate) {
  Remote remote;
  const std::string bad1 = remote.Url("/upper/"), bad2 = remote.Url("/empty/"), bad3 = remote.Url("/other/");
  struct Case {
    std::vector<std::string> candidates;
    std::string before, after;
  };
  const Case cases[] = {
      {{bad1, remote.Url("/ok/"), remote.Url("/blanks/")}, "", remote.Url("/ok/")},
      {{bad1, bad2, bad3}, "", bad3},                    // the fallback when nothing is known
      {{bad1, bad2, bad3}, "http://known/", "http://known/"},
      {{}, "", ""},
      {{}, "http://known/", "http://known/"},
  };
  for (const auto& c : cases) {
    SetServerUrl(c.before);
    CheckAndWait(c.candidates);
    EXPECT_EQ(ServerUrl(), c.after);
  }
  SetServerUrl("");
}

TEST(ServerCheck, KeepsOnlyAValidBaseAddress) {
  struct Case {
    std::string_view url;
    bool valid;
  };
  const Case cases[] = {
      {"http://example.com/", true},
      {"https://10.0.0.2:8080/api/", true},
      {"HTTP://example.com/", true},
      {"http://example.com", false},
      {"http:///", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)//", false},
      {"http://exa mple.com/", false},
      {"http://example.com/?a=/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidServerUrl(c.url), c.valid) << c.url;

  auto dir = sfs::temp_directory_path() / ("tw_cfg_box_" + std::to_string(::getpid()));
  sfs::remove_all(dir);
  sfs::create_directories(dir);
  state().box = storage::Storage::New((dir / "~2").string()).value();
  SetServerUrl("http://example.com/");
  ServerCheckDone();
  EXPECT_EQ(state().box->Get("ServerUrl").value_or(""), "http://example.com/");
  SetServerUrl("javascript:alert(1)//");
  ServerCheckDone();
  EXPECT_EQ(state().box->Get("ServerUrl").value_or(""), "http://example.com/");
  state().box->Close();
  state().box.reset();
  ServerCheckDone();  // no store: nothing happens
  SetServerUrl("");
  sfs::remove_all(dir);
}

}  // namespace
}  // namespace tw::corehub
