#include "libs/fs/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/ws_client.h"

namespace tw::libs::fs {
namespace {

using tw::testing::Http;
using tw::testing::WsClient;

struct Running {
  explicit Running(Handler h, ServerOptions o = {}) : server(std::move(h), o) {
    EXPECT_FALSE(server.Listen("127.0.0.1", 0));
    port = server.Port();
    serving = std::thread([this] { EXPECT_FALSE(server.Serve()); });
  }
  ~Running() {
    server.Shutdown(std::chrono::seconds(2));
    serving.join();
  }
  Server server;
  int port = 0;
  std::thread serving;
};

TEST(Server, AnswersRequestsWithoutServerHeader) {
  Running r([](Request& req, Response& res) {
    res.SetHeader("Content-Type", "text/plain");
    res.SetHeader("content-type", "text/x");  // replaces, whatever the case
    res.body = req.method + " " + req.path + " ? " + req.query + " " + req.body + " " +
               std::string(req.Header("x-test"));
  });
  auto a = Http(r.port, "POST", "/a/b?x=1", "payload", {{"X-Test", "yes"}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->body, "POST /a/b ? x=1 payload yes");
  EXPECT_EQ(a->headers["content-type"], "text/x");
  EXPECT_FALSE(a->headers.count("server"));
  auto head = Http(r.port, "HEAD", "/h");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->headers["content-length"], std::to_string(std::string("HEAD /h ?   ").size()));
}

TEST(Server, AnswersWithoutATypeGetTheDefaultOne) {
  Running r([](Request& req, Response& res) {
    if (req.path == "/none") res.status = 204;
    if (req.path == "/text") res.body = "plain words";
    if (req.path == "/long") res.SetHeader("X-Long", std::string(70000, 'v'));  // cannot be sent
  });
  struct Case {
    std::string path;
    int status;
    std::string type;
  } cases[] = {
      {"/empty", 200, "text/plain; charset=utf-8"},
      {"/text", 200, "text/plain; charset=utf-8"},
      {"/none", 204, ""},
      {"/long", 500, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto a = Http(r.port, "GET", c.path);
    ASSERT_TRUE(a) << c.path;
    EXPECT_EQ(a->status, c.status) << c.path;
    EXPECT_EQ(a->headers["content-type"], c.type) << c.path;
  }
}

TEST(Server, RefusesOversizedBodiesAndSurvivesHandlerFailures) {
  ServerOptions o;
  o.max_body_bytes = 16;
  Running r(
      [](Request& req, Response& res) {
        if (req.path == "/throw") throw std::runtime_error("boom");
        res.body = "ok";
      },
      o);
  EXPECT_EQ(Http(r.port, "POST", "/x", std::string(17, 'a'))->status, 413);
  EXPECT_EQ(Http(r.port, "POST", "/x", std::string(16, 'a'))->body, "ok");
  EXPECT_EQ(Http(r.port, "GET", "/throw")->status, 500);
  EXPECT_EQ(Http(r.port, "GET", "/x")->body, "ok");
}

TEST(Server, ShutdownClosesIdleConnectionsAndWaitsForActiveOnes) {
  std::atomic<bool> release{false};
  Server server([&](Request& req, Response& res) {
    if (req.path == "/slow") {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    res.body = "done";
  });
  ASSERT_FALSE(server.Listen("127.0.0.1", 0));
  int port = server.Port();
  std::thread serving([&] { server.Serve(); });

  // An idle keep-alive connection must not hold the shutdown up.
  int idle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  std::optional<tw::testing::HttpReply> slow;
  std::thread client([&] { slow = Http(port, "GET", "/slow"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  auto t0 = std::chrono::steady_clock::now();
  std::thread stopper([&] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); release = true; });
  EXPECT_FALSE(server.Shutdown(std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  client.join();
  stopper.join();
  serving.join();
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->body, "done");
  close(idle);
  EXPECT_FALSE(Http(port, "GET", "/x"));  // no longer accepting
}

TEST(Server, ShutdownReportsTheGraceLimit) {
  std::atomic<bool> release{false};
  Server server([&](Request&, Response&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_FALSE(server.Listen("127.0.0.1", 0));
  int port = server.Port();
  std::thread serving([&] { server.Serve(); });
  std::thread client([&] { Http(port, "GET", "/"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.Shutdown(std::chrono::milliseconds(100)).message(), "context deadline exceeded");
  release = true;
  client.join();
  serving.join();
}

TEST(Server, ClosesConnectionsThatStaySilent) {
  ServerOptions o;
  o.idle_timeout = std::chrono::seconds(1);
  Running r([](Request&, Response& res) { res.body = "ok"; }, o);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(r.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const char partial[] = "GET / HTTP/1.1\r\nHost: x\r\n";  // never finished
  send(fd, partial, sizeof partial - 1, 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[16];
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(recv(fd, buf, sizeof buf, 0), 0);  // closed by the server
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
  close(fd);
}

TEST(Server, ListenFailsOnATakenPort) {
  Server a([](Request&, Response&) {});
  ASSERT_FALSE(a.Listen("127.0.0.1", 0));
  Server b([](Request&, Response&) {});
  auto err = b.Listen("127.0.0.1", a.Port());
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("bind"), std::string::npos);
}

TEST(Server, WebSocketSessionsEchoAndClose) {
  Running r([](Request& req, Response& res) {
    if (req.path != "/ws") return;
    res.websocket = [](std::shared_ptr<WsSession> s) {
      std::vector<std::thread> writers;
      auto end = s->Run([&](std::string&& msg) {
        if (msg == "close-me") {
          s->CloseWith(1013, "too many pending requests");
          return;
        }
        // Answers come from other threads, as message tasks do.
        writers.emplace_back([s, m = std::move(msg)] { s->WriteText("echo:" + m); });
      });
      for (auto& w : writers) w.join();
      s->CloseNow();
      (void)end;
    };
  });
  {
    // The opening answer, as a raw client sees it: no "Server" line.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(r.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string up = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    ASSERT_EQ(send(fd, up.data(), up.size(), 0), static_cast<ssize_t>(up.size()));
    std::string head;
    char buf[512];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
    EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Server"), std::string::npos) << head;
  }
  WsClient c(r.port, "/ws");
  ASSERT_TRUE(c.ok()) << c.status();
  ASSERT_TRUE(c.SendText("a"));
  EXPECT_EQ(c.ReadText(), "echo:a");
  ASSERT_TRUE(c.SendBinary("b"));  // binary frames are read like text
  auto f = c.Read();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->opcode, 1);
  EXPECT_EQ(f->payload, "echo:b");
  std::string big(200000, 'x');
  ASSERT_TRUE(c.SendText(big));
  EXPECT_EQ(c.ReadText(), "echo:" + big);
  ASSERT_TRUE(c.SendText("close-me"));
  auto cf = c.Read();
  ASSERT_TRUE(cf);
  EXPECT_EQ(cf->opcode, 8);
  EXPECT_EQ(cf->close_code(), 1013);
  EXPECT_EQ(cf->close_reason(), "too many pending requests");

  // The server keeps serving other connections.
  EXPECT_EQ(Http(r.port, "GET", "/x")->status, 200);
}

}  // namespace
}  // namespace tw::libs::fs
