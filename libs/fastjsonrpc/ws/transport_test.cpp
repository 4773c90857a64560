#include "libs/fastjsonrpc/ws/transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "backend/log/log.h"
#include "libs/fs/server.h"
#include "tests/support/process.h"
#include "tests/support/ws_client.h"

namespace tw::libs::fastjsonrpc {
namespace {

using tw::testing::Http;
using tw::testing::WsClient;

class Capture : public tw::log::Writer {
 public:
  tw::Error Write(std::string_view e) override {
    std::lock_guard lk(mu);
    text += e;
    return {};
  }
  std::string Get() {
    std::lock_guard lk(mu);
    return text;
  }
  std::mutex mu;
  std::string text;
};

struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard lk(mu);
      open = true;
    }
    cv.notify_all();
  }
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = std::make_shared<Capture>();
    tw::log::SetOutput(log);
    tw::log::SetLevel("debug");
    engine.RegisterTestService();
    engine.RegisterMethodFunc("sleep", [](const boost::json::value* p) -> Reply {
      auto ms = p && p->is_object() && p->as_object().contains("ms") ? p->as_object().at("ms").to_number<int>() : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return boost::json::value(ms);
    });
    engine.RegisterMethodFunc("block", [this](const boost::json::value*) -> Reply {
      gate.Wait();
      return boost::json::value(true);
    });
    engine.RegisterMethodFunc("boom", [](const boost::json::value*) -> Reply { throw std::runtime_error("boom"); });
    ws = Handler(engine);
    rpc = HTTPHandler(engine);
    server = std::make_unique<fs::Server>([this](fs::Request& req, fs::Response& res) {
      if (req.path == "/ws") ws(req, res);
      if (req.path == "/rpc") rpc(req, res);
    });
    ASSERT_FALSE(server->Listen("127.0.0.1", 0));
    port = server->Port();
    serving = std::thread([this] { server->Serve(); });
  }
  void TearDown() override {
    gate.Open();
    server->Shutdown(std::chrono::seconds(2));
    serving.join();
    WaitTasks(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

  std::shared_ptr<Capture> log;
  JSONRPC2 engine;
  Gate gate;
  fs::Handler ws, rpc;
  std::unique_ptr<fs::Server> server;
  std::thread serving;
  int port = 0;
};

TEST_F(TransportTest, UpgradeRules) {
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{}, 101},
      {{{"Origin", "http://" + Host()}}, 101},
      {{{"Origin", "HTTP://" + Host()}}, 101},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "http://127.0.0.1:1"}}, 403},
      {{{"Origin", "::not a url"}}, 403},
      {{{":method", "POST"}}, 405},
      {{{"Sec-WebSocket-Key", ""}}, 400},
      {{{"Sec-WebSocket-Version", "12"}}, 400},
      {{{"Upgrade", "h2c"}}, 400},
      {{{"Connection", "keep-alive, Upgrade"}}, 101},
  };
  for (const auto& c : cases) {
    WsClient client(port, "/ws", c.headers);
    EXPECT_EQ(client.status(), c.status) << (c.headers.empty() ? "" : c.headers.begin()->second);
  }
  EXPECT_NE(log->Get().find("WebSocket handshake error"), std::string::npos);
}

TEST_F(TransportTest, AnswersRequestsNotNotificationsInFinishingOrder) {
  WsClient c(port, "/ws");
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.SendText(R"({"jsonrpc":"2.0","method":"ping"})"));  // notification
  ASSERT_TRUE(c.SendText(R"({"jsonrpc":"2.0","method":"sleep","params":{"ms":300},"id":1})"));
  ASSERT_TRUE(c.SendBinary(R"({"jsonrpc":"2.0","method":"sleep","params":{"ms":0},"id":2})"));
  auto first = c.Read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->opcode, 1);
  EXPECT_EQ(first->payload, R"({"jsonrpc":"2.0","id":2,"result":0})");
  EXPECT_EQ(c.ReadText(), R"({"jsonrpc":"2.0","id":1,"result":300})");
  EXPECT_FALSE(c.ReadText(std::chrono::milliseconds(300)));  // nothing for the notification
}

// Workers are woken one after another rather than one per message: calls
// that stay blocked must still each get a worker, so a call sent after a
// burst of them is answered while they all wait.
TEST_F(TransportTest, BlockedCallsEachTakeAWorker) {
  WsClient c(port, "/ws");
  ASSERT_TRUE(c.ok());
  constexpr int kBlocked = 60;
  for (int i = 1; i <= kBlocked; ++i) {
    ASSERT_TRUE(c.SendText(R"({"jsonrpc":"2.0","method":"block","id":)" + std::to_string(i) + "}"));
  }
  ASSERT_TRUE(c.SendText(R"({"jsonrpc":"2.0","method":"ping","id":0})"));
  EXPECT_EQ(c.ReadText(std::chrono::seconds(5)), R"({"jsonrpc":"2.0","id":0,"result":"pong"})");
  gate.Open();
  int answered = 0;
  while (answered < kBlocked && c.ReadText(std::chrono::seconds(5))) ++answered;
  EXPECT_EQ(answered, kBlocked);
}

