// End to end: the real service fills its draw histories from a stand-in remote
// data server through paging, answers them over /ws and HTTP, and a later
// run adds exactly the rows that appeared since.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <thread>

#include "tests/support/fake_remote.h"
#include "tests/support/process.h"
#include "tests/support/ws_client.h"

namespace {

using tw::testing::FakeRemote;
using tw::testing::Http;
using tw::testing::PortOf;
using tw::testing::Process;
using tw::testing::TempDir;
using tw::testing::WsClient;

const std::string kRelease = TALLYCORE_BIN;

struct Running {
  explicit Running(const TempDir& d) {
    std::string settings = R"({"path.files":")" + (d / "F") + R"(","path.temp":")" + (d / "T") + R"("})";
    proc = std::make_unique<Process>(kRelease, std::vector<std::string>{"-c", settings}, d.path(),
                                     std::map<std::string, std::string>{{"TALLYCORE_TEST_LISTEN_PORT", "0"}, {"TZ", "Asia/Shanghai"}});
    auto line = proc->ReadLine();
    port = line ? PortOf(*line) : 0;
  }
  ~Running() {
    proc->Signal(SIGTERM);
    proc->Wait();
  }
  std::unique_ptr<Process> proc;
  int port = 0;
};

void PointAt(const TempDir& d, const FakeRemote& remote) {
  ASSERT_TRUE(tw::testing::PointServiceAt(d / "F", remote.BaseUrl()));
}

// The rows of a game's history over /ws, newest first.
boost::json::array Rows(WsClient& ws, int game, int limit) {
  std::string req = R"({"jsonrpc":"2.0","method":"lot.query","params":{"id":)" + std::to_string(game) +
                    R"(,"q":{"by":0,"limit":)" + std::to_string(limit) + R"(}},"id":1})";
  if (!ws.SendText(req)) return {};
  auto a = ws.ReadText();
  if (!a) return {};
  auto v = boost::json::parse(*a);
  if (!v.as_object().contains("result") || !v.at("result").is_array()) return {};
  return v.at("result").as_array();
}

// Waits until the game's history holds n rows.
bool WaitRows(WsClient& ws, int game, size_t n) {
  for (int i = 0; i < 300; ++i) {
    if (Rows(ws, game, 1000).size() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(History, FilledByPagingAndUpdatedWithNewRowsOnly) {
  FakeRemote remote;
  remote.SetPageSize(7);  // every game takes several pages
  remote.SetEncoding(tw::testing::Encoding::kGzip);
  auto dir = tw::testing::FixturesDir() + "/remote/";
  auto ssq = tw::testing::LoadDraws(dir + "ssq.csv", 2);
  auto d3 = tw::testing::LoadDraws(dir + "3d.csv", 1);
  auto kl8 = tw::testing::LoadDraws(dir + "kl8.csv", 22);
  auto sfc = tw::testing::LoadDraws(dir + "sfc.csv", 6);
  ASSERT_GE(ssq.size(), 10u);
  // Hold three ssq draws back for the second run.
  std::vector<tw::testing::RemoteDraw> later(ssq.end() - 3, ssq.end());
  ssq.resize(ssq.size() - 3);
  remote.AddDraws(2, ssq);
  remote.AddDraws(1, d3);
  remote.AddDraws(22, kl8);
  remote.AddDraws(6, sfc);
  remote.AddEntries(0, {{"notice.s", R"({"t":"公告"})"}});
  remote.AddEntries(6, {{"24001.m", R"([{"id":1}])"}});

  TempDir d;
  PointAt(d, remote);
  {
    Running s(d);
    ASSERT_GT(s.port, 0);
    WsClient ws(s.port, "/ws");
    ASSERT_TRUE(ws.ok());
    ASSERT_TRUE(WaitRows(ws, 2, ssq.size()));
    ASSERT_TRUE(WaitRows(ws, 1, d3.size()));
    ASSERT_TRUE(WaitRows(ws, 22, kl8.size()));
    ASSERT_TRUE(WaitRows(ws, 6, sfc.size()));
    // 17 and 18 read the history of 6.
    EXPECT_EQ(Rows(ws, 18, 1000).size(), sfc.size());

    auto top = Rows(ws, 2, 1);
    ASSERT_EQ(top.size(), 1u);
    const auto& row = top[0].as_object();
    EXPECT_EQ(row.at("i").as_int64(), ssq.back().issue);
    EXPECT_EQ(row.at("c").as_string(), ssq.back().code);
    // Times are answered in the service's local zone: ssq draws at 21:10 Beijing time.
  EXPECT_TRUE(std::string(row.at("d").as_string()).ends_with("T21:10:00+08:00")) << row.at("d");

    // Side-store values arrive with the draws.
    for (int i = 0; i < 100; ++i) {
      if (Http(s.port, "GET", "/v1/c/query?id=6&k=24001.m")->status == 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto cached = Http(s.port, "GET", "/v1/c/query?id=6&k=24001.m");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->status, 200);
    EXPECT_EQ(cached->body, R"([{"id":1}])");
    EXPECT_EQ(cached->headers["content-type"], "application/json; charset=UTF-8");
    auto notice = Http(s.port, "GET", "/v1/cfg/notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->body, R"({"t":"公告"})");
  }

  // New draws appear; the next start pages from the stored stamp only.
  remote.AddDraws(2, later);
  remote.ClearRequests();
  {
    Running s(d);
    ASSERT_GT(s.port, 0);
    WsClient ws(s.port, "/ws");
    ASSERT_TRUE(ws.ok());
    ASSERT_TRUE(WaitRows(ws, 2, ssq.size() + later.size()));
    auto rows = Rows(ws, 2, 3);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].at("i").as_int64(), later[2 - i].issue);
    // Nothing was fetched again from the first page of ssq.
    EXPECT_EQ(remote.CountRequests("api/v2/k/2/0"), 0);
  }
}

}  // namespace
