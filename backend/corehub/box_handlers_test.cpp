#include "backend/corehub/box_handlers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>

#include <filesystem>

#include "backend/corehub/state.h"

namespace tw::corehub {
namespace {

namespace bj = boost::json;
namespace rpc = libs::fastjsonrpc;
namespace sfs = std::filesystem;

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = sfs::temp_directory_path() / ("tw_box_" + std::to_string(::getpid()));
    sfs::remove_all(dir_);
    sfs::create_directories(dir_);
    auto s = storage::Storage::New((dir_ / "~2").string());
    ASSERT_TRUE(s) << s.error().message();
    state().box = std::move(s).value();
    engine_.RegisterMethodFunc("box.get", HandlerStorageQuery);
    engine_.RegisterMethodFunc("box.put", HandlerStoragePut);
    engine_.RegisterMethodFunc("box.delete", HandlerStorageDelete);
  }
  void TearDown() override {
    if (state().box) state().box->Close();
    state().box.reset();
    sfs::remove_all(dir_);
  }

  // The answer to one call; params is left out when empty.
  std::string Call(const std::string& method, const std::string& params) {
    std::string msg = R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"";
    if (!params.empty()) msg += R"(,"params":)" + params;
    auto r = engine_.HandleMessage(msg + "}");
    if (!r || !*r) return "<no answer>";
    return **r;
  }
  static std::string Result(const std::string& json) { return R"({"jsonrpc":"2.0","id":1,"result":)" + json + "}"; }
  static std::string Failure(const std::string& text) {
    return R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":")" + text + "\"}}";
  }

  tw::Result<std::string> Head(const std::string& query) {
    libs::fs::Request req;
    req.method = "HEAD";
    req.path = "/v1/box";
    req.query = query;
    libs::fs::Response res;
    libs::fs::Params params;
    Ctx ctx{req, res, params};
    auto r = HandlerStorageHead(ctx);
    last_cors_ = std::string(res.Header("Access-Control-Allow-Origin"));
    return r;
  }

  sfs::path dir_;
  rpc::JSONRPC2 engine_;
  std::string last_cors_;
};

TEST_F(BoxTest, MethodsFollowTheKeyRules) {
  const std::string kNotFound = Failure("not found");
  struct Step {
    const char* method;
    std::string params;
    std::string want;
  };
  const Step steps[] = {
      {"box.put", R"({"key":"user.001","value":{"tour" : true, "n": [1, 2.5]}})", Result("null")},
      {"box.get", R"({"key":"user.001"})", Result(R"({"tour":true,"n":[1,2.5]})")},
      {"box.get", R"({"key":"never.written"})", Result("null")},
      {"box.put", R"({"key":"sys.x","value":1})", kNotFound},
      {"box.put", R"({"key":"sys.","value":1})", kNotFound},
      {"box.delete", R"({"key":"sys.x"})", kNotFound},
      {"box.put", R"({"key":"sys","value":"three bytes"})", Result("null")},
      {"box.get", R"({"key":"sys"})", Result(R"("three bytes")")},
      {"box.put", R"({"key":"sysx","value":null})", Result("null")},
      {"box.get", R"({"key":"sysx"})", Result("null")},
      // Malformed params are answered, never fatal.
      {"box.get", "{}", kNotFound},
      {"box.get", R"({"key":5})", kNotFound},
      {"box.get", R"({"key":""})", kNotFound},
      {"box.get", R"(["user.001"])", kNotFound},
      {"box.get", "", kNotFound},
      {"box.put", R"({"value":1})", kNotFound},
      {"box.put", R"({"key":["a"],"value":1})", kNotFound},
      {"box.put", R"({"key":"user.002"})", Failure(R"(missing \"value\")")},
      {"box.get", R"({"key":"user.002"})", Result("null")},
      {"box.delete", "{}", kNotFound},
      {"box.delete", R"({"key":"never.written"})", Result("null")},
      {"box.delete", R"({"key":"user.001"})", Result("null")},
      {"box.get", R"({"key":"user.001"})", Result("null")},
  };
  for (const auto& s : steps) EXPECT_EQ(Call(s.method, s.params), s.want) << s.method << " " << s.params;
}

