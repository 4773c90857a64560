/*
 * Runs the response wrappers, the cache-key function and the request-context envelope in process,
 * without a network. A request built by Make goes through Serve into a wrapped route, and the test
 * then compares the status, headers and body left in the Response. Small handler factories supply
 * a fixed value, a failure or a value that cannot be encoded. The cache tests share a fixture that
 * installs a real on-disk cache and release mode in process-wide settings, which have to be put
 * back afterwards. A call counter in the handler shows whether an answer was computed or came from
 * the cache.
 */
#include "backend/corehub/wrap.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "backend/errors/errors.h"
#include "libs/utils/hash/hash.h"
#include "libs/utils/msgpack/msgpack.h"

namespace tw::corehub {
namespace {

using libs::fs::Request;
using libs::fs::Response;

// Builds a request as a server would hand it over, with the target also split at the first "?".
// "/a?b=1" gives path "/a" and query "b=1"; without a "?" the path is the whole target and the
// query stays empty. The Host field is appended after the caller's headers, and the Key test
// relies on its exact value.
Request Make(std::string method, std::string target, std::vector<libs::fs::HeaderField> headers = {},
             std::string body = "") {
  Request r;
  r.method = std::move(method);
  r.target = std::move(target);
  auto q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  r.headers = std::move(headers);
  r.headers.emplace_back("Host", "127.0.0.1:8886");
  r.body = std::move(body);
  return r;
}

// Calls the route directly and returns what it left in a fresh Response. Route parameters are
// empty, so a handler tested this way cannot depend on path captures.
Response Serve(const libs::fs::RouteHandler& h, Request req) {
  Response res;
  libs::fs::Params p;
  h(req, res, p);
  return res;
}

Response Serve(const libs::fs::RouteHandler& h) { return Serve(h, Make("GET", "/x")); }

// The text is parsed once, when the handler is built, so malformed JSON throws there and not while
// a request is served. Each call returns a copy of the captured value.
ValueHandler Value(const char* json) {
  return [v = boost::json::parse(json)](Ctx&) -> tw::Result<boost::json::value> { return v; };
}
// Sets a header before failing, so ExpectPlain can tell whether a wrapper drops what the handler
// had already written. Only the pointer is captured: the text must outlive the handler, which
// string literals do.
ValueHandler Fail(const char* text) {
  return [text](Ctx& c) -> tw::Result<boost::json::value> {
    c.res.SetHeader("X-Left", "by the handler");
    return tw::Error(text);
  };
}
// The handler itself succeeds, but JSON has no form for NaN, so the failure comes later, at
// encoding. That reaches the 503 branch, not the 400 one.
ValueHandler NaN() {
  return [](Ctx&) -> tw::Result<boost::json::value> { return boost::json::value(std::nan("")); };
}

// Checks a plain-text failure. Besides status and body it requires that no CORS header was added
// and that the X-Left header set by Fail is gone, so nothing from the abandoned answer leaks into
// the error.
void ExpectPlain(const Response& res, int status, const std::string& body) {
  EXPECT_EQ(res.status, status);
  EXPECT_EQ(res.body, body);
  EXPECT_EQ(res.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(res.Header("Access-Control-Allow-Origin"), "");
  EXPECT_EQ(res.Header("X-Left"), "");
}

// The same failing handler gives 400 when bare but 200 when wrapped in Rpc, because Rpc turns the
// error into an ordinary value before JsonResult sees it. The "<b>" case pins the HTML-safe
// escaping of the JSON writer.
TEST(JsonResult, Answers) {
  ExpectPlain(Serve(JsonResult(Fail("x"))), 400, "x");
  ExpectPlain(Serve(JsonResult(NaN())), 503, "Service Unavailable");

  Response ok = Serve(JsonResult(Value(R"({"a":"<b>"})")));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"a":"\u003cb\u003e"})");
  EXPECT_EQ(ok.Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(ok.Header("Access-Control-Allow-Origin"), "*");

  EXPECT_EQ(Serve(JsonResult(Rpc(Value("[1]")))).body, R"({"result":[1]})");
  Response failed = Serve(JsonResult(Rpc(Fail("坏了"))));
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, R"({"error":{"code":0,"message":"坏了"}})");
}

TEST(RpcResult, Answers) {
  Response failed = Serve(RpcResult(Fail("x")));
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body, R"({"error":{"code":0,"message":"x"}})");
  EXPECT_EQ(failed.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(failed.Header("Content-Type"), "application/json; charset=UTF-8");

  EXPECT_EQ(Serve(RpcResult(Value(R"({"n":1.5})"))).body, R"({"result":{"n":1.5}})");
  // The envelope does not hide an encoding failure: NaN inside "result" makes the whole envelope
  // unencodable, so the answer falls back to a plain 503.
  ExpectPlain(Serve(RpcResult(NaN())), 503, "Service Unavailable");
}

// Only the very first byte decides the content type. " [1]" is valid JSON but starts with a space
// and gets no type, and the empty string must be handled without reading a first byte.
TEST(RawResult, DetectsJson) {
  struct Case {
    const char* bytes;
    const char* type;
  } cases[] = {{"[1]", "application/json; charset=UTF-8"},
               {"{\"a\":1}", "application/json; charset=UTF-8"},
               {"ok", ""},
               {"", ""},
               {" [1]", ""}};
  for (const auto& c : cases) {
    Response res = Serve(RawResult([&](Ctx&) -> tw::Result<std::string> { return std::string(c.bytes); }));
    EXPECT_EQ(res.status, 200) << c.bytes;
    EXPECT_EQ(res.body, c.bytes);
    EXPECT_EQ(res.Header("Content-Type"), c.type) << c.bytes;
    EXPECT_EQ(res.Header("Access-Control-Allow-Origin"), "*");
  }
  // The handler leaves a header, a partial body and an error text behind. None of the three may
  // reach the client: RawResult answers 400 with an empty body, unlike JsonResult, which sends the
  // error's text.
  Response failed = Serve(RawResult([](Ctx& c) -> tw::Result<std::string> {
    c.res.SetHeader("X-Left", "by the handler");
    c.res.body = "partial";
    return tw::Error("secret detail");
  }));
  ExpectPlain(failed, 400, "");
}

// Calls Marshal on a hand-made Ctx because the encoding choice has two results to compare, the
// returned bytes and the header set on the response. The charset variant must stay JSON, since the
// comparison is with the whole header value.
TEST(Marshal, PicksTheEncodingByExactContentType) {
  auto v = boost::json::parse(R"({"a":[1,"x"]})");
  struct Case {
    const char* content_type;
    bool msgpack;
  } cases[] = {{"application/msgpack", true},
               {"application/msgpack; charset=UTF-8", false},
               {"application/json", false},
               {"", false}};
  for (const auto& c : cases) {
    Request req = Make("GET", "/x", {{"Content-Type", c.content_type}});
    Response res;
    libs::fs::Params p;
    Ctx ctx{req, res, p};
    auto out = Marshal(ctx, v);
    ASSERT_TRUE(out);
    if (c.msgpack) {
      EXPECT_EQ(*out, libs::msgpack::Encode(v));
      EXPECT_EQ(res.Header("Content-Type"), "application/msgpack; charset=UTF-8");
    } else {
      EXPECT_EQ(*out, R"({"a":[1,"x"]})") << c.content_type;
      EXPECT_EQ(res.Header("Content-Type"), "application/json; charset=UTF-8");
    }
  }
}

TEST(Key, DigestOfTheRequest) {
  // The expected text is the full URI, with the host taken from the Host field that Make adds. An
  // empty method, two lines below, counts as GET and must give this same digest.
  EXPECT_EQ(Key(Make("GET", "/a?b=1")), libs::hash::SHA1("http://127.0.0.1:8886/a?b=1"));
  EXPECT_EQ(Key(Make("GET", "/a?b=1")).size(), 40u);
  EXPECT_EQ(Key(Make("", "/a?b=1")), Key(Make("GET", "/a?b=1")));
  // Requests that must not share an answer.
  std::vector<std::string> keys = {
      Key(Make("GET", "/a?b=1")),
      Key(Make("HEAD", "/a?b=1")),
      Key(Make("POST", "/a?b=1")),
      Key(Make("GET", "/a?b=1", {{"Content-Type", "application/msgpack"}})),
      Key(Make("POST", "/a?b=12")),
      Key(Make("POST", "/a?b=1", {}, "2")),
  };
  // Sorting puts equal keys side by side, so unique returns the end only when all the keys differ.
  // The pair to watch is POST "/a?b=12" without a body against POST "/a?b=1" with body "2": joined
  // without a separator, both would read "/a?b=12".
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
}

// Gives each test an empty cache in a directory of its own and turns on release mode, without
// which CacheResult would not use the cache. Cache and build kind are process-wide, so tests on
// this fixture must not run side by side in one process.
class CacheResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tw_wrap_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's writable buffer, and the final
    // name is known only after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto c = libs::fs::cache::Cache::NewFromPath(dir_ + "/~1");
    ASSERT_TRUE(c);
    cache_ = std::move(*c);
    SetResponseCache(cache_);
    SetReleaseForTesting(true);
  }
  void TearDown() override {
    // Global settings are restored first, then both references to the cache are dropped, and only
    // then is the directory removed, so the fixture no longer holds the cache while its files are
    // deleted.
    SetReleaseForTesting(std::nullopt);
    SetResponseCache(nullptr);
    cache_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A route whose handler counts its calls.
  libs::fs::RouteHandler Counted(bool rpc, bool fail = false) {
    // The counter goes up before the failure check, so failed calls count too. On success the
    // count is also the answer: {"n":2} can only come from the second call, which lets a test see
    // which call produced a body.
    ValueHandler h = [this, fail](Ctx&) -> tw::Result<boost::json::value> {
      ++calls_;
      if (fail) return tw::Error("not yet");
      return boost::json::value{{"n", calls_}};
    };
    // The 60 seconds outlast a test, so entries do not expire between two requests. With rpc set,
    // Rpc sits inside CacheResult, which therefore sees a failure as an envelope value and not as
    // an error.
    return RawResult(CacheResult(rpc ? Rpc(h) : h, std::chrono::seconds(60)));
  }

  std::string dir_;
  std::shared_ptr<libs::fs::cache::Cache> cache_;
  int calls_ = 0;
};

