/*
 * Exercises the filter factory end to end through real stores on disk: filter runs, paging and
 * export, the set cache, set operations, buckets, saved settings, file output and error messages.
 * The fixture gives each of its tests a private folder tree and a factory opened over it, and
 * closes the factory before deleting the folders. Requests go in as JSON text and answers are
 * mostly compared as serialized JSON, so member order counts as well as values. Keys returned by
 * one operation are fed into the next, which links the set, bucket and settings checks. The
 * number-pair parser is tested at the end without a factory.
 */
#include "backend/filter/utils/factory.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>

#include "backend/filter/utils/factory_testing.h"
#include "backend/filter/utils/operations.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/sources.h"
#include "backend/filter/utils/testing/test_codec.h"
#include "backend/filter/utils/wholeset.h"
#include "libs/utils/json/json.h"

namespace tw::filter::utils {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using testing::kTestGame;

json::value J(std::string_view s) { return json::parse(s); }
// Serialization keeps members in insertion order, so comparing this text also checks the order in
// which an operation wrote them.
std::string S(const json::value& v) { return tw::json::Serialize(v); }

// Holds one test's folders, its reference to the factory and the storage its answers use. The
// factory registry and the folder settings are process-wide, so every test has to set them up and
// close them again.
class FactoryTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The trees in these tests name the module "b0"
  // and open kTestGame, so both registrations have to come before any factory is requested.
  static void SetUpTestSuite() {
    RegisterEngineModules();
    testing::RegisterTestGame();
  }
  // The folder name joins the process id and the test name, so parallel runs do not share stores.
  // Leftovers under the same name are removed first, since old buckets would upset tests that
  // expect an empty or exact list.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw_factory_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "files");
    fs::create_directories(root_ / "save");
    // Must precede GetFilterFactory, which opens its stores below these folders. "tmp" is not
    // created here, unlike "files" and "save", so a run also covers starting with no temporary
    // folder.
    SetFactoryFolders((root_ / "tmp").string(), (root_ / "files").string());
    // Only "save" is an allowed root, which lets tests use its siblings and parents as places that
    // must be refused.
    SetFileRoots({(root_ / "save").string()});
    auto f = GetFilterFactory(kTestGame);
    ASSERT_TRUE(f) << f.error().message();
    f_ = *f;
  }
  void TearDown() override {
    // The test's reference goes first, then the registry's, and the files last, so that no store
    // is still open on a folder being deleted. Emptying the registry also makes the next test
    // build a new factory over its own folders.
    f_.reset();
    CloseFilterFactory();
    fs::remove_all(root_);
  }
  // The operation's value as JSON text, or "error: <message>".
  template <class Op>
  std::string Do(Op op) {
    auto r = op();
    return r ? S(*r) : "error: " + r.error().message();
  }
  // Unwraps an operation that should succeed. A failure is recorded without stopping the test, and
  // the null value returned makes a following as_object() or as_array() throw, which ends the test
  // there.
  json::value Ok(tw::Result<json::value> r) {
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : json::value();
  }
  // The parsed body is a named local so that it outlives the call that reads it.
  std::string Run(std::string_view body) {
    auto b = J(body);
    return Do([&] { return f_->Run(arena_, b); });
  }

  fs::path root_;
  std::shared_ptr<FilterFactory> f_;
  // Default-constructed, so it stands for the default heap resource: answers are freed
  // individually and stay valid as long as the test holds them.
  json::storage_ptr arena_;
};

// 4 first-zone numbers and 2 second-zone numbers: C(4,3) * 2 = 8 singles, of
// which the 6 with 01 first pass "b0" 1~1.
constexpr const char* kRun =
    R"({"m":"f","p":{"co":"01 02 03 04+01 02","cn":{"m":"","p":[{"m":"","p":[{"m":"b0","p":{"n":1,"x":1}}]}]}}})";

