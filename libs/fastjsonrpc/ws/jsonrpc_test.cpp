#include "libs/fastjsonrpc/ws/jsonrpc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace tw::libs::fastjsonrpc {
namespace {

namespace bj = boost::json;

const std::string kParseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
const std::string kInvalid = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";

// An answer, or "<none>" for no answer, or "<error: text>" for a failure.
std::string Answer(JSONRPC2& rpc, std::string_view msg, const CallContext* ctx = nullptr) {
  auto r = ctx ? rpc.HandleMessageContext(*ctx, msg) : rpc.HandleMessage(msg);
  if (!r.ok()) return "<error: " + r.error().message() + ">";
  return r->has_value() ? **r : "<none>";
}

std::string Call(std::string_view method, std::string_view extra = R"("id":1)") {
  return std::string(R"({"jsonrpc":"2.0","method":")") + std::string(method) + "\"," + std::string(extra) + "}";
}

// A batch of the given element texts.
std::string Batch(std::initializer_list<std::string> elements) {
  std::string out = "[";
  for (const auto& e : elements) {
    if (out.size() > 1) out += ',';
    out += e;
  }
  out += ']';
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    rpc.RegisterTestService();
    rpc.RegisterMethodFunc("rpc_error", [](const bj::value*) {
      return RPCError{12, "x", bj::value(bj::object{{"k", 1}})};
    });
    rpc.RegisterMethodFunc("plain_error", [](const bj::value*) { return tw::Error("boom"); });
    rpc.RegisterMethodFunc("html_error", [](const bj::value*) { return tw::Error("<a&b>"); });
    rpc.RegisterMethodFunc("raw", [](const bj::value*) { return RawJson{R"({"z":1,  "a":[2]})"}; });
    rpc.RegisterMethodFunc("empty", [](const bj::value*) { return Reply(); });
    rpc.RegisterMethod("params", [](const Arena&, const bj::value* p) {
      return p ? Reply(*p) : Reply(RawJson{"\"absent\""});
    });
    rpc.RegisterMethodFunc("nan", [](const bj::value*) { return bj::value(std::nan("")); });
    rpc.RegisterMethodFunc("throws", [](const bj::value*) -> Reply { throw std::runtime_error("kaput"); });
    rpc.RegisterMethodFunc("data_raw", [](const bj::value*) {
      return RPCError{1, "m", RawJson{R"({"b": 2})"}};
    });
    rpc.RegisterMethodFunc("data_html", [](const bj::value*) {
      return RPCError{1, "m", bj::value("<&>")};
    });
    rpc.RegisterMethodFunc("data_bad", [](const bj::value*) {
      return RPCError{1, "m", bj::value(INFINITY)};
    });
    rpc.RegisterMethodFunc("data_empty_raw", [](const bj::value*) { return RPCError{-5, "m", RawJson{}}; });
  }

  JSONRPC2 rpc;
};

struct Case {
  const char* name;
  std::string message;
  std::string want;
};

