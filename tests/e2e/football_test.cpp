// The football ticket methods against the running service, over /ws and
// POST /rpc: match keys of imported tickets, and the prize checks of ticket
// files with the single-match and the fixed-odds award rules.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/service.h"
#include "tests/support/ws_client.h"

namespace {

using tw::testing::Service;
using tw::testing::TempDir;
using tw::testing::WsClient;

// The connection, service and folder are static, so they are built once and serve both the
// ticket-key test and the prize tests.
class Football : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // The service works inside the temporary folder and the socket needs the service's port, so
    // the three are built in this order and deleted in the reverse one.
    service_ = new Service(TALLYCORE_BIN, *dir_);
    // One connection for every call, as the front end keeps one.
    ws_ = new WsClient(service_->port(), "/ws");
  }
  static void TearDownTestSuite() {
    delete ws_;
    delete service_;
    delete dir_;
  }
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a service that did not start gives one
    // clear message instead of a mismatch on each call.
    ASSERT_GT(service_->port(), 0) << "the service did not start";
    ASSERT_TRUE(ws_->ok()) << "no WebSocket connection";
  }

  // The same call over both transports must give the same answer.
  static std::string Call(const std::string& method, const std::string& params) {
    // The params text is pasted in as raw JSON, and the id is fixed at 1 because Result and Error
    // expect that id in the answer.
    const std::string body = R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + R"(,"id":1})";
    const std::string rpc = service_->Rpc(body);
    std::optional<std::string> ws;
    if (ws_->SendText(body)) ws = ws_->ReadText();
    // A failed send or read leaves the optional empty, and "<no answer>" then differs from the
    // HTTP text. The check is non-fatal because a function that returns a value cannot use ASSERT.
    EXPECT_EQ(ws.value_or("<no answer>"), rpc) << method;
    return rpc;
  }
  static std::string Result(const std::string& json) { return R"({"jsonrpc":"2.0","id":1,"result":)" + json + "}"; }
  static std::string Error(const std::string& message) {
    // The message goes in unescaped, so it must hold no quotes or backslashes.
    return R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":")" + message + R"("}})";
  }

  static TempDir* dir_;
  static Service* service_;
  static WsClient* ws_;
};

TempDir* Football::dir_ = nullptr;
Service* Football::service_ = nullptr;
WsClient* Football::ws_ = nullptr;

TEST_F(Football, MatchKeysOfImportedTickets) {
  // Match 2 appears under SPF in both tickets, yet its key is expected once; the ZHH ticket
  // spreads its matches over RSP and SPF.
  EXPECT_EQ(Call("jc.code.match_id", R"([{"c":["SPF|2=3|1*1|1"]},{"v":"ZHH|1-RSP=0,2-SPF=1|2*1|1"}])"),
            Result(R"({"RSP":["1"],"SPF":["2"]})"));
  EXPECT_EQ(Call("jc.code.match_id", "[]"), Result("{}"));
  EXPECT_EQ(Call("jc.code.match_id", "{}"), Error("无效号码参数"));
  EXPECT_EQ(Call("jc.code.match_id", "[null]"), Error("解析号码异常: 无效过滤参数"));
  // A file name of a request is only read inside the service's own folders.
  EXPECT_EQ(Call("jc.code.match_id", R"([{"f":"/etc/passwd"}])"),
            Error("读取号码异常: 文件路径不在允许的目录内: /etc/passwd"));
}