TEST_F(FactoryTest, FilterRunStoresTheResultAsABucketVersion) {
  auto out = Ok(f_->Run(arena_, J(kRun)));
  const auto& o = out.as_object();
  EXPECT_EQ(o.at("no").as_int64(), 6);
  EXPECT_EQ(o.at("ono").as_int64(), 6);
  EXPECT_EQ(o.at("of").as_int64(), 0);
  EXPECT_EQ(o.at("co").as_array().size(), 6u);
  EXPECT_EQ(S(o.at("co").as_array().at(0)), R"("01 02 03+01")");
  // The counts follow the nesting of "cn": the whole tree, its one group, then the module "b0".
  // The first two both report the 6 remaining lines.
  EXPECT_EQ(S(o.at("rc")), R"({"i":[{"i":[{"no":0,"m":"b0"}],"no":6}],"no":6})");
  // Pins the order of the answer's members, not just their presence.
  std::vector<std::string> keys;
  for (const auto& [k, v] : o) keys.emplace_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"co", "no", "of", "ono", "key", "rc"}));
  const std::string key(o.at("key").as_string());
  ASSERT_EQ(key.size(), 24u);

  auto buckets = Ok(f_->BucketQuery(arena_));
  ASSERT_EQ(buckets.as_array().size(), 1u);
  const auto& cur = buckets.as_array()[0].as_object().at("i").as_object();
  EXPECT_EQ(cur.at("k").as_string(), key);
  // The version records the size before and after the filter: 4 triples times 2 second-zone
  // numbers is 8, and the 3 triples holding 01 leave 3 * 2 = 6.
  EXPECT_EQ(cur.at("b").as_int64(), 8);
  EXPECT_EQ(cur.at("c").as_int64(), 6);

  // Durable: a new factory over the same folders reads the set back.
  f_.reset();
  // With the old factory closed, its cache is gone as well, so the lookup below has to be answered
  // from disk.
  CloseFilterFactory();
  auto again = GetFilterFactory(kTestGame);
  ASSERT_TRUE(again);
  auto set = (*again)->File(key);
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ((*set)->Count, 6);
  f_ = *again;
}

// The six lines run 01 02 03+01, 01 02 03+02, 01 02 04+01 and so on, so offset 5 is the last, 01
// 03 04+02. An offset past the end gives an empty page that still reports "of" as 20, while -3 is
// answered as 0. The malformed keys fail in different ways: one has 23 characters, the other has
// 24 but starts with "zz".
TEST_F(FactoryTest, PagesAndExports) {
  auto out = Ok(f_->Run(arena_, J(kRun)));
  const std::string key(out.as_object().at("key").as_string());
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"m":"x","p":{"f":")" + key + R"(","o":5,"c":0}})", R"({"co":["01 03 04+02"],"no":6,"of":5})"},
      {R"({"m":"","p":{"f":")" + key + R"(","o":20,"c":10}})", R"({"co":[],"no":6,"of":20})"},
      {R"({"m":"page","p":{"f":")" + key + R"(","o":-3,"c":1}})", R"({"co":["01 02 03+01"],"no":6,"of":0})"},
      {R"({"m":"x","p":{"f":"0123456789abcdef0123456"}})", "error: 无效文件编号"},
      {R"({"m":"x","p":{"f":"zz23456789abcdef01234567"}})", "error: 无效文件编号"},
      {R"({"m":"x","p":{"f":"0123456789abcdef01234567"}})", "error: "},  // well formed, not stored
      {R"({"m":"t","p":{"f":")" + key + R"(","n":"x.txt"}})", ""},
  };
  for (const auto& c : cases) {
    auto got = Run(c.body);
    // "want" has three forms: exactly "error: " accepts any failure, empty means the text export,
    // and anything else is the full expected answer. Searching backwards from position 0 can match
    // only at the start, so rfind(...) == 0 is a prefix test.
    if (c.want == "error: ") {
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.body;
    } else if (c.want.empty()) {
      EXPECT_NE(got.find(R"("f":"x.txt")"), std::string::npos) << got;
      // The answer is JSON text, so the line break inside the exported string appears as a
      // backslash followed by n.
      EXPECT_NE(got.find("01 02 03+01\\n"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.want) << c.body;
    }
  }
  // "s" writes the text form, but only inside the service's folders.
  const auto inside = (root_ / "save" / "out.txt").string();
  EXPECT_EQ(Run(R"({"m":"s","p":{"f":")" + key + R"(","n":")" + inside + R"("}})"),
            R"({"file":")" + inside + R"("})");
  EXPECT_TRUE(fs::exists(inside));
  EXPECT_EQ(Run(R"({"m":"s","p":{"f":")" + key + R"(","n":"/etc/tw_nope.txt"}})").rfind("error: 文件路径不在允许的目录内", 0),
            0u);
}