TEST_F(CacheResultTest, ReleaseBuildAnswersIdenticalRequestsFromTheCache) {
  auto route = Counted(true);
  Response first = Serve(route, Make("GET", "/v1/chart/line?id=1"));
  Response second = Serve(route, Make("GET", "/v1/chart/line?id=1"));
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(first.body, R"({"result":{"n":1}})");
  // A second run of the handler would have answered {"n":2}, so equal bodies confirm the hit. The
  // content type must be right on a hit as well, although Marshal's work was done for the first
  // request.
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(second.Header("Content-Type"), "application/json; charset=UTF-8");

  Serve(route, Make("GET", "/v1/chart/line?id=2"));
  EXPECT_EQ(calls_, 2);
}

// Three identical POSTs except for the encoding: JSON computes n=1, MessagePack computes n=2, and
// the repeated MessagePack request is a hit. The later charset request counts as JSON and so finds
// the n=1 entry, leaving the counter at 2.
TEST_F(CacheResultTest, EncodingAndMethodHaveEntriesOfTheirOwn) {
  auto route = Counted(false);
  Response json = Serve(route, Make("POST", "/h", {}, "{}"));
  Response mp = Serve(route, Make("POST", "/h", {{"Content-Type", "application/msgpack"}}, "{}"));
  Response mp_again = Serve(route, Make("POST", "/h", {{"Content-Type", "application/msgpack"}}, "{}"));
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(json.body, R"({"n":1})");
  auto decoded = libs::msgpack::Decode(mp.body);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, boost::json::parse(R"({"n":2})"));
  EXPECT_EQ(mp_again.body, mp.body);
  EXPECT_EQ(mp_again.Header("Content-Type"), "application/msgpack; charset=UTF-8");
  // A charset parameter is not a request for MessagePack.
  Response charset = Serve(route, Make("POST", "/h", {{"Content-Type", "application/msgpack; charset=UTF-8"}}, "{}"));
  EXPECT_EQ(charset.body, json.body);
  EXPECT_EQ(calls_, 2);
}