TEST_F(EngineTest, AnswersByteForByte) {
  const std::vector<Case> cases = {
      {"request", Call("ping"), R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"null id is a request", Call("ping", R"("id":null)"), R"({"jsonrpc":"2.0","id":null,"result":"pong"})"},
      {"notification", R"({"jsonrpc":"2.0","method":"ping"})", "<none>"},
      {"unregistered notification", R"({"jsonrpc":"2.0","method":"nope"})", "<none>"},
      {"not found", Call("nope", R"("id":"a")"),
       R"({"jsonrpc":"2.0","id":"a","error":{"code":-32601,"message":"Method not found"}})"},
      {"empty method name", Call("", R"("id":2)"),
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"},
      {"params object", Call("ping", R"("id":1,"params":{})"), R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"params array", Call("ping", R"("id":1,"params":[])"), R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"white space around", " \n\t" + Call("ping") + " \r\n", R"({"jsonrpc":"2.0","id":1,"result":"pong"})"},
      {"scalar top", "42",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request","data":"Request must be object or array"}})"},
      {"string top", R"("x")",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request","data":"Request must be object or array"}})"},
      {"null top", "null",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request","data":"Request must be object or array"}})"},
      {"rpc error", Call("rpc_error"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":12,"message":"x","data":{"k":1}}})"},
      {"plain error", Call("plain_error"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"boom"}})"},
      {"message is html-safe", Call("html_error"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"\u003ca\u0026b\u003e"}})"},
      {"raw result unchanged", Call("raw"), R"({"jsonrpc":"2.0","id":1,"result":{"z":1,  "a":[2]}})"},
      {"empty result", Call("empty"), R"({"jsonrpc":"2.0","id":1,"result":null})"},
      {"params given back compactly", Call("params", R"("id":1,"params":{"b": [1, 2.5, "<"], "a" : {}})"),
       R"({"jsonrpc":"2.0","id":1,"result":{"b":[1,2.5,"<"],"a":{}}})"},
      {"absent params", Call("params"), R"({"jsonrpc":"2.0","id":1,"result":"absent"})"},
      {"raw data unchanged", Call("data_raw"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m","data":{"b": 2}}})"},
      {"data through general encoder", Call("data_html"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m","data":"\u003c\u0026\u003e"}})"},
      {"unencodable data left out", Call("data_bad"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m"}})"},
      {"empty raw data left out", Call("data_empty_raw"),
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-5,"message":"m"}})"},
      {"handler exception", Call("throws", R"("id":"t")"),
       R"({"jsonrpc":"2.0","id":"t","error":{"code":-32603,"message":"Internal error","data":"kaput"}})"},
      {"throwing notification", R"({"jsonrpc":"2.0","method":"throws"})", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(rpc, c.message), c.want) << c.name;
}

TEST_F(EngineTest, MalformedEnvelopesGetTheFixedInvalidRequestText) {
  ASSERT_EQ(kInvalid.size(), 79u);
  const std::vector<std::string> messages = {
      R"({"method":"ping","id":1})",
      R"({"jsonrpc":"2.1","method":"ping","id":1})",
      R"({"jsonrpc":2.0,"method":"ping","id":1})",
      R"({"jsonrpc":"2.0 ","method":"ping","id":1})",
      R"({"jsonrpc":"2.0","id":1})",
      R"({"jsonrpc":"2.0","method":7,"id":1})",
      R"({"jsonrpc":"2.0","method":null,"id":1})",
      R"({"jsonrpc":"2.0","method":"ping","id":true})",
      R"({"jsonrpc":"2.0","method":"ping","id":false})",
      R"({"jsonrpc":"2.0","method":"ping","id":[1]})",
      R"({"jsonrpc":"2.0","method":"ping","id":{}})",
      R"({"jsonrpc":"2.0","method":"ping","id":1,"params":null})",
      R"({"jsonrpc":"2.0","method":"ping","id":1,"params":"x"})",
      R"({"jsonrpc":"2.0","method":"ping","id":1,"params":3})",
      R"({"jsonrpc":"2.0","method":"ping","params":true})",  // notifications are checked too
      R"({"jsonrpc":"2.0","method":"nope","params":null})",
      R"({})",
      R"([])",
  };
  for (const auto& m : messages) EXPECT_EQ(Answer(rpc, m), kInvalid) << m;
}

TEST_F(EngineTest, UnparsableMessagesGetTheParseErrorText) {
  ASSERT_EQ(kParseError.size(), 75u);
  std::string too_deep = std::string(301, '[') + std::string(301, ']');
  std::string nul = R"({"jsonrpc":"2.0",)";
  nul += '\0';
  nul += R"("method":"ping","id":1})";
  const std::vector<std::string> messages = {
      "",
      "   ",
      "{",
      R"({"jsonrpc":"2.0","method":"ping","id":1)",
      R"({"jsonrpc":"2.0","method":"ping","id":1}x)",
      R"({"jsonrpc":"2.0","method":"ping","id":1} {})",
      R"({"jsonrpc":"2.0","method":"ping","id":1,})",
      R"({'jsonrpc':'2.0'})",
      R"({"jsonrpc":"2.0","method":"ping","id":01})",
      R"({"jsonrpc":"2.0","method":"ping","id":NaN})",
      "[{\"jsonrpc\":\"2.0\",\"method\":\"p\xff\",\"id\":1}]",  // a batch: no single id to give
      "{\"jsonrpc\":\"2.0\",\"method\":\"p\xff\",\"id\":1",       // also cut off
      nul,
      "[1,2]/* comment */",
      too_deep,
  };
  for (const auto& m : messages) EXPECT_EQ(Answer(rpc, m), kParseError) << m.substr(0, 60);
}

TEST_F(EngineTest, BadEncodingStillAnswersWithTheRequestsId) {
  auto parse_error = [](std::string id) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":-32700,"message":"Parse error"}})";
  };
  const std::vector<Case> cases = {
      {"invalid byte in a text", "{\"jsonrpc\":\"2.0\",\"method\":\"p\xff\",\"id\":1}", parse_error("1")},
      {"cut-off sequence", "{\"id\":7.50,\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"params\":[\"\xe4\xb8\"]}",
       parse_error("7.50")},
      {"overlong form", "{\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"params\":[\"\xc0\xaf\"],\"id\":\"x\"}",
       parse_error(R"("x")")},
      {"encoded surrogate", "{\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"params\":[\"\xed\xa0\x80\"],\"id\":2}",
       parse_error("2")},
      {"lone leading surrogate", R"({"jsonrpc":"2.0","method":"echo","params":["\ud800"],"id":3})", parse_error("3")},
      {"lone trailing surrogate", R"({"jsonrpc":"2.0","method":"echo","params":["a\udc00b"],"id":4})", parse_error("4")},
      {"leading surrogate before another", R"({"jsonrpc":"2.0","method":"echo","params":["\ud800\ud800"],"id":5})",
       parse_error("5")},
      {"escaped backslash before u", R"({"jsonrpc":"2.0","method":"echo","params":["\\ud800"],"id":6})",
       R"({"jsonrpc":"2.0","id":6,"result":["\\ud800"]})"},
      {"valid pair", R"({"jsonrpc":"2.0","method":"echo","params":["\ud83d\ude00"],"id":8})",
       "{\"jsonrpc\":\"2.0\",\"id\":8,\"result\":[\"\xf0\x9f\x98\x80\"]}"},
      {"no id", "{\"jsonrpc\":\"2.0\",\"method\":\"p\xff\"}", kParseError},
      {"bad encoding and bad syntax", "{\"jsonrpc\":\"2.0\",\"method\":\"p\xff\",\"id\":1,}", kParseError},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(rpc, c.message), c.want) << c.name;
}

TEST_F(EngineTest, LargeMessagesKeepParsingAfterManyCalls) {
  // Bodies of several KiB used to grow the pooled scratch memory on every
  // call until parsing failed for good.
  std::string items;
  for (int k = 0; k < 300; ++k) {
    if (k) items += ',';
    items += R"({"k":)";
    items += std::to_string(k);
    items += R"(,"v":"abcdef"})";
  }
  std::string msg = R"({"jsonrpc":"2.0","method":"echo","params":[[)" + items + R"(]],"id":1})";
  std::string want = R"({"jsonrpc":"2.0","id":1,"result":[[)" + items + "]]}";
  ASSERT_GT(msg.size(), 4096u);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(Answer(rpc, msg), want) << "call " << i;
}

TEST_F(EngineTest, NestingUpTo300LevelsParses) {
  std::string deep = std::string(300, '[') + std::string(300, ']');
  EXPECT_EQ(Answer(rpc, deep), "[" + kInvalid + "]");  // one element, an array
  std::string params = std::string(298, '[') + std::string(298, ']');
  EXPECT_EQ(Answer(rpc, Call("test.count", R"("id":1,"params":)" + params)),
            R"({"jsonrpc":"2.0","id":1,"result":1})");
}

TEST_F(EngineTest, Batches) {
  const std::string pong = R"({"jsonrpc":"2.0","id":1,"result":"pong"})";
  const std::string note = R"({"jsonrpc":"2.0","method":"ping"})";
  const std::vector<Case> cases = {
      {"empty batch", "[]", kInvalid},
      {"scalars", "[1,2]", Batch({kInvalid, kInvalid})},
      {"only notifications", Batch({note, R"({"jsonrpc":"2.0","method":"nope","params":[]})"}), "<none>"},
      {"request, notification, scalar", Batch({Call("ping"), note, "7"}), Batch({pong, kInvalid})},
      {"notification first", Batch({note, Call("ping")}), Batch({pong})},
      {"order kept, ids per element",
       Batch({Call("ping", R"("id":"b")"), Call("nope", R"("id":2.50)"), Call("ping", R"("id":-0)")}),
       R"([{"jsonrpc":"2.0","id":"b","result":"pong"},{"jsonrpc":"2.0","id":2.50,"error":{"code":-32601,"message":"Method not found"}},{"jsonrpc":"2.0","id":-0,"result":"pong"}])"},
      {"nested batch is not a request", Batch({Batch({Call("ping")})}), Batch({kInvalid})},
      {"malformed notification inside", R"([{"jsonrpc":"2.0","method":"ping","params":1}])", Batch({kInvalid})},
      {"unencodable element", Batch({Call("test.divide", R"("id":5,"params":[1e308,1e-308])"), Call("ping")}),
       R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error","data":"json: unsupported value: +Inf"}},{"jsonrpc":"2.0","id":1,"result":"pong"}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(rpc, c.message), c.want) << c.name;
}

TEST_F(EngineTest, NumericIdsComeBackAsWritten) {
  const std::vector<std::string> ids = {
      "0", "-1", "1.0", "1e2", "-0", "2.50", "9223372036854775807", "18446744073709551616",
      "123456789012345678901234567890", "1e400", "0.30000000000000000000000000001",
  };
  for (const auto& id : ids) {
    EXPECT_EQ(Answer(rpc, Call("ping", "\"id\":" + id)), R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":"pong"})")
        << id;
  }
  // Ids inside params, or of a duplicate member, do not leak into the answer.
  EXPECT_EQ(Answer(rpc, Call("ping", R"("params":{"id":7.0},"id":3.0)")),
            R"({"jsonrpc":"2.0","id":3.0,"result":"pong"})");
  EXPECT_EQ(Answer(rpc, Call("ping", R"("id":1.0,"id":2.0)")), R"({"jsonrpc":"2.0","id":2.0,"result":"pong"})");
  EXPECT_EQ(Answer(rpc, Call("ping", R"("id":1.0,"id":"s")")), R"({"jsonrpc":"2.0","id":"s","result":"pong"})");
  // String ids are re-encoded.
  EXPECT_EQ(Answer(rpc, Call("ping", R"("id":"a\u0062\n")")), R"({"jsonrpc":"2.0","id":"ab\n","result":"pong"})");
}

TEST_F(EngineTest, UnencodableSingleResultIsReturnedAsError) {
  EXPECT_EQ(Answer(rpc, Call("nan")), "<error: json: unsupported value: NaN>");
  EXPECT_EQ(Answer(rpc, Call("test.divide", R"("id":1,"params":[-1e308,1e-308])")),
            "<error: json: unsupported value: -Inf>");
  // The transports answer it with the internal error without an id.
  EXPECT_EQ(JSONRPC2::InternalErrorResponse("json: <bad>"),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"Internal error","data":"json: \u003cbad\u003e"}})");
}

TEST_F(EngineTest, CancelledContextGivesItsErrorAndNoAnswer) {
  CallContext cancelled;
  cancelled.Cancel();
  EXPECT_EQ(Answer(rpc, Call("ping"), &cancelled), "<error: context canceled>");
  EXPECT_EQ(Answer(rpc, "not json", &cancelled), "<error: context canceled>");

  // Cancelled while the handler runs: its result is dropped.
  CallContext ctx;
  rpc.RegisterMethodContext("cancel", [&ctx](const CallContext& c, const Arena&, const bj::value*) {
    EXPECT_EQ(&c, &ctx);
    ctx.Cancel();
    return Reply(bj::value(1));
  });
  EXPECT_EQ(Answer(rpc, Call("cancel"), &ctx), "<error: context canceled>");
  CallContext ctx2;
  rpc.RegisterMethodContext("cancel", [&ctx2](const CallContext&, const Arena&, const bj::value*) {
    ctx2.Cancel();
    return Reply();
  });
  EXPECT_EQ(Answer(rpc, Batch({Call("ping"), Call("cancel"), Call("ping")}), &ctx2),
            "<error: context canceled>");
  CallContext ctx3;
  rpc.RegisterMethodContext("cancel", [&ctx3](const CallContext&, const Arena&, const bj::value*) {
    ctx3.Cancel();
    return Reply();
  });
  EXPECT_EQ(Answer(rpc, R"({"jsonrpc":"2.0","method":"cancel"})", &ctx3), "<error: context canceled>");
}

TEST_F(EngineTest, LastRegistrationWins) {
  rpc.RegisterMethodFunc("dup", [](const bj::value*) { return bj::value(1); });
  rpc.RegisterMethodFunc("dup", [](const bj::value*) { return bj::value(2); });
  EXPECT_EQ(Answer(rpc, Call("dup")), R"({"jsonrpc":"2.0","id":1,"result":2})");
  // Names are compared byte for byte.
  EXPECT_EQ(Answer(rpc, Call("PING")), R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})");
}