TEST_F(FactoryTest, CacheKeepsThreeAndHandsOutSharedSetsUnchanged) {
  std::vector<std::string> keys;
  for (const char* line : {"01 02 03+01", "01 02 04+01", "01 02 05+01", "01 02 06+01"}) {
    auto out = Ok(f_->Open(arena_, J(std::string(R"({"p":{"fi":{"c":[")") + line + R"("]}}})")));
    keys.emplace_back(out.as_object().at("key").as_string());
  }
  // Four sets were stored but three fit, so the first one opened has been dropped. Only its cache
  // entry is gone: the read below still finds it in the store.
  EXPECT_FALSE(f_->getCacheCode(keys[0]));
  EXPECT_TRUE(f_->getCacheCode(keys[3]));
  auto first = f_->File(keys[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)->String(), "01 02 03+01");

  // A change of a set that a reader holds works on a copy.
  auto held = f_->File(keys[3]);
  ASSERT_TRUE(held);
  auto changed = f_->FileForChange(keys[3]);
  ASSERT_TRUE(changed);
  // Empties the caller's own copy, which is not saved afterwards. The held set therefore still
  // counts 1, and the reread brings back the stored line.
  changed->Clear();
  EXPECT_EQ((*held)->Count, 1);
  EXPECT_FALSE(f_->getCacheCode(keys[3]));  // left the cache for the change
  auto reread = f_->File(keys[3]);
  ASSERT_TRUE(reread);
  EXPECT_EQ((*reread)->String(), "01 02 06+01");
}

// Readers page a cached set while other requests take the same set for
// change: the readers' set never changes under them.
TEST_F(FactoryTest, ConcurrentReadersAndChangersOfOneSet) {
  // Two threads page the set while two sort it, 30 rounds each, with the sort direction
  // alternating. The reference page is taken before any thread starts, so a set altered while
  // being read shows up as a different answer.
  auto out = Ok(f_->Run(arena_, J(kRun)));
  const std::string key(out.as_object().at("key").as_string());
  const std::string page = R"({"m":"x","p":{"f":")" + key + R"(","c":0}})";
  const std::string sort = R"({"p":{"fi":{"f":")" + key + R"("}}})";
  const std::string want = Run(page);
  // Threads only count mismatches; the single check follows the joins, when no thread can still
  // add to the count.
  std::atomic<int> bad{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        if (t % 2 == 0) {
          auto b = J(page);
          // An empty storage pointer selects the default heap resource, so the threads do not
          // share a request arena.
          auto r = f_->Run({}, b);
          if (!r || tw::json::Serialize(*r) != want) ++bad;
        } else {
          auto b = J(sort);
          if (!f_->FilterSortByString({}, b, i % 2 == 0)) ++bad;
        }
      }
    });
  }
  for (auto& th : ts) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(FactoryTest, SourcesAndSetOperations) {
  // A code line in "c" without "co" becomes a stored set of its own.
  auto open = Ok(f_->Open(arena_, J(R"({"p":{"fi":{"f":"","c":["01 02 03 04+01 02"]}}})")));
  // Count is the number of lines, not of singles: this one line covers 4 * 2 = 8 singles, which is
  // what the split below yields.
  EXPECT_EQ(open.as_object().at("no").as_int64(), 1);
  const std::string src(open.as_object().at("key").as_string());
  ASSERT_EQ(src.size(), 24u);

  auto split = Ok(f_->Split(arena_, J(R"({"p":{"fi":{"f":")" + src + R"("}}})")));
  const std::string singles(split.as_object().at("key").as_string());
  auto asc = Ok(f_->FilterSortByString(arena_, J(R"({"p":{"fi":{"f":")" + singles + R"("}}})"), true));
  auto desc = Ok(f_->FilterSortByString(arena_, J(R"({"p":{"fi":{"f":")" + singles + R"("}}})"), false));
  auto a = (*f_->File(std::string(asc.as_object().at("key").as_string())))->Slice();
  auto d = (*f_->File(std::string(desc.as_object().at("key").as_string())))->Slice();
  ASSERT_EQ(a.size(), 8u);
  // The eight lines are distinct, so descending order reversed has to equal ascending order
  // exactly.
  std::reverse(d.begin(), d.end());
  EXPECT_EQ(a, d);
  // The source version stays as it was.
  EXPECT_EQ((*f_->File(src))->Count, 1);

  // Every set-producing operation makes a version whose Before is its Count.
  auto merge = Ok(f_->Merge(arena_, J(R"({"p":{"fi":{"b":"","f":")" + singles + R"("}}})")));
  auto buckets = Ok(f_->BucketQuery(arena_));
  // Looks at the current version of each bucket. The merge, for example, turns 8 lines into 4 and
  // must record 4 and 4, not 8 and 4, because only filtering reports a reduction.
  for (const auto& b : buckets.as_array()) {
    const auto& i = b.as_object().at("i").as_object();
    EXPECT_EQ(i.at("b").as_int64(), i.at("c").as_int64()) << S(b);
  }
  EXPECT_EQ((*f_->File(std::string(merge.as_object().at("key").as_string())))->Count, 4);
}

