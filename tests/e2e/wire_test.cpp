// End-to-end checks of the service's wire over the real binaries: JSON-RPC
// over /ws and /rpc, the box store's durability, the per-connection limits,
// the router's answers and the local-only guard.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/raw_server.h"
#include "tests/support/service.h"
#include "tests/support/ws_client.h"

namespace {

using tw::testing::Http;
using tw::testing::PortOf;
using tw::testing::Process;
using tw::testing::RawServer;
using tw::testing::Service;
using tw::testing::TempDir;
using tw::testing::WsClient;

// The build passes both binaries in as macros. Most tests run the release one; the flood test and
// the last part of the CORS test run the dev one.
const std::string kRelease = TALLYCORE_BIN;
const std::string kDev = TALLYCORE_DEV_BIN;

// A path that cannot be opened gives an empty string and no error, so a caller sees a missing file
// as a failed search in the text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each request goes over both transports of one running service and must get the same bytes back
// from each. The comparison is on raw text, so member order and spacing in the answers count too.
TEST(Wire, JsonRpcOverWebSocketAndHttp) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  WsClient ws(s.port(), "/ws");
  ASSERT_TRUE(ws.ok());
  // The ids 1 and "a" show that the answer repeats the id with its type: a number stays a number
  // and a string stays quoted.
  struct Case {
    std::string request, answer;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"ping","id":1})", R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {R"({"jsonrpc":"2.0","method":"test.add","params":[1,2],"id":"a"})", R"({"jsonrpc":"2.0","id":"a","result":3})"},
      {R"({"jsonrpc":"2.0","method":"nope","id":2})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ws.SendText(c.request));
    auto a = ws.ReadText();
    // ReadText() may come back empty, and dereferencing that below would be undefined, so the test
    // stops here and names the request.
    ASSERT_TRUE(a) << c.request;
    EXPECT_EQ(*a, c.answer);
    EXPECT_EQ(s.Rpc(c.request), c.answer);
  }
  // A notification gets nothing back; the next request still answers.
  ASSERT_TRUE(ws.SendText(R"({"jsonrpc":"2.0","method":"ping"})"));
  // Were the ping without an id answered, that answer would come first and the read below would
  // get it in place of id 9.
  ASSERT_TRUE(ws.SendText(R"({"jsonrpc":"2.0","method":"ping","id":9})"));
  EXPECT_EQ(ws.ReadText(), R"({"jsonrpc":"2.0","id":9,"result":"pong"})");
  // Broken input never ends the service.
  ASSERT_TRUE(ws.SendText("{\"jsonrpc\":"));
  auto parse = ws.ReadText();
  ASSERT_TRUE(parse);
  // Only the JSON-RPC parse error code is looked for, so the wording of the message may change
  // without breaking the test.
  EXPECT_NE(parse->find("-32700"), std::string::npos);
  EXPECT_EQ(Http(s.port(), "GET", "/status")->body, "ok\n");
}