// Covers both shapes of failure. The envelope goes out with status 200 and looks like a success,
// so the cache has to recognise its error form; the bare error never becomes a body and ends as
// 400. Two calls for two requests show that neither was stored.
TEST_F(CacheResultTest, FailuresAreNotKept) {
  auto envelope = Counted(true, true);
  Response a = Serve(envelope, Make("GET", "/e"));
  Serve(envelope, Make("GET", "/e"));
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"({"error":{"code":0,"message":"not yet"}})");

  calls_ = 0;
  auto bare = Counted(false, true);
  Response b = Serve(bare, Make("GET", "/f"));
  Serve(bare, Make("GET", "/f"));
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(b.status, 400);
}

TEST_F(CacheResultTest, DevelopmentBuildsAndMissingCacheAlwaysCompute) {
  auto route = Counted(false);
  SetReleaseForTesting(false);
  Serve(route, Make("GET", "/d"));
  Serve(route, Make("GET", "/d"));
  EXPECT_EQ(calls_, 2);
  // Looks into the cache directly: a development build must not store answers either, or they
  // would turn up once release mode is switched on.
  EXPECT_EQ(cache_->Get(Key(Make("GET", "/d"))), std::nullopt);

  SetReleaseForTesting(true);
  SetResponseCache(nullptr);
  Serve(route, Make("GET", "/d"));
  Serve(route, Make("GET", "/d"));
  EXPECT_EQ(calls_, 4);
}