TEST_F(FactoryTest, BucketUndoRedoAndAdd) {
  // An empty "key" asks for a new bucket and the answer carries its generated key. The "id" names
  // no stored set here, so adding a version does not depend on the set existing.
  auto first = Ok(f_->BucketAdd(arena_, J(R"({"p":{"key":"","id":"0123456789abcdef01234567","no":3,"t":"A"}})")));
  const auto& item = first.as_object();
  const std::string bk(item.at("k").as_string());
  EXPECT_EQ(bk.size(), 24u);
  EXPECT_TRUE(item.at("u").as_array().empty());
  EXPECT_TRUE(item.at("r").as_array().empty());
  // Naming the existing bucket makes the new version current and moves the first one to the undo
  // list "u".
  auto second = Ok(f_->BucketAdd(arena_, J(R"({"p":{"key":")" + bk + R"(","id":"0123456789abcdef01234568"}})")));
  EXPECT_EQ(second.as_object().at("u").as_array().size(), 1u);
  EXPECT_EQ(second.as_object().at("i").as_object().at("c").as_int64(), 0);  // no "no"

  const std::string p = R"({"p":{"key":")" + bk + R"("}})";
  auto undo = Ok(f_->BucketUndo(arena_, J(p)));
  EXPECT_EQ(undo.as_object().at("k").as_string(), "0123456789abcdef01234567");
  // Two versions allow one undo; the second finds nothing left and reports so. The redo after it
  // still works, so the failed undo did not disturb the redo list.
  EXPECT_EQ(Do([&] { return f_->BucketUndo(arena_, J(p)); }), "error: 暂无内容可撤销");
  auto redo = Ok(f_->BucketRedo(arena_, J(p)));
  EXPECT_EQ(redo.as_object().at("k").as_string(), "0123456789abcdef01234568");
  EXPECT_EQ(Do([&] { return f_->BucketReName(arena_, J(R"({"p":{"key":")" + bk + R"(","t":"B"}})")); }), "true");
  EXPECT_EQ(Do([&] { return f_->BucketDelete(arena_, J(p)); }), "true");
  EXPECT_EQ(Do([&] { return f_->BucketQuery(arena_); }), "[]");
}

TEST_F(FactoryTest, SettingsAndTest) {
  const std::string tree = R"({"m":"","p":[{"m":"","p":[{"m":"b0","p":{"n":1,"x":1}}]}]})";
  json::object p;
  p["k"] = "";
  p["v"] = tree;
  p["t"] = "mine";
  json::object body;
  body["p"] = p;
  auto saved = Ok(f_->SettingsAdd(arena_, body));
  const std::string key(saved.as_object().at("k").as_string());
  // The setting was saved as a string but comes back as JSON, hence the comparison with the bare
  // tree text. "k" takes precedence over "f": the file named here does not exist and is not
  // missed.
  EXPECT_EQ(S(Ok(f_->SettingsGet(arena_, J(R"({"p":{"k":")" + key + R"(","f":"/nowhere.json"}})")))), tree);

  fs::create_directories(root_ / "save" / "sub");
  std::ofstream(root_ / "save" / "a.json") << R"({"x":1})";
  std::ofstream(root_ / "save" / "b.JSON") << "{}";
  std::ofstream(root_ / "save" / "sub" / "c.json") << "{}";
  auto list = Ok(f_->SettingsQuery(arena_, J(R"({"p":{"path":")" + (root_ / "save").string() + R"("}})")));
  // One saved setting, listed first, plus two files. Subfolders are searched, and b.JSON is left
  // out because the extension is matched by case.
  ASSERT_EQ(list.as_array().size(), 3u);
  EXPECT_EQ(list.as_array()[0].as_object().at("k").as_string(), key);
  std::vector<std::string> files;
  for (std::size_t i = 1; i < 3; ++i) files.emplace_back(list.as_array()[i].as_object().at("f").as_string());
  // Directory iteration has no fixed order, so the paths are sorted before comparing.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{(root_ / "save" / "a.json").string(),
                                             (root_ / "save" / "sub" / "c.json").string()}));
  EXPECT_EQ(S(Ok(f_->SettingsGet(arena_, J(R"({"p":{"f":")" + (root_ / "save" / "a.json").string() + R"("}})")))),
            R"({"x":1})");
  EXPECT_EQ(Do([&] { return f_->SettingsGet(arena_, J(R"({"p":{"f":"/etc/passwd"}})")); })
                .rfind("error: 文件路径不在允许的目录内", 0),
            0u);

  // The single-code test with a saved setting and with an inline tree.
  auto pass = Ok(f_->Test(arena_, J(R"({"p":{"co":"01 02 03+01","pp":null,"id":")" + key + R"("}})")));
  EXPECT_TRUE(pass.as_object().at("k").as_bool()) << S(pass);
  auto fail = Ok(f_->Test(arena_, J(R"({"p":{"co":"02 03 04+01","pp":)" + tree + "}}")));
  // A line that does not pass has no "k" member at all, rather than one set to false.
  EXPECT_FALSE(fail.as_object().contains("k")) << S(fail);
  EXPECT_NE(Do([&] { return f_->Test(arena_, J(R"({"p":{"co":"01 02 03+01","pp":null,"id":"nope"}})")); })
                .rfind("error: ", 0),
            std::string::npos);
}