// Two service processes run one after the other on the same TempDir. The first writes and checks
// which keys are refused; the second must find the values again and then deletes one.
TEST(Wire, BoxStoreIsDurableAndGuardsSystemKeys) {
  TempDir d;
  {
    // The end of this block destroys the first service before the second is built, so whatever the
    // second one answers cannot come from the first one's memory.
    Service s(kRelease, d);
    ASSERT_GT(s.port(), 0);
    WsClient ws(s.port(), "/ws");
    ASSERT_TRUE(ws.ok());
    // The value goes in with a space after its colon and is expected back further down as
    // {"tour":true}: compact JSON, not the bytes that were sent.
    ASSERT_TRUE(ws.SendText(R"({"jsonrpc":"2.0","method":"box.put","params":{"key":"user.001","value":{"tour": true}},"id":1})"));
    EXPECT_EQ(ws.ReadText(), R"({"jsonrpc":"2.0","id":1,"result":null})");
    // "sys." is the shortest refused key, the bare prefix with nothing after it. The refusal reads
    // "not found", the same words a key of the wrong type gets at the end of this test.
    for (const char* key : {"sys.x", "sys."}) {
      ASSERT_TRUE(ws.SendText(std::string(R"({"jsonrpc":"2.0","method":"box.put","params":{"key":")") + key +
                              R"(","value":1},"id":2})"));
      EXPECT_EQ(ws.ReadText(), R"({"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"not found"}})") << key;
    }
    // Without the dot, "sys" is an ordinary key. It marks the other side of the boundary: a check
    // for "sys" alone would wrongly refuse it.
    EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.put","params":{"key":"sys","value":[1]},"id":3})"),
              R"({"jsonrpc":"2.0","id":3,"result":null})");
    EXPECT_EQ(Http(s.port(), "HEAD", "/v1/box?key=user.001")->status, 200);
    // HEAD answers carry no body, so the status is all there is to compare. A key that was never
    // stored and a request with no key at all both give 400.
    EXPECT_EQ(Http(s.port(), "HEAD", "/v1/box?key=user.404")->status, 400);
    EXPECT_EQ(Http(s.port(), "HEAD", "/v1/box")->status, 400);
  }
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.get","params":{"key":"user.001"},"id":1})"),
            R"({"jsonrpc":"2.0","id":1,"result":{"tour":true}})");
  // This key was stored through /rpc and the one above through the WebSocket, so both ways of
  // writing are read back after the restart.
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.get","params":{"key":"sys"},"id":1})"),
            R"({"jsonrpc":"2.0","id":1,"result":[1]})");
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.delete","params":{"key":"user.001"},"id":2})"),
            R"({"jsonrpc":"2.0","id":2,"result":null})");
  // Reading a deleted key is not an error: the result is null. A caller therefore cannot tell it
  // from a stored null by this answer.
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.get","params":{"key":"user.001"},"id":3})"),
            R"({"jsonrpc":"2.0","id":3,"result":null})");
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"box.get","params":{"key":5},"id":4})"),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32000,"message":"not found"}})");
}

// One client sends without reading until its connection is ended, then a second client and plain
// HTTP must still be answered. The log text checked last ties the closing to the full request
// queue and not to some other failure.
TEST(Wire, FloodFromOneClientClosesOnlyThatConnection) {
  TempDir d;
  Service s(kDev, d);
  ASSERT_GT(s.port(), 0);
  WsClient flood(s.port(), "/ws");
  ASSERT_TRUE(flood.ok());
  // Large answers that are never read fill the connection's buffers, so its
  // messages pile up as pending.
  // Small enough that the flood's own debug log entries do not rotate the
  // log file away, large enough to fill the socket buffers.
  std::string big(16 * 1024, 'x');
  // As echo sends its params back, each message asks for an answer of more than 16 KiB, which is
  // what fills the sending side.
  std::string msg = R"({"jsonrpc":"2.0","method":"echo","params":[")" + big + R"("],"id":1})";
  // The cap keeps the sending finite when no send fails: 4000 messages of just over 16 KiB come to
  // about 63 MiB. An earlier failed send ends the loop too and is an expected outcome, not an
  // error.
  int sent = 0;
  while (sent < 4000 && flood.SendText(msg)) ++sent;
  // Drain: the connection ends, with or without its close frame getting through.
  for (;;) {
    // Answers already on their way are read and thrown away. Opcode 8 is the WebSocket close
    // frame; an empty read covers a connection that ends without one.
    auto f = flood.Read(std::chrono::seconds(20));
    if (!f || f->opcode == 8) break;
  }
  // A fresh connection is needed, since the flooded one is finished by now.
  WsClient other(s.port(), "/ws");
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other.SendText(R"({"jsonrpc":"2.0","method":"ping","id":1})"));
  EXPECT_EQ(other.ReadText(), R"({"jsonrpc":"2.0","id":1,"result":"pong"})");
  EXPECT_EQ(Http(s.port(), "GET", "/status")->body, "ok\n");
  // The flood's own debug entries may have rotated the log file: read them all.
  std::string logs;
  // Directory order is unspecified, which does no harm here: the message is searched for anywhere
  // in the joined text. A missing log folder makes the iterator throw, which fails the test.
  for (const auto& f : std::filesystem::directory_iterator(d / "T/logs")) logs += ReadFile(f.path().string());
  EXPECT_NE(logs.find("WebSocket request queue full"), std::string::npos);
}

