// End-to-end checks of the filter workspace over HTTP against the real
// development binary, with the toy game (99) that TALLYCORE_TEST_CODEC=1
// registers: a filter run, paging, sorting, bucket undo and redo, saved
// settings, the single-code test, durability across a restart and the
// refusals of bad input.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/process.h"
#include "tests/support/service.h"

namespace {

namespace json = boost::json;
using tw::testing::Http;
using tw::testing::PortOf;
using tw::testing::Process;
using tw::testing::Service;
using tw::testing::TempDir;

const std::string kRelease = TALLYCORE_BIN;
const std::string kDev = TALLYCORE_DEV_BIN;
const std::string kVersion = TALLYCORE_VERSION;
// The toy game (99) that the development binary registers on request.
const std::map<std::string, std::string> kToyCodec = {{"TALLYCORE_TEST_CODEC", "1"}};

constexpr const char* kTree = R"({"m":"","p":[{"m":"","p":[{"m":"b0","p":{"n":1,"x":1}}]}]})";

std::string Lines(const json::value& page) {
  std::string out;
  for (const auto& l : page.as_object().at("co").as_array()) out += std::string(l.as_string()) + ";";
  return out;
}

TEST(FilterE2E, WorkspaceRoundTripAndRestart) {
  TempDir d;
  std::string key, bucket, setting;
  {
    Service s(kDev, d, kToyCodec);
    ASSERT_GT(s.port(), 0);
    // A filter run over a pasted compound: 8 singles, 6 start with 01.
    auto run = s.Result("/v1/tools/filter/99",
                        std::string(R"({"m":"f","p":{"fi":{"b":""},"co":"01 02 03 04+01 02","cn":)") + kTree + "}}");
    ASSERT_TRUE(run.is_object());
    const auto& r = run.as_object();
    std::vector<std::string> members;
    for (const auto& [k, v] : r) members.emplace_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"co", "no", "of", "ono", "key", "rc"}));
    EXPECT_EQ(r.at("no").as_int64(), 6);
    EXPECT_EQ(r.at("ono").as_int64(), 6);
    key = std::string(r.at("key").as_string());
    ASSERT_EQ(key.size(), 24u);

    // Page 2 from offset 4.
    auto page = s.Result("/v1/tools/filter/99/code", R"({"m":"x","p":{"f":")" + key + R"(","o":4,"c":10}})");
    EXPECT_EQ(Lines(page), "01 03 04+01;01 03 04+02;");
    EXPECT_EQ(page.as_object().at("of").as_int64(), 4);

    // The run made a bucket; sort into it, undo and redo.
    auto list = s.Result("/v1/tools/bucket/99/list", "{}");
    ASSERT_EQ(list.as_array().size(), 1u);
    bucket = std::string(list.as_array()[0].as_object().at("k").as_string());
    auto sorted = s.Result("/v1/tools/filter/99/code/sort/desc",
                           R"({"p":{"fi":{"b":")" + bucket + R"(","f":")" + key + R"("}}})");
    const std::string sortedKey(sorted.as_object().at("key").as_string());
    auto desc = s.Result("/v1/tools/filter/99", R"({"m":"","p":{"f":")" + sortedKey + R"(","c":2}})");
    EXPECT_EQ(Lines(desc), "01 03 04+02;01 03 04+01;");
    auto undo = s.Result("/v1/tools/bucket/99/undo", R"({"p":{"key":")" + bucket + R"("}})");
    EXPECT_EQ(undo.as_object().at("k").as_string(), key);
    EXPECT_EQ(s.Error("/v1/tools/bucket/99/undo", R"({"p":{"key":")" + bucket + R"("}})"), "暂无内容可撤销");
    auto redo = s.Result("/v1/tools/bucket/99/redo", R"({"p":{"key":")" + bucket + R"("}})");
    EXPECT_EQ(redo.as_object().at("k").as_string(), sortedKey);

    // Save a setting, list it and test one code against it.
    json::object p;
    p["k"] = "";
    p["v"] = kTree;
    p["t"] = "b0 is 1";
    json::object body;
    body["p"] = p;
    auto saved = s.Result("/v1/tools/settings/99/a", json::serialize(body));
    setting = std::string(saved.as_object().at("k").as_string());
    auto settings = s.Result("/v1/tools/settings/99/q", "{}");
    ASSERT_EQ(settings.as_array().size(), 1u);
    EXPECT_EQ(settings.as_array()[0].as_object().at("t").as_string(), "b0 is 1");
    auto pass = s.Result("/v1/tools/filter/99/test", R"({"p":{"co":"01 05 07+03","id":")" + setting + R"("}})");
    EXPECT_TRUE(pass.as_object().contains("k")) << json::serialize(pass);
    auto fail = s.Result("/v1/tools/filter/99/test", std::string(R"({"p":{"co":"02 05 07+03","pp":)") + kTree + "}}");
    EXPECT_FALSE(fail.as_object().contains("k")) << json::serialize(fail);

    // The module list of the game, and null for a game without modules.
    auto modules = Http(s.port(), "GET", "/v1/tools/filter/99/module");
    ASSERT_TRUE(modules);
    EXPECT_NE(modules->body.find(R"("k":"b0")"), std::string::npos) << modules->body;
    auto none = Http(s.port(), "GET", "/v1/tools/filter/98/module");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body, "null");
  }
  {
    // Durable: a restarted service reads the same set, bucket and setting.
    Service s(kDev, d, kToyCodec);
    ASSERT_GT(s.port(), 0);
    auto page = s.Result("/v1/tools/filter/99", R"({"m":"x","p":{"f":")" + key + R"(","c":0}})");
    EXPECT_EQ(page.as_object().at("no").as_int64(), 6);
    auto list = s.Result("/v1/tools/bucket/99/list", "{}");
    ASSERT_EQ(list.as_array().size(), 1u);
    EXPECT_EQ(list.as_array()[0].as_object().at("k").as_string(), bucket);
    auto got = s.Result("/v1/tools/settings/99/g", R"({"p":{"k":")" + setting + R"("}})");
    EXPECT_EQ(json::serialize(got), json::serialize(json::parse(kTree)));
  }
}