// Each body is wrong in one place, from a missing "p" down to an unknown module, and the whole
// message is compared. The last cases have valid outer parts, so they reach the tree and the
// source key before failing.
TEST_F(FactoryTest, BadInput) {
  struct Case {
    const char* name;
    std::function<tw::Result<json::value>(const json::value&)> op;
    const char* body;
    const char* want;
  } cases[] = {
      {"random", [&](const json::value& b) { return f_->Random(arena_, b); }, "{}", "无效文件参数"},
      {"split", [&](const json::value& b) { return f_->Split(arena_, b); }, R"({"p":1})", "无效文件参数"},
      {"merge", [&](const json::value& b) { return f_->Merge(arena_, b); }, "[]", "无效文件参数"},
      {"open", [&](const json::value& b) { return f_->Open(arena_, b); }, R"({"p":null})", "无效文件参数"},
      {"mergesave", [&](const json::value& b) { return f_->MergeSave(arena_, b); }, "{}", "无效文件参数"},
      {"test", [&](const json::value& b) { return f_->Test(arena_, b); }, "{}", "无效校验参数"},
      {"undo", [&](const json::value& b) { return f_->BucketUndo(arena_, b); }, "{}", "无效参数"},
      {"add", [&](const json::value& b) { return f_->BucketAdd(arena_, b); }, R"({"p":[]})", "无效参数"},
      {"sadd", [&](const json::value& b) { return f_->SettingsAdd(arena_, b); }, "{}", "无效参数"},
      {"bet", [&](const json::value& b) { return f_->Run(arena_, b); }, R"({"m":"b","p":{"co":"01 02 03+01"}})",
       "无效过滤参数"},
      {"filter", [&](const json::value& b) { return f_->Run(arena_, b); }, R"({"m":"f"})", "无效过滤参数"},
      {"module", [&](const json::value& b) { return f_->Run(arena_, b); },
       R"({"m":"f","p":{"co":"01 02 03+01","cn":{"m":"","p":[{"m":"","p":[{"m":"nope"}]}]}}})", "module not registered: nope"},
      {"tree", [&](const json::value& b) { return f_->Run(arena_, b); },
       R"({"m":"f","p":{"co":"01 02 03+01","cn":{"m":"","p":5}}})", "无效过滤参数"},
      {"source", [&](const json::value& b) { return f_->Open(arena_, b); },
       R"({"p":{"fi":{"f":"not-a-key"}}})", "无效文件编号"},
  };
  for (const auto& c : cases) {
    auto r = c.op(J(c.body));
    // Fatal on purpose: error() may be read only when the result holds a failure.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want) << c.name;
  }
  // Failed runs added no version.
  EXPECT_EQ(Do([&] { return f_->BucketQuery(arena_); }), "[]");
}