// Paths that differ from a route by a trailing slash, letter case or a doubled slash are
// redirected to the proper one, while a wrong method and an unknown path get their own statuses.
TEST(Wire, RouterAnswers) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  // Http hands back the redirect itself instead of following it, so both the 301 and its target
  // can be read.
  auto slash = Http(s.port(), "GET", "/v1/cfg/notice/");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->status, 301);
  // Indexing the headers gives an empty string for one that is absent, so a missing location shows
  // up as a plain mismatch.
  EXPECT_EQ(slash->headers["location"], "/v1/cfg/notice");
  auto fixed = Http(s.port(), "GET", "/STATUS");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->status, 301);
  EXPECT_EQ(fixed->headers["location"], "/status");
  // A 308 obliges the client to repeat the POST with its body, whereas after a 301 many clients
  // send a GET instead. That is why this redirect differs from the two above.
  auto post = Http(s.port(), "POST", "/v1/tools/filter//2/open");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 308);
  auto wrong = Http(s.port(), "POST", "/status");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 405);
  // HTTP requires a 405 to list the methods that would work. The list is compared whole, so adding
  // a method to /status means changing this line.
  EXPECT_EQ(wrong->headers["allow"], "GET, OPTIONS");
  auto options = Http(s.port(), "OPTIONS", "/v1/tools/set");
  ASSERT_TRUE(options);
  EXPECT_NE(options->headers["allow"].find("POST"), std::string::npos);
  EXPECT_EQ(Http(s.port(), "GET", "/no/such/thing")->status, 404);
}