TEST_F(Football, SingleMatchPrizeCheckOfATicketFile) {
  // Inside the raw string \n stays two characters and becomes a line break when the JSON is
  // parsed. The comment line and the blank line must yield no ticket.
  const std::string params =
      R"({"file":{"v":"// two tickets\nSPF|1=3/1,2=0|2*1|5\n\nSPF|1=3|1*1|2"},)"
      R"("result":{"SPF_1":{"v":"3","s":2.5},"SPF_2":{"v":"0","s":1.8}}})";
  // Two choices on match 1 and one on match 2 give two combinations, times 5 is 10 bets. One
  // combination wins: 2.5 * 1.8 * 2 * 0.65 * 5 = 29.25. The second ticket adds 2.5 * 2 * 0.65 * 2
  // = 6.5, for 35.75 in total.
  EXPECT_EQ(Call("dc.code.hit", params),
            Result(R"({"list":[)"
                   R"({"bet_count":10,"win_count":5,"code":"SPF|1=3/1,2=0|2*1|5","award":29.25,"list":[)"
                   R"({"type":"SPF","pass":"2*1","code":"SPF|1=3,2=0|2*1|5","mul":5,"award":29.25,)"
                   R"("sp":"(2.500000*1.800000 * 2 * 0.65) * 5"},)"
                   R"({"type":"SPF","pass":"2*1","code":"SPF|1=1,2=0|2*1|5","mul":5,"award":0,"sp":""}]},)"
                   R"({"bet_count":2,"win_count":2,"code":"SPF|1=3|1*1|2","award":6.5,"list":[)"
                   R"({"type":"SPF","pass":"1*1","code":"SPF|1=3|1*1|2","mul":2,"award":6.5,)"
                   R"("sp":"(2.500000 * 2 * 0.65) * 2"}]}],)"
                   R"("bet_count":12,"win_count":7,"award":35.75})"));
  EXPECT_EQ(Call("dc.code.hit", R"({"file":{"v":"SPF|1=3|1*1|1"},"result":[]})"),
            Error("号码解析异常: 开奖信息解析异常: 类型错误，期望 JSON 对象"));
  EXPECT_EQ(Call("dc.code.hit", R"({"result":{}})"), Error("号码解析异常: 号码解析异常: 无效过滤参数"));
  EXPECT_EQ(Call("dc.code.hit", R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_2":{"v":"3"}}})"),
            Error("奖号信息无效: [3]"));
  // The multiplier after the last bar is empty, so the message has nothing between its two spaces.
  EXPECT_EQ(Call("dc.code.hit", R"({"file":{"v":"SPF|1=3|2*1|"},"result":{}})"),
            Error("无效倍数字段:  (必须为数字)"));
}

TEST_F(Football, MatchBetPrizeCheckWithSpValues) {
  const std::string params =
      R"({"file":{"c":["ZHH|171122002-SPF=3,171122003-RSP=1|2*1|1","SPF|171122002=3,171122003=0|2*1|2"]},)"
      R"("result":{"SPF_171122002":{"v":"3","s":1.5},"SPF_171122003":{"v":"0","s":2.1},)"
      R"("RSP_171122003":{"v":"1","s":3}}})";
  // This rule has no 0.65 factor: 1.5 * 2.1 * 2 * 2 = 12.6 and 1.5 * 3 * 2 = 9, together 21.6. The
  // SPF ticket comes first in the answer although the ZHH one was sent first.
  EXPECT_EQ(Call("code.hit.jc.zq", params),
            Result(R"({"list":[)"
                   R"({"bet_count":2,"win_count":2,"code":"SPF|171122002=3,171122003=0|2*1|2","award":12.6,"list":[)"
                   R"({"type":"SPF","pass":"2*1","code":"SPF|171122002=3,171122003=0|2*1|2","mul":2,"award":12.6,)"
                   R"("sp":"(1.50*2.10 * 2) * 2"}]},)"
                   R"({"bet_count":1,"win_count":1,"code":"ZHH|171122002-SPF=3,171122003-RSP=1|2*1|1","award":9,)"
                   R"("list":[{"type":"ZHH","pass":"2*1","code":"ZHH|171122002-SPF=3,171122003-RSP=1|2*1|1",)"
                   R"("mul":1,"award":9,"sp":"(1.50*3.00 * 2) * 1"}]}],)"
                   R"("bet_count":3,"win_count":3,"award":21.6})"));
  // The outcome must be a JSON string, so a bare 3 is refused with the key and field named.
  EXPECT_EQ(Call("code.hit.jc.zq", R"({"file":{"v":"SPF|1=3|1*1|1"},"result":{"SPF_1":{"v":3}}})"),
            Error("号码解析异常: 开奖信息解析异常: 解析键 'SPF_1' 失败: 字段 'v' 类型错误，期望字符串类型"));
  // A ZHH pick carries its play in front of the choice, as in 1-SPF=3; without it the whole pick
  // is reported.
  EXPECT_EQ(Call("code.hit.jc.zq", R"({"file":{"v":"ZHH|1=3|1*1|1"},"result":{}})"), Error("无效玩法: 1=3"));
}

}  // namespace