TEST_F(EngineTest, HandlersGetTheArenaAndParams) {
  rpc.RegisterMethod("build", [](const Arena& arena, const bj::value* params) {
    bj::object o(arena);
    o["n"] = params->as_array().size();
    o["first"] = params->as_array().at(0);
    return Reply(std::move(o));
  });
  EXPECT_EQ(Answer(rpc, Call("build", R"("id":1,"params":[{"x":"y"},2])")),
            R"({"jsonrpc":"2.0","id":1,"result":{"n":2,"first":{"x":"y"}}})");
}

struct Tools {
  Reply CodeHot(const Arena&, const bj::value*) { return bj::value("hot"); }
  Reply Count(const Arena&, const bj::value*) const { return bj::value(++calls); }
  Reply HTTPHandler(const Arena&, const bj::value*) const { return bj::value("acronym"); }
  Reply HttpHandler(const Arena&, const bj::value*) const { return bj::value("words"); }
  Reply RegisterObject(const Arena&, const bj::value*) const { return bj::value("hidden"); }
  Reply RegisterMethod(const Arena&, const bj::value*) const { return bj::value("hidden"); }
  Reply lower(const Arena&, const bj::value*) const { return bj::value("hidden"); }
  mutable int calls = 0;
};

TEST(RegisterObject, NamesAndPrefixes) {
  JSONRPC2 rpc;
  auto tools = std::make_shared<Tools>();
  std::vector<ObjectMethod<Tools>> methods = {
      {"HttpHandler", &Tools::HttpHandler}, {"CodeHot", &Tools::CodeHot},   {"Count", &Tools::Count},
      {"HTTPHandler", &Tools::HTTPHandler}, {"RegisterObject", &Tools::RegisterObject},
      {"RegisterMethod", &Tools::RegisterMethod}, {"lower", &Tools::lower},
  };
  rpc.RegisterObject(tools, "tools.Tools", methods, {"tools."});
  EXPECT_EQ(rpc.GetRegisteredMethods(),
            (std::vector<std::string>{"tools.code_hot", "tools.count", "tools.http_handler"}));
  // Both spellings become http_handler; the later one in name order wins.
  EXPECT_EQ(Answer(rpc, Call("tools.http_handler")), R"({"jsonrpc":"2.0","id":1,"result":"words"})");
  EXPECT_EQ(Answer(rpc, Call("tools.count")), R"({"jsonrpc":"2.0","id":1,"result":1})");
  EXPECT_EQ(tools->calls, 1);

  // Without a prefix (or with an empty one) the type name gives it.
  JSONRPC2 other;
  other.RegisterObject(tools, "*pkg.ToolBox", methods);
  other.RegisterObject(tools, "ws::HTTPTools", {{"CodeHot", &Tools::CodeHot}}, {""});
  EXPECT_EQ(other.GetRegisteredMethods(), (std::vector<std::string>{"http_tools.code_hot", "tool_box.code_hot",
                                                                    "tool_box.count", "tool_box.http_handler"}));
}