// Every route is bound with its method and answer form; handlers that this
// build does not have answer a clear error in that form.
TEST(Wire, EveryRouteIsBoundWithItsWrapper) {
  // One table lists a method, a path and the exact status and body for each route. The bodies
  // differ by answer form, so a route bound to the wrong wrapper fails even when its handler has
  // nothing to offer.
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  const std::string na = "暂不支持此功能";
  const std::string json_na = R"({"error":{"code":0,"message":")" + na + R"("}})";
  const std::string get_na = R"({"jsonrpc":"2.0","error":{"code":-32000,"message":")" + na + R"("},"id":null})";
  // The filter, bucket and settings routes in the table ask for 12, and their answer names it as
  // 11x5.
  const std::string tool_na = R"({"error":{"code":0,"message":"filter not registered: 11x5"}})";
  struct Want {
    int status;
    std::string body;
  };
  // The forms the table shares: J is the JSON error with status 400, R the same body with 200, W a
  // bare 400 with no body, G a JSON-RPC error with a null id and status 200, and F the
  // unregistered filter error with 200.
  const Want J{400, na}, R{200, json_na}, W{400, ""}, G{200, get_na}, F{200, tool_na};
  // The default chart menus of a game without a chart set (game 0 when no id is given).
  std::string menu = "[";
  {
    // Both arrays are read by the same index. The first five entries run dw1 to dw5 and get "t":0;
    // the last five get "t":1 and skip dw4, going 1, 2, 3, 5, 6.
    const char* names[] = {"第一位", "第二位", "第三位", "第四位", "第五位", "第一位", "第二位", "第三位", "第五位", "第六位"};
    const char* keys[] = {"dw1", "dw2", "dw3", "dw4", "dw5", "dw1", "dw2", "dw3", "dw5", "dw6"};
    // For i = 0 this adds
    // {"n":"第一位","l":[{"k":"dw1","h":{"n":"第一位","m":"","t":"定位"},"w":0}],"t":0}. For i = 5 it adds
    // a comma and the same object with "t":1.
    for (int i = 0; i < 10; ++i) {
      if (i > 0) menu += ",";
      menu += std::string(R"({"n":")") + names[i] + R"(","l":[{"k":")" + keys[i] + R"(","h":{"n":")" + names[i] +
              R"(","m":"","t":"定位"},"w":0}],"t":)" + (i < 5 ? "0" : "1") + "}";
    }
    menu += "]";
  }
  struct Route {
    const char* method;
    const char* path;
    Want want;
  } routes[] = {
      {"GET", "/status", {200, "ok\n"}},
      {"GET", "/_start", {200, ""}},
      {"GET", "/v1/c/query", {200, ""}},
      {"GET", "/v1/c/query/r", {200, ""}},
      {"GET", "/v1/c/query?id=2&k=nothing.m", W},
      {"GET", "/v1/c/query?id=99&k=a.m", W},
      {"GET", "/v1/fc/status", {200, "{}"}},
      {"HEAD", "/v1/box", W},
      {"GET", "/v1/cfg/notice", W},
      {"GET", "/v1/cfg/news", W},
      {"GET", "/v1/cfg/user", W},
      {"GET", "/v1/cfg/links", W},
      {"GET", "/v1/cfg/help", W},
      {"GET", "/v1/cfg/version", W},
      {"GET", "/v1/cfg/version.beta", W},
      {"GET", "/v1/cfg/shrink", W},
      {"GET", "/v1/shrink/abc", W},
      {"GET", "/v1/chart/line", R},
      {"GET", "/v1/chart/line/omit", G},
      {"GET", "/v1/chart/bar", R},
      {"GET", "/v1/chart/scatter", W},
      {"GET", "/v1/chart/table", W},
      {"GET", "/v1/chart/omit", W},
      {"GET", "/v1/chart/omit/line", W},
      {"GET", "/v1/chart/list", {200, "[]"}},
      {"GET", "/v1/chart/set", {200, menu}},
      {"POST", "/v1/omit/table/2", G},
      {"POST", "/v1/omit/kl8/2m", G},
      {"POST", "/v1/hot/kl8/2m", G},
      {"POST", "/v1/tools/set", J},
      {"POST", "/v1/tools/dis/2", R},
      {"POST", "/v1/tools/split", J},
      {"POST", "/v1/tools/merge", R},
      {"POST", "/v1/tools/permutation", R},
      {"POST", "/v1/tools/media/2", R},
      {"POST", "/v1/tools/media/create/2", R},
      {"POST", "/v1/tools/code/split", R},
      {"POST", "/v1/tools/code/prize", R},
      {"POST", "/v1/tools/code/split/fs", R},
      {"POST", "/v1/tools/code/split/fs/dlt", R},
      {"POST", "/v1/tools/code/stats/vertical", R},
      {"POST", "/v1/tools/code/stats/hit", R},
      {"POST", "/v1/tools/code/select", R},
      {"POST", "/v1/tools/code/follow/kl8", R},
      {"POST", "/v1/tools/code/history/kl8", R},
      {"POST", "/v1/tools/code/history/dlt", R},
      {"POST", "/v1/tools/code/history/qxc", R},
      {"POST", "/v1/tools/code/history/dlt/f", R},
      {"POST", "/v1/tools/code/history/p3", R},
      {"POST", "/v1/tools/code/analysis/kl8", R},
      {"POST", "/v1/tools/code/hmsk/kl8", R},
      {"POST", "/v1/tools/code/shrink", G},
      {"POST", "/v1/tools/code/shrink/fs", R},
      {"POST", "/v1/tools/code/stats/hit/mul", J},
      {"POST", "/v1/tools/js/test", G},
      {"POST", "/v1/tools/filter/12", F},
      {"POST", "/v1/tools/filter/12/code", F},
      {"POST", "/v1/tools/filter/12/open", F},
      {"POST", "/v1/tools/filter/12/test", F},
      {"POST", "/v1/tools/filter/12/replay", R},
      {"POST", "/v1/tools/filter/12/random", F},
      {"POST", "/v1/tools/filter/12/code/merge", F},
      {"POST", "/v1/tools/filter/12/code/split", F},
      {"POST", "/v1/tools/filter/12/code/merge/save", F},
      {"POST", "/v1/tools/filter/12/code/sort/asc", F},
      {"POST", "/v1/tools/filter/12/code/sort/desc", F},
      {"POST", "/v1/tools/filter/12/code/sort/asc/count", F},
      {"POST", "/v1/tools/filter/12/code/sort/desc/count", F},
      {"POST", "/v1/tools/bucket/12/undo", F},
      {"POST", "/v1/tools/bucket/12/redo", F},
      {"POST", "/v1/tools/bucket/12/rename", F},
      {"POST", "/v1/tools/bucket/12/delete", F},
      {"POST", "/v1/tools/bucket/12/clear", F},
      {"POST", "/v1/tools/bucket/12/add", F},
      {"POST", "/v1/tools/bucket/12/list", F},
      {"GET", "/v1/tools/filter/12/module", {200, "null"}},  // a game without a table yet
      {"POST", "/v1/tools/settings/12/q", F},
      {"POST", "/v1/tools/settings/12/g", F},
      {"POST", "/v1/tools/settings/12/a", F},
      {"POST", "/v1/tools/settings/12/r", F},
      {"POST", "/v1/tools/settings/12/d", F},
      {"POST", "/v1/tools/settings/12/c", F},
      {"POST", "/v1/c/query/o", G},
      {"GET", "/v1/pic", {200, ""}},
      {"GET", "/version", {200, TALLYCORE_VERSION}},
      {"GET", "/rpc", {405, "Method Not Allowed"}},
  };
  for (const auto& r : routes) {
    std::string method = r.method;
    // POST routes get an empty JSON object, so that they answer in their own form and not with the
    // parse error that is checked after the loop.
    auto a = Http(s.port(), method, r.path, method == "POST" ? "{}" : "");
    ASSERT_TRUE(a) << r.path;
    // These are EXPECTs, so one wrong route is reported by name and the rest of the table is still
    // checked.
    EXPECT_EQ(a->status, r.want.status) << method << " " << r.path;
    EXPECT_EQ(a->body, r.want.body) << method << " " << r.path;
  }
  // A body that is not JSON on a tool route is the parse error.
  auto bad = Http(s.port(), "POST", "/v1/tools/filter/12", "{oops");
  ASSERT_TRUE(bad);
  // Only the start of the body is matched, as the parser's message follows the code. The body is
  // printed on failure for that reason.
  EXPECT_NE(bad->body.find(R"({"error":{"code":-32700,)"), std::string::npos) << bad->body;
  // The engine's methods of later handlers answer their error, not "method not found".
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"tools.parse_code","id":1})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":")" + na + R"("}})");
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"tools.fs","id":1})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":")" + na + R"("}})");
  auto mem = s.Rpc(R"({"jsonrpc":"2.0","method":"memory","id":1})");
  // The numbers in this answer change from run to run, so only the presence of the field is
  // checked.
  EXPECT_NE(mem.find(R"("available":)"), std::string::npos) << mem;
  EXPECT_EQ(s.Rpc(R"({"jsonrpc":"2.0","method":"cache.clear","id":1})"), R"({"jsonrpc":"2.0","id":1,"result":true})");
  // The apk folder is served with its listing and media type.
  std::ofstream(d / "F/apk/x.apk") << "apk";
  // The temporary stream above is destroyed at the end of its own statement, which flushes and
  // closes the file before this request. An ofstream creates no folders, so F/apk has to exist by
  // then.
  auto apk = Http(s.port(), "GET", "/apk/x.apk");
  ASSERT_TRUE(apk);
  EXPECT_EQ(apk->headers["content-type"], "application/vnd.android.package-archive");
  EXPECT_EQ(Http(s.port(), "GET", "/apk/")->status, 200);
}

