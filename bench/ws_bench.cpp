// JSON-RPC over one WebSocket connection, as the front end uses it: the
// service's /ws handler on the real HTTP server and a trivial method
// ("ping"), measured from a loopback client.
//  - round trip: one call at a time; p50 and p99 of the answer's latency;
//  - pipelined: up to 64 calls in flight on the one connection; calls per second.
//
// Aims: p50 at most 120 µs and at least 30,000 calls per second on one
// connection. The flood limits (1013 close at the 201st pending message,
// other connections served) are checked by the transport's tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/log/log.h"
#include "libs/fastjsonrpc/ws/jsonrpc.h"
#include "libs/fastjsonrpc/ws/transport.h"
#include "libs/fs/server.h"
#include "tests/support/ws_client.h"

namespace rpc = tw::libs::fastjsonrpc;
namespace fs = tw::libs::fs;
using Clock = std::chrono::steady_clock;

namespace {

// The service's transport on a free loopback port, for the whole program.
struct Service {
  Service() {
    tw::log::SetLevel("error");  // as a release service logs
    engine.RegisterTestService();
    ws = rpc::Handler(engine);
    server = std::make_unique<fs::Server>([this](fs::Request& req, fs::Response& res) {
      if (req.path == "/ws") ws(req, res);
    });
    if (server->Listen("127.0.0.1", 0)) std::abort();
    port = server->Port();
    serving = std::thread([this] { server->Serve(); });
  }
  ~Service() {
    server->Shutdown(std::chrono::seconds(2));
    serving.join();
  }
  rpc::JSONRPC2 engine;
  fs::Handler ws;
  std::unique_ptr<fs::Server> server;
  std::thread serving;
  int port = 0;
};

Service& TheService() {
  static Service s;
  return s;
}

std::string Call(std::size_t id) {
  return R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(id) + "}";
}

void BM_RoundTrip(benchmark::State& state) {
  tw::testing::WsClient c(TheService().port, "/ws");
  if (!c.ok()) {
    state.SkipWithError("no WebSocket connection");
    return;
  }
  for (int i = 0; i < 2000; ++i) {  // warm: workers started, buffers grown
    c.SendText(Call(1));
    c.ReadText();
  }
  std::vector<double> us;
  us.reserve(200000);
  std::size_t id = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!c.SendText(Call(++id)) || !c.ReadText()) {
      state.SkipWithError("call failed");
      return;
    }
    const double d = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    state.SetIterationTime(d / 1e6);
    us.push_back(d);
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us.empty() ? 0.0 : us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(us.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoundTrip)->UseManualTime()->Iterations(50000);

void BM_Pipelined(benchmark::State& state) {
  const std::size_t window = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kCalls = 100000;
  tw::testing::WsClient c(TheService().port, "/ws");
  if (!c.ok()) {
    state.SkipWithError("no WebSocket connection");
    return;
  }
  double rate = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::size_t sent = 0, answered = 0;
    while (answered < kCalls) {
      while (sent < kCalls && sent - answered < window) c.SendText(Call(++sent));
      if (!c.ReadText()) {
        state.SkipWithError("answer missing");
        return;
      }
      ++answered;
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    rate = static_cast<double>(kCalls) / s;
  }
  state.counters["calls_per_s"] = rate;
}
BENCHMARK(BM_Pipelined)->UseManualTime()->Arg(1)->Arg(16)->Arg(64)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