TEST_F(TransportTest, HandlerFailureAnswersAndConnectionLives) {
  WsClient c(port, "/ws");
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.SendText(R"({"jsonrpc":"2.0","method":"boom","id":7})"));
  auto a = c.ReadText();
  ASSERT_TRUE(a);
  EXPECT_NE(a->find(R"("code":-32603)"), std::string::npos) << *a;
  ASSERT_TRUE(c.SendText("not json"));
  auto b = c.ReadText();
  ASSERT_TRUE(b);
  EXPECT_NE(b->find("-32700"), std::string::npos) << *b;
}

TEST_F(TransportTest, FloodClosesWith1013AndOthersKeepWorking) {
  WsClient flood(port, "/ws");
  ASSERT_TRUE(flood.ok());
  for (int i = 0; i < 201; ++i) {
    ASSERT_TRUE(flood.SendText(R"({"jsonrpc":"2.0","method":"block","id":)" + std::to_string(i) + "}"));
  }
  std::optional<tw::testing::WsFrame> f;
  do {
    f = flood.Read();
  } while (f && f->opcode != 8);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->close_code(), 1013);
  EXPECT_EQ(f->close_reason(), "too many pending requests");

  WsClient other(port, "/ws");
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other.SendText(R"({"jsonrpc":"2.0","method":"ping","id":1})"));
  auto pong = other.ReadText();
  ASSERT_TRUE(pong);
  EXPECT_NE(pong->find(R"("id":1)"), std::string::npos);
  gate.Open();
  EXPECT_TRUE(WaitTasks(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_NE(log->Get().find("WebSocket request queue full"), std::string::npos);
}

TEST_F(TransportTest, CloseCodesThatAreLogged) {
  for (auto [code, logged] : {std::pair{1000, true}, {1001, false}}) {
    std::string remote;
    {
      WsClient c(port, "/ws");
      ASSERT_TRUE(c.ok());
      remote = "\"remote_addr\":\"127.0.0.1:" + std::to_string(c.local_port()) + "\"";
      ASSERT_TRUE(c.SendClose(static_cast<uint16_t>(code)));
      auto f = c.Read();  // the server answers the close
      EXPECT_TRUE(f && f->opcode == 8);
    }
    auto ended = "\"msg\":\"WebSocket session ended\",\"event\":\"session_end\"," + remote;
    for (int i = 0; i < 200 && log->Get().find(ended) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto all = log->Get();
    EXPECT_NE(all.find(ended), std::string::npos);
    auto read_error = "\"msg\":\"WebSocket read error\",\"error\":\"websocket: close " + std::to_string(code);
    EXPECT_EQ(all.find(read_error) != std::string::npos, logged) << code;
  }
}

TEST_F(TransportTest, HttpTransport) {
  struct Case {
    std::string method, content_type, body;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", "text/json", R"({"jsonrpc":"2.0","method":"ping","id":1})", 200, R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"POST", " Application/JSON; charset=utf-8", R"({"jsonrpc":"2.0","method":"ping","id":1})", 200,
       R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"POST", "text/plain", "{}", 415, "Unsupported Media Type - expected application/json"},
      {"GET", "application/json", "", 405, "Method Not Allowed"},
      {"OPTIONS", "application/json", "", 405, "Method Not Allowed"},
      {"POST", "application/json", "", 400, "Empty request body"},
      {"POST", "application/json", R"({"jsonrpc":"2.0","method":"ping"})", 204, ""},
  };
  for (const auto& c : cases) {
    auto r = Http(port, c.method, "/rpc", c.body, {{"Content-Type", c.content_type}});
    ASSERT_TRUE(r) << c.method << " " << c.content_type;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.content_type << " " << c.body;
    EXPECT_EQ(r->body, c.answer) << c.method << " " << c.content_type << " " << c.body;
  }
  auto bad = Http(port, "POST", "/rpc", "{nope", {{"Content-Type", "application/json"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 200);
  EXPECT_NE(bad->body.find("-32700"), std::string::npos);
  EXPECT_EQ(bad->headers["access-control-allow-origin"], "*");
}


}  // namespace
}  // namespace tw::libs::fastjsonrpc