// A release answer to a JSON POST must not carry the CORS allow-origin header at all; the test
// fails on any value of it, not just the wildcard. The dev binary is then started beside it to
// check its fixed version text.
TEST(Wire, ReleaseAnswersCarryNoWildcardCorsHeader) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  auto r = Http(s.port(), "POST", "/rpc", R"({"jsonrpc":"2.0","method":"ping","id":1})",
                {{"Content-Type", "application/json"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->headers.count("access-control-allow-origin"));
  // The second service gets a folder of its own because the first is still running on d.
  TempDir d2;
  Service dev(kDev, d2);
  ASSERT_GT(dev.port(), 0);
  auto v = Http(dev.port(), "GET", "/version");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->body, "2021-01-01");
}

// Each case sends one GET to /status with the given Host, Origin or Sec-Fetch-Site header and
// expects either 200 or 403.
TEST(Wire, OnlyLocalPagesMayCall) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  std::string port = std::to_string(s.port());
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{}, 200},
      {{{"Host", "localhost:" + port}}, 200},
      {{{"Host", "evil.example:" + port}}, 403},
      {{{"Host", "127.0.0.1:1"}}, 403},
      {{{"Origin", "http://127.0.0.1:" + port}}, 200},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Sec-Fetch-Site", "same-origin"}}, 200},
  };
  for (const auto& c : cases) {
    auto r = Http(s.port(), "GET", "/status", "", c.headers);
    ASSERT_TRUE(r);
    // The failure text shows the value of the case's header. The empty map needs the guard, since
    // its begin() must not be dereferenced.
    EXPECT_EQ(r->status, c.status) << (c.headers.empty() ? "" : c.headers.begin()->second);
  }
  // A page of another site cannot open the WebSocket either.
  WsClient ws(s.port(), "/ws", {{"Origin", "http://evil.example"}});
  // The status belongs to the HTTP answer to the handshake, so the refusal comes before any
  // WebSocket exists.
  EXPECT_EQ(ws.status(), 403);
}