TEST_F(CacheResultTest, JsonTextAnswersAreKeptAndReencodedForMessagePack) {
  auto route = RawResult(CacheJsonText(
      [this](Ctx&) -> tw::Result<std::string> {
        ++calls_;
        if (calls_ > 9) return tw::Error("no draws");
        return std::string(R"({"c":[[{"t":"1"}]],"w":1.8})");
      },
      std::chrono::seconds(60)));
  Response json = Serve(route, Make("GET", "/t?fn=a"));
  Response again = Serve(route, Make("GET", "/t?fn=a"));
  Response mp = Serve(route, Make("GET", "/t?fn=a", {{"Content-Type", "application/msgpack"}}));
  // Three requests, two calls: the second JSON request is a hit, while the MessagePack one has its
  // own key and runs the handler again.
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(json.body, R"({"c":[[{"t":"1"}]],"w":1.8})");
  EXPECT_EQ(json.Header("Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(again.body, json.body);
  auto decoded = libs::msgpack::Decode(mp.body);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, boost::json::parse(json.body));
  EXPECT_EQ(mp.Header("Content-Type"), "application/msgpack; charset=UTF-8");
  // The next call raises the counter to 11, past the limit of 9, so the handler fails. The query
  // changes to "fn=b" because "fn=a" would still be answered from the cache.
  calls_ = 10;
  EXPECT_EQ(Serve(route, Make("GET", "/t?fn=b")).status, 400);
}

// ---- Get ----

struct Rec {
  // The defaults are deliberately recognisable: finding 7 and "default" after decoding shows that
  // the target was left alone.
  int64_t id = 7;
  std::string c = "default";
};
// Found by value_to through argument-dependent lookup, so it must stay in Rec's namespace. Missing
// members keep their defaults; a value that is not an object, such as [1], makes as_object throw,
// which ParamsUnmarshal turns into an error.
Rec tag_invoke(boost::json::value_to_tag<Rec>, const boost::json::value& v) {
  Rec r;
  const auto& o = v.as_object();
  if (auto* p = o.if_contains("id")) r.id = p->to_number<int64_t>();
  if (auto* p = o.if_contains("c")) r.c = std::string(p->as_string());
  return r;
}

TEST(Get, Envelopes) {
  // Bodies are compared byte for byte, including the line feed that follows values written by the
  // general encoder; RawJson and parsed values have none. Escaping differs too: encoded text
  // escapes "<", "&" and ">", while an error message escapes "<" and the single quote but leaves
  // "&" and ">" alone. NaN gives code -32000 with the encoder's text, whereas a type outside the
  // supported kinds, the vector, gives -32603.
  struct Case {
    const char* what;
    RequestHandler handler;
    const char* body;
  } cases[] = {
      {"text result", [](RequestCtx& c) { c.Result = std::string("ok"); }, "{\"jsonrpc\":\"2.0\",\"result\":\"ok\"\n,\"id\":null}"},
      {"raw result", [](RequestCtx& c) { c.Result = RawJson{R"({"a":1})"}; }, R"({"jsonrpc":"2.0","result":{"a":1},"id":null})"},
      {"parsed result", [](RequestCtx& c) { c.Result = boost::json::parse(R"({"a":"<"})"); },
       R"({"jsonrpc":"2.0","result":{"a":"<"},"id":null})"},
      {"nothing", [](RequestCtx&) {}, "{\"jsonrpc\":\"2.0\",\"result\":null\n,\"id\":null}"},
      {"html-safe text", [](RequestCtx& c) { c.Result = std::string("<&>"); },
       "{\"jsonrpc\":\"2.0\",\"result\":\"\\u003c\\u0026\\u003e\"\n,\"id\":null}"},
      {"plain error", [](RequestCtx& c) { c.Error = tw::Error("暂不支持的彩种"); },
       R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"暂不支持的彩种"},"id":null})"},
      {"quoted error", [](RequestCtx& c) { c.Error = tw::Error("bad \"x\" & y > z <w> 'q'\n\x01"); },
       R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"bad \"x\" & y > z \u003cw> \u0027q\u0027\n\u0001"},"id":null})"},
      {"both set", [](RequestCtx& c) {
         // With both members set the error wins and the result is not written at all.
         c.Result = 1;
         c.Error = tw::Error("e");
       },
       R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"e"},"id":null})"},
      {"record", [](RequestCtx& c) { c.Error = RpcError{5, "m", boost::json::value{{"k", 1}}}; },
       R"({"jsonrpc":"2.0","error":{"code":5,"message":"m","data":{"k":1}},"id":null})"},
      {"record, encoded data", [](RequestCtx& c) { c.Error = RpcError{5, "m", std::string("d")}; },
       "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":5,\"message\":\"m\",\"data\":\"d\"\n},\"id\":null}"},
      {"record, empty data", [](RequestCtx& c) { c.Error = RpcError{5, "m", RawJson{""}}; },
       R"({"jsonrpc":"2.0","error":{"code":5,"message":"m"},"id":null})"},
      {"record, bad data", [](RequestCtx& c) { c.Error = RpcError{5, "m", std::nan("")}; },
       R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"json: unsupported value: NaN"},"id":null})"},
      {"raw error", [](RequestCtx& c) { c.Error = RawJson{R"({"code":1})"}; },
       R"({"jsonrpc":"2.0","error":{"code":1},"id":null})"},
      {"other error value", [](RequestCtx& c) { c.Error = 3; }, "{\"jsonrpc\":\"2.0\",\"error\":3\n,\"id\":null}"},
      {"unencodable error value", [](RequestCtx& c) { c.Error = std::vector<int>{1}; },
       R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error"},"id":null})"},
      {"unencodable result", [](RequestCtx& c) { c.Result = std::nan(""); },
       R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"json: unsupported value: NaN"},"id":null})"},
      {"exception", [](RequestCtx&) { throw std::runtime_error("boom"); },
       R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"Internal error"},"id":null})"},
  };
  for (const auto& c : cases) {
    Response res = Serve(Get(c.handler), Make("POST", "/v1/tools/js/test"));
    EXPECT_EQ(res.body, c.body) << c.what;
    // Failures keep status 200 as well, because Get leaves the status to the handler and none of
    // these handlers sets one.
    EXPECT_EQ(res.status, 200) << c.what;
    EXPECT_EQ(res.Header("Content-Type"), "application/json; charset=UTF-8") << c.what;
  }
}