TEST(RegisterObject, NullObjectStopsTheProcess) {
  JSONRPC2 rpc;
  EXPECT_DEATH(rpc.RegisterObject(std::shared_ptr<Tools>(), "Tools", {{"CodeHot", &Tools::CodeHot}}), "nil object");
}

TEST(SnakeCase, Conversions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CodeHot", "code_hot"},
      {"HitCode", "hit_code"},
      {"Fs", "fs"},
      {"SlowOperation", "slow_operation"},
      {"BatchDemo", "batch_demo"},
      {"HTTPHandler", "http_handler"},
      {"CodeOmitKl82m", "code_omit_kl_82_m"},
      {"TestService", "test_service"},
      {"  Odds\t", "odds"},
      {"already_snake", "already_snake"},
      {"with-dash.dot space", "with_dash_dot_space"},
      {"ID", "id"},
      {"A1", "a_1"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SnakeCase(in), want) << in;
}

TEST(RPCErrorText, WithAndWithoutData) {
  EXPECT_EQ((RPCError{12, "x", bj::value(bj::object{{"k", 1}})}).Text(), R"(RPCError 12: x ({"k":1}))");
  EXPECT_EQ((RPCError{-32000, "boom", {}}).Text(), "RPCError -32000: boom");
}

TEST(Concurrency, MessagesWhileRegistering) {
  JSONRPC2 rpc;
  rpc.RegisterTestService();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) rpc.RegisterMethodFunc(std::string("m").append(std::to_string(i % 50)), [](const bj::value*) { return Reply(); });
  });
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string id = std::to_string(t * 10000 + i);
        std::string add = std::string(R"("id":)").append(id).append(R"(,"params":[)").append(id).append(",1]");
        std::string msg = Batch({Call("test.add", add), Call("test.batch_demo", R"("id":0)")});
        std::string want = R"([{"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + std::to_string(t * 10000 + i + 1) +
                           R"(},{"jsonrpc":"2.0","id":0,"result":{"message":"This is a batch operation demo","timestamp":"2024-01-01T00:00:00Z","stats":[100,200,300]}}])";
        if (Answer(rpc, msg) != want) ++wrong;
      }
    });
  }
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tw::libs::fastjsonrpc