// Bad input from peers and pages: every case answers soundly and the
// service keeps serving afterwards.
bool Serving(Service& s) {
  // Both ways in are tried on new connections, so a service that still answers HTTP but no longer
  // takes WebSocket clients counts as not serving.
  auto status = Http(s.port(), "GET", "/status");
  if (!status || status->body != "ok\n") return false;
  WsClient c(s.port(), "/ws");
  // The chain stops at the first step that fails, and an empty read compares unequal to the
  // expected text, so every failure becomes false and nothing is dereferenced.
  return c.ok() && c.SendText(R"({"jsonrpc":"2.0","method":"ping","id":9})") &&
         c.ReadText() == R"({"jsonrpc":"2.0","id":9,"result":"pong"})";
}

// Clients leave without reading any answer: first 300 with one call each, then five with 400 calls
// each, half of them single and half in one batch. The service must outlive answers that have
// nobody left to receive them.
TEST(Hostile, ConnectionsDroppedDuringTheirCalls) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  for (int i = 0; i < 300; ++i) {
    WsClient c(s.port(), "/ws");
    ASSERT_TRUE(c.ok()) << "connection " << i;
    c.SendText(R"({"jsonrpc":"2.0","method":"ping","id":1})");
  }  // each one dropped at once, its call still running
  std::string batch = "[";
  // The comma goes before every item but the first, and the ids run from 0 to 199.
  for (int i = 0; i < 200; ++i) batch += std::string(i ? "," : "") + R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(i) + "}";
  batch += "]";
  for (int round = 0; round < 5; ++round) {
    WsClient c(s.port(), "/ws");
    ASSERT_TRUE(c.ok());
    // The sends are not asserted: the service may close a connection with too many pending calls,
    // and a failed send is then a normal outcome.
    for (int i = 0; i < 200; ++i) c.SendText(R"({"jsonrpc":"2.0","method":"ping","id":1})");
    c.SendText(batch);
  }
  EXPECT_TRUE(Serving(s));
  // A wait of zero asks without blocking whether the process has ended; a false result means that
  // it is still running.
  EXPECT_FALSE(s.proc().Wait(std::chrono::milliseconds(0)));
}

// The same large call is repeated 30 times, alternating between /rpc and one WebSocket that stays
// open, and each answer is compared in full so that a cut or mixed-up one shows.
TEST(Hostile, LargeCallsKeepAnswering) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  std::string items;
  // Each item is 20 to 22 bytes, depending on the digits of k. With the 299 commas, the 300 items
  // make 6789 bytes.
  for (int k = 0; k < 300; ++k) items += std::string(k ? "," : "") + R"({"k":)" + std::to_string(k) + R"(,"v":"abcdef"})";
  // The outer brackets are the parameter list and the inner ones its single argument. As echo
  // returns the whole list, both pairs appear in the expected result.
  const std::string call = R"({"jsonrpc":"2.0","method":"echo","params":[[)" + items + R"(]],"id":1})";
  // Guards the test itself: with fewer or shorter items the call could drop to 4096 bytes or less
  // and no longer be the large one meant here.
  ASSERT_GT(call.size(), 4096u);
  WsClient ws(s.port(), "/ws");
  ASSERT_TRUE(ws.ok());
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(s.Rpc(call), R"({"jsonrpc":"2.0","id":1,"result":[[)" + items + "]]}") << "call " << i;
    ASSERT_TRUE(ws.SendText(call));
    EXPECT_EQ(ws.ReadText(), R"({"jsonrpc":"2.0","id":1,"result":[[)" + items + "]]}") << "call " << i;
  }
}

TEST(Hostile, OversizedHeaderFields) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  // A value of 65530 bytes still has to pass, which keeps the limit from being set too low; the
  // loop below goes beyond it with 70000.
  auto fits = Http(s.port(), "GET", "/status", "", {{"X-A", std::string(65530, 'a')}});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
  // The excess is put once in the value and once in the name, since either part alone can make the
  // field too large. Both must give 431, and the service must serve on after each.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"X-A", std::string(70000, 'a')}, {std::string(70000, 'n'), "v"}}) {
    auto r = Http(s.port(), "GET", "/status", "", {{name, value}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 431);
    EXPECT_TRUE(Serving(s));
  }
}