TEST(FilterE2E, BadInputIsRefused) {
  TempDir d;
  Service s(kDev, d, kToyCodec);
  ASSERT_GT(s.port(), 0);
  struct Case {
    std::string path, body, want;
  } cases[] = {
      {"/v1/tools/filter/99", R"({"m":"x","p":{"f":"0123456789ABCDEF0123456"}})", "无效文件编号"},
      {"/v1/tools/filter/99", R"({"m":"x","p":{"f":"../../etc/passwd"}})", "无效文件编号"},
      {"/v1/tools/filter/99", R"({"m":"f","p":{"co":"01 02 03+01","cn":{"m":"","p":[{"m":"","p":[{"m":"zz"}]}]}}})",
       "module not registered: zz"},
      {"/v1/tools/filter/99", R"({"m":"f","p":{"co":"01 02 03+01","cn":{"m":"","p":{"x":1}}}})", "无效过滤参数"},
      {"/v1/tools/filter/99", R"({"m":"f","p":{"co":"01 02 03+01"}})", "无效过滤参数"},
      {"/v1/tools/filter/99/open", R"({"p":"x"})", "无效文件参数"},
      {"/v1/tools/filter/99/test", R"({})", "无效校验参数"},
      {"/v1/tools/bucket/99/rename", R"({})", "无效参数"},
      {"/v1/tools/bucket/99/undo", R"({"p":{"key":"nope"}})", "no data"},
      {"/v1/tools/settings/99/q", R"({"p":{"path":"/etc"}})", "文件路径不在允许的目录内: /etc"},
      {"/v1/tools/filter/99/code/merge/save", R"({"p":{"co":"01 02 03+01","path":"/tmp/../etc","file":"x"}})",
       "文件路径不在允许的目录内: /tmp/../etc/x_1注_1行.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Error(c.path, c.body), c.want) << c.path << " " << c.body;

  // A body that is not JSON: -32700, status 200.
  auto v = s.Post("/v1/tools/bucket/99/list", "{");
  EXPECT_EQ(s.last_status, 200);
  EXPECT_EQ(v.as_object().at("error").as_object().at("code").as_int64(), -32700);
  // A game without a filter entry.
  EXPECT_EQ(s.Error("/v1/tools/bucket/7/list", "{}").rfind("filter not registered: ", 0), 0u);
  // A web page of another site cannot drive the tools.
  auto r = Http(s.port(), "POST", "/v1/tools/bucket/99/clear", "{}", {{"Origin", "http://evil.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  r = Http(s.port(), "POST", "/v1/tools/bucket/99/clear", "{}", {{"Host", "evil.example:80"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // Deleting a saved setting clears its omission records first; an unknown
  // key is no error.
  EXPECT_EQ(json::serialize(s.Result("/v1/tools/settings/99/d", R"({"p":{"k":"abc"}})")), "true");
  EXPECT_EQ(s.Error("/v1/tools/settings/99/d", "{}"), "无效参数");
  // Nothing was stored by the failed runs.
  EXPECT_EQ(json::serialize(s.Result("/v1/tools/bucket/99/list", "{}")), "[]");
}

TEST(FilterE2E, ReleaseBuildIgnoresTheTestHook) {
  if (kVersion.empty()) GTEST_SKIP() << "this build's service is a development build";
  TempDir d;
  Service s(kRelease, d, kToyCodec);
  ASSERT_GT(s.port(), 0);
  EXPECT_EQ(s.Error("/v1/tools/bucket/99/list", "{}").rfind("filter not registered: ", 0), 0u);
}

// A tree of groups nested `depth` deep around the one condition.
std::string Nested(int depth) {
  std::string tree = R"({"m":"b0","p":{"n":1,"x":1}})";
  for (int i = 0; i < depth; ++i) tree = R"({"m":"","p":[)" + tree + "]}";
  return tree;
}

TEST(FilterE2E, DeepTreesRunAndTooDeepOnesAreNotSaved) {
  TempDir d;
  Service s(kDev, d, kToyCodec);
  ASSERT_GT(s.port(), 0);
  auto run = s.Result("/v1/tools/filter/99",
                      std::string(R"({"m":"f","p":{"fi":{"b":""},"co":"01 02 03 04+01 02","cn":)") + Nested(40) + "}}");
  ASSERT_TRUE(run.is_object());
  EXPECT_EQ(run.as_object().at("no").as_int64(), 6);
  auto save = [&](int depth) {
    json::object body{{"p", json::object{{"k", ""}, {"v", Nested(depth)}, {"t", "deep"}}}};
    return s.Post("/v1/tools/settings/99/a", json::serialize(body));
  };
  // Saved 40 deep, it opens again and runs.
  auto saved = save(40);
  ASSERT_TRUE(saved.is_object() && saved.as_object().contains("result")) << json::serialize(saved);
  const std::string k(saved.at("result").at("k").as_string());
  auto got = s.Result("/v1/tools/settings/99/g", R"({"p":{"k":")" + k + R"("}})");
  EXPECT_TRUE(got.is_object()) << json::serialize(got);
  // Deeper than a run can take: refused with a clear message, nothing saved.
  auto deep = save(200);
  ASSERT_TRUE(deep.is_object() && deep.as_object().contains("error")) << json::serialize(deep);
  EXPECT_EQ(deep.at("error").at("message").as_string(), "过滤条件嵌套过深(最多292层)");
  EXPECT_EQ(s.Result("/v1/tools/settings/99/q", "{}").as_array().size(), 1u);
}

}  // namespace