TEST_F(FactoryTest, MergeSaveMovesOldFilesAside) {
  const std::string body = R"({"p":{"co":"01 02 03+01\n01 02 04+01\n01 02 03 04+01","path":")" +
                           (root_ / "save").string() + R"(","file":"out"}})";
  auto once = Ok(f_->MergeSave(arena_, J(body)));
  // Lines are grouped into files by how many singles each covers. Two lines cover 1 each, and 01
  // 02 03 04+01 covers C(4,3) * 1 = 4, giving one file of 2 lines and one of 1 line.
  ASSERT_EQ(once.as_array().size(), 2u);
  EXPECT_TRUE(fs::exists(root_ / "save" / "out_1注_2行.txt"));
  EXPECT_TRUE(fs::exists(root_ / "save" / "out_4注_1行.txt"));
  auto twice = Ok(f_->MergeSave(arena_, J(body)));
  // Each of the two files now yields two entries: a notice naming the renamed old file, then the
  // path written.
  ASSERT_EQ(twice.as_array().size(), 4u);
  EXPECT_EQ(std::string(twice.as_array()[0].as_string()).rfind("💡 旧文件改名:", 0), 0u);
  EXPECT_NE(std::string(twice.as_array()[0].as_string()).find("out_1注_2行_bak_"), std::string::npos);
  EXPECT_EQ(twice.as_array()[1].as_string(), (root_ / "save" / "out_1注_2行.txt").string());
  auto outside = R"({"p":{"co":"01 02 03+01","path":"/etc","file":"x"}})";
  EXPECT_EQ(Do([&] { return f_->MergeSave(arena_, J(outside)); }).rfind("error: 文件路径不在允许的目录内", 0), 0u);
  // From "save", two steps up leads to the parent of root_, outside the allowed root, even though
  // "path" itself is allowed.
  auto climbing = R"({"p":{"co":"01 02 03+01","path":")" + (root_ / "save").string() + R"(","file":"../../x"}})";
  EXPECT_EQ(Do([&] { return f_->MergeSave(arena_, J(climbing)); }).rfind("error: 文件路径不在允许的目录内", 0), 0u);

  // A "file" with ".." parts of its own: the old result is moved aside
  // beside the new one, never along the unresolved name.
  fs::create_directories(root_ / "save" / "z" / "z");
  // From save/z/z the name resolves to save/pwn, which is allowed. Joining the raw name to the
  // resolved folder again would give save/../../pwn, beside root_, so the loops below check root_
  // and its parent for strays.
  const std::string nested = R"({"p":{"co":"01 02 03+01","path":")" + (root_ / "save" / "z" / "z").string() +
                             R"(","file":"../../pwn"}})";
  Ok(f_->MergeSave(arena_, J(nested)));
  auto again = Ok(f_->MergeSave(arena_, J(nested)));
  ASSERT_EQ(again.as_array().size(), 2u);
  const std::string moved(again.as_array()[0].as_string());
  EXPECT_NE(moved.find((root_ / "save" / "pwn_1注_1行_bak_").string()), std::string::npos) << moved;
  for (const auto& e : fs::directory_iterator(root_)) EXPECT_EQ(e.path().filename().string().find("pwn_1注"), std::string::npos) << e.path();
  for (const auto& e : fs::directory_iterator(root_.parent_path())) {
    EXPECT_EQ(e.path().filename().string().find("pwn_1注"), std::string::npos) << e.path();
  }
}

TEST_F(FactoryTest, UnregisteredGameLeavesNoFactory) {
  // The second round shows that the first failure left nothing in the registry: it must fail with
  // the same error, not return a half-made factory.
  for (int i = 0; i < 2; ++i) {
    auto f = GetFilterFactory(98);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message().rfind("filter not registered: ", 0), 0u);
  }
}

// Blanks around the numbers and a leading plus sign are accepted. "5~" still splits into two
// parts, the second empty, so it fails on the second value and not on the number of parts.
TEST(ParseTuple2Int, Cases) {
  struct Case {
    const char* text;
    std::int64_t a, b;
    const char* err;
  } cases[] = {
      {"3 ~ 5", 3, 5, nullptr},
      {"-2~+7", -2, 7, nullptr},
      {"3~5~7", 0, 0, "格式错误：期望用分隔符'~'分割为2部分，实际得到3部分"},
      {"3", 0, 0, "格式错误：期望用分隔符'~'分割为2部分，实际得到1部分"},
      {"a~5", 0, 0, "解析第一个值失败："},
      {"5~", 0, 0, "解析第二个值失败："},
  };
  for (const auto& c : cases) {
    auto r = ParseTuple2Int(c.text, "~");
    if (c.err == nullptr) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(r->first, c.a);
      EXPECT_EQ(r->second, c.b);
    } else {
      ASSERT_FALSE(r) << c.text;
      // Only the start is compared, so the message may go on with details of the failed number.
      EXPECT_EQ(r.error().message().rfind(c.err, 0), 0u) << r.error().message();
    }
  }
}

}  // namespace
}  // namespace tw::filter::utils