std::string Encoded(const std::string& url) {
  std::string out;
  // The unsigned type matters twice: isalnum() is undefined for negative values, and a negative
  // byte such as E6 would be printed as FFFFFFE6 and cut short by the buffer.
  for (unsigned char c : url) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating zero.
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

// A picture is first fetched normally, to show that the proxy works. Then URLs that lead back to
// the service and an answer with a huge content type must both end as 200 with an empty body.
TEST(Hostile, PictureProxyRefusesItselfAndOversizedTypes) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  RawServer picture("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 3\r\nConnection: close\r\n\r\npng");
  auto direct = Http(s.port(), "GET", "/v1/pic?url=" + Encoded(picture.Url("/a.png")));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->body, "png");
  EXPECT_EQ(direct->headers["content-type"], "image/png");
  // This count is the baseline: it is checked again after the nested requests and must not have
  // moved.
  EXPECT_EQ(picture.hits(), 1);

  // A chain through the service itself stops at its first hop.
  std::string nested = picture.Url("/b.png");
  // Every pass wraps the last URL as the url parameter of another /v1/pic request, five deep, with
  // the picture innermost. Encoded() keeps each inner query from mixing with the one around it.
  for (int i = 0; i < 5; ++i) nested = "http://127.0.0.1:" + std::to_string(s.port()) + "/v1/pic?url=" + Encoded(nested);
  for (std::string via : {std::string("127.0.0.1"), std::string("localhost")}) {
    std::string url = nested;
    url.replace(url.find("127.0.0.1"), 9, via);
    auto r = Http(s.port(), "GET", "/v1/pic?url=" + Encoded(url));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "") << via;
  }
  // Still 1, so /b.png was never asked for. The empty body alone would not show that.
  EXPECT_EQ(picture.hits(), 1);

  // The body is valid and its length is right; only the content type, more than 70 KiB long, is
  // out of bounds.
  RawServer hostile("HTTP/1.1 200 OK\r\nContent-Type: image/png; x=" + std::string(70 * 1024, 'a') +
                    "\r\nContent-Length: 3\r\nConnection: close\r\n\r\npng");
  auto r = Http(s.port(), "GET", "/v1/pic?url=" + Encoded(hostile.Url("/c.png")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  // One hit shows that the proxy did reach this server and dropped its answer, rather than
  // refusing the address beforehand.
  EXPECT_EQ(hostile.hits(), 1);
  EXPECT_TRUE(Serving(s));
}

// The save route joins a folder and a file name that may contain "..". A result outside the
// permitted folders must be refused, while one that ends up inside them is saved.
TEST(Hostile, MergeSaveStaysInsideTheFolders) {
  TempDir d;
  Service s(kRelease, d);
  ASSERT_GT(s.port(), 0);
  // The two extra levels let "../../pwn2" climb from D/z/z and land in D itself. From D, the same
  // two steps lead to the parent of the temporary folder.
  std::filesystem::create_directories(d / "D/z/z");
  // Path and file are pasted into the JSON unescaped, so they must hold no quotes or backslashes.
  // A request without an answer gives a text that fails the searches below and shows up in their
  // output.
  auto save = [&](const std::string& path, const std::string& file) {
    auto r = Http(s.port(), "POST", "/v1/tools/filter/2/code/merge/save",
                  R"({"p":{"co":"01 02 03 04 05 06+01","path":")" + path + R"(","file":")" + file + R"("}})",
                  {{"Content-Type", "application/json"}});
    return r ? r->body : "<no answer>";
  };
  EXPECT_NE(save(d / "D", "../../x").find("文件路径不在允许的目录内"), std::string::npos);
  // ".." parts inside the folders: the old result is moved aside beside the new one.
  save(d / "D/z/z", "../../pwn2");
  // The first save left its file in D, so this identical one has to move that aside; its answer
  // names the backup, in D and not in D/z/z.
  auto again = save(d / "D/z/z", "../../pwn2");
  EXPECT_NE(again.find(d / "D/pwn2_1注_1行_bak_"), std::string::npos) << again;
  // These are the two places a stray file would land: the temporary folder and its parent. The
  // iterator does not descend, so the proper files in D are not seen here.
  for (const auto& dir : {std::filesystem::path(d.path()), std::filesystem::path(d.path()).parent_path()}) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      auto name = e.path().filename().string();
      EXPECT_TRUE(name.find("x_1注") == std::string::npos && name.find("pwn2_") == std::string::npos) << e.path();
    }
  }
  // The new result keeps the plain name, made of the requested one plus the suffix and .txt; only
  // the older one carries the _bak_ part.
  EXPECT_TRUE(std::filesystem::exists(d / "D/pwn2_1注_1行.txt"));
}

}  // namespace