TEST_F(BoxTest, PutStoresCompactJson) {
  ASSERT_EQ(Call("box.put", R"({"key":"k","value": { "a" : [ 1 , "x y" ] } })"), Result("null"));
  EXPECT_EQ(state().box->Get("k").value(), R"({"a":[1,"x y"]})");
  // Numbers keep the spelling they were sent in.
  struct Case {
    std::string params, stored;
  };
  const Case cases[] = {
      {R"({"key":"k","value":{"r":3.0,"i":3,"f":2.5,"e":1e300,"l":[0.0,-1.0]}})", R"({"r":3.0,"i":3,"f":2.5,"e":1e300,"l":[0.0,-1.0]})"},
      {R"({"key":"k","value":12345678901234567890123})", "12345678901234567890123"},
      {R"({"key":"k","value":1e2})", "1e2"},
      {R"({"key":"k","value":1E400})", "1E400"},
      {R"({"key":"k","value":[1.50, -0, 0.1e-7]})", "[1.50,-0,0.1e-7]"},
      {R"({"key":"k","value":"a \" , b"})", R"("a \" , b")"},
      {R"({"value":1,"key":"k","value" : 2 })", "2"},  // the last of a repeated member, as the document keeps it
      {R"({"key":"k","val\u0075e":7})", "7"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call("box.put", c.params), Result("null")) << c.params;
    EXPECT_EQ(state().box->Get("k").value(), c.stored) << c.params;
    EXPECT_EQ(Call("box.get", R"({"key":"k"})"), Result(c.stored)) << c.params;
  }
  // Inside a batch each element puts its own value.
  auto r = engine_.HandleMessage(
      R"([{"jsonrpc":"2.0","id":1,"method":"box.put","params":{"key":"a","value":1e2}},)"
      R"({"jsonrpc":"2.0","id":2,"method":"box.put","params":{"key":"b","value":[12345678901234567890123]}}])");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(state().box->Get("a").value(), "1e2");
  EXPECT_EQ(state().box->Get("b").value(), "[12345678901234567890123]");
}

TEST_F(BoxTest, GetAnswersValidJsonForAnyStoredValue) {
  // The service's own entries are plain text; "sys." keys can be read.
  ASSERT_FALSE(state().box->Put("ServerUrl", "http://127.0.0.1:9/"));
  ASSERT_FALSE(state().box->Put("sys.raw", " [1, 2] "));
  ASSERT_FALSE(state().box->Put("quote", "say \"hi\"\n"));
  EXPECT_EQ(Call("box.get", R"({"key":"ServerUrl"})"), Result(R"("http://127.0.0.1:9/")"));
  EXPECT_EQ(Call("box.get", R"({"key":"sys.raw"})"), Result(" [1, 2] "));  // JSON goes out unchanged
  EXPECT_EQ(Call("box.get", R"({"key":"quote"})"), Result(R"("say \"hi\"\n")"));
  auto parsed = bj::parse(Call("box.get", R"({"key":"quote"})"));
  EXPECT_EQ(parsed.at("result").as_string(), "say \"hi\"\n");
}

TEST_F(BoxTest, HeadTellsWhetherAKeyHoldsAValue) {
  ASSERT_EQ(Call("box.put", R"({"key":"user.001","value":{"tour":true}})"), Result("null"));
  ASSERT_FALSE(state().box->Put("empty", ""));
  struct Case {
    std::string query;
    bool ok;
  };
  const Case cases[] = {
      {"key=user.001", true},
      {"key=user%2E001", true},
      {"x=1&key=user.001", true},
      {"key=user.001&key=other", true},  // the first value counts
      {"key=other&key=user.001", false},
      {"key=unknown", false},
      {"key=", false},
      {"key", false},
      {"", false},
      {"key=empty", false},
  };
  for (const auto& c : cases) {
    auto r = Head(c.query);
    EXPECT_EQ(r.ok(), c.ok) << c.query;
    EXPECT_EQ(last_cors_, c.ok ? "*" : "") << c.query;
    if (r) {
      EXPECT_EQ(*r, "");
    }
  }
}

TEST_F(BoxTest, AbsentStoreIsAnErrorNotACrash) {
  state().box->Close();
  state().box.reset();
  const std::string kNoStore = Failure("the box store is not open");
  EXPECT_EQ(Call("box.get", R"({"key":"a"})"), kNoStore);
  EXPECT_EQ(Call("box.put", R"({"key":"a","value":1})"), kNoStore);
  EXPECT_EQ(Call("box.delete", R"({"key":"a"})"), kNoStore);
  EXPECT_EQ(Call("box.get", "{}"), Failure("not found"));  // the key rules come first
  EXPECT_FALSE(Head("key=a"));
}

TEST(QueryArg, DecodesTheFirstValue) {
  struct Case {
    std::string query, name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"a=1&b=2", "b", "2"},
      {"a=1&a=2", "a", "1"},
      {"url=http%3A%2F%2Fh%2Fa.png", "url", "http://h/a.png"},
      {"k=a+b%20c", "k", "a b c"},
      {"k=100%", "k", "100%"},  // a malformed escape stays
      {"k%65y=v", "key", "v"},
      {"k", "k", ""},
      {"kk=1", "k", std::nullopt},
      {"", "k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryArg(c.query, c.name), c.want) << c.query;
}

}  // namespace
}  // namespace tw::corehub