// An empty body is not an error and leaves the record as it was. "{nope" fails while parsing and
// "[1]" while converting; both must leave the target unchanged too.
TEST(Get, ParamsUnmarshal) {
  struct Case {
    const char* body;
    bool ok;
    int64_t id;
    const char* c;
  } cases[] = {{"", true, 7, "default"}, {R"({"id":22,"c":"x"})", true, 22, "x"}, {"{nope", false, 7, "default"},
               {"[1]", false, 7, "default"}};
  for (const auto& c : cases) {
    Rec rec;
    tw::Error err;
    auto route = Get([&](RequestCtx& ctx) {
      err = ctx.ParamsUnmarshal(rec);
      // ParamsUnmarshal only returns the error. The handler has to put it in Error, or the client
      // would get a null result.
      if (err) ctx.Error = err;
    });
    Response res = Serve(route, Make("POST", "/v1/omit/table/1", {}, c.body));
    EXPECT_EQ(!err, c.ok) << c.body;
    EXPECT_EQ(rec.id, c.id) << c.body;
    EXPECT_EQ(rec.c, c.c) << c.body;
    if (!c.ok) {
      // Only the code is checked, since the message comes from the JSON library and may differ
      // between its versions.
      EXPECT_NE(res.body.find(R"("code":-32000)"), std::string::npos) << res.body;
    }
  }
}

TEST(Get, PooledContextsComeBackClean) {
  // The second request must see nothing of the first.
  Serve(Get([](RequestCtx& c) {
          c.Result = std::string("first");
          c.Method = "m";
        }),
        Make("POST", "/a", {}, R"({"id":1})"));
  // Starts false, so a handler that never ran fails the test as well.
  bool clean = false;
  Response res = Serve(Get([&](RequestCtx& c) {
                         // The check runs inside the handler, before anything is set. The id
                         // "null" and the non-null Ctx are not leftovers: Get fills them in for
                         // each request.
                         clean = !c.Result.has_value() && !c.Error.has_value() && c.Method.empty() &&
                                 c.Params.empty() && c.request.is_null() && c.id == "null" && c.Ctx != nullptr;
                       }),
                       Make("GET", "/b"));
  EXPECT_TRUE(clean);
}

}  // namespace
}  // namespace tw::corehub
