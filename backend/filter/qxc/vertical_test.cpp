/*
 * Checks the four vertical conditions through their public factories, and the flat hit counter
 * against the codec it replaces. Small builders assemble condition texts in JSON, a prepared
 * filter parses them, and the same candidate is then judged by both Pass and Debug, which must
 * agree. Expected verdicts follow by hand from the short reference lists, because their order
 * fixes the runs. Refusals compare the exact message, so a changed text or a changed order of
 * checks shows up here. The last test skips parsing, fills a set with seeded random records and
 * compares the two counting paths line by line.
 */
#include "backend/filter/qxc/vertical.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/filter/utils/p5/p5.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/sources.h"

namespace tw::filter::qxc {
namespace {

using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

// Candidate 123 against these lines scores 3, 2, 2, 0, 1 on all positions
// and 2, 2, 1, 0, 1 on the first two.
const char* kLines = R"(["123","120","023","999","199"])";
const Bytes k123 = {1, 2, 3};

// Builds one item: "id" is the hit count, "c" switches it on, "e" and "s" are two ranges whose
// meaning depends on the condition. For zxlx they are the wanted and the wider run length; for
// zxzs and zxzsdb "e" is the run length and "s" bounds the number of runs, or the difference of
// the two numbers.
std::string Item(int id, const std::string& e, const std::string& s = "{\"n\":0,\"x\":0}", bool on = true) {
  return R"({"id":)" + std::to_string(id) + R"(,"t":"x","c":)" + (on ? "true" : "false") + R"(,"hit":{"e":)" + e +
         R"(,"s":)" + s + "}}";
}
// Both ends are inclusive: R(1, 1) accepts exactly 1. Negative ends are valid too, as differences
// can fall below zero.
std::string R(int n, int x) { return R"({"n":)" + std::to_string(n) + R"(,"x":)" + std::to_string(x) + "}"; }

// The default tolerance "{}" allows no miss, so a single failing item refuses the candidate. Items
// are joined by commas at the call, and the files argument is a whole JSON list, which lets a test
// pass an empty or broken one.
std::string ZxLx(const std::string& items, const std::string& tol = "{}", const std::string& flags = "[true,true,true]",
                 const std::string& files = std::string(R"([{"c":)") + kLines + "}]") {
  return R"({"m":"zxlx","p":{"e":)" + tol + R"(,"c":)" + flags + R"(,"h":[)" + items + R"(],"f":)" + files + "}}";
}

TEST(FilterZxLx, LongestRunsToleranceAndPositions) {
  struct Case {
    std::string name;
    std::string cond;
    bool pass;
  };
  // On all positions the longest runs of 123 are 1 for 3 hits, 2 for 2 hits, 1 for 0 hits and 1
  // for 1 hit. With tolerance 2~3, wanting 3~3 for 2 hits and 5~5 for 3 hits gives two misses and
  // passes; changing the second to 1~1 leaves one miss, which is under the lower bound and fails.
  // A tolerance is therefore a range for the final count, not just a maximum.
  const std::vector<Case> cases = {
      {"run of two 2s within 2~3", ZxLx(Item(2, R(2, 3))), true},
      {"run of two 2s outside 3~3", ZxLx(Item(2, R(3, 3))), false},
      {"no 4-hit slot, longest run of 1s is 1", ZxLx(Item(1, R(1, 1)) + "," + Item(0, R(1, 1))), true},
      {"one miss inside the wide range is tolerated",
       ZxLx(Item(2, R(3, 3), R(0, 2)), "{\"e\":" + R(0, 1) + ",\"s\":" + R(0, 0) + "}"), true},
      {"one miss outside the wide range is not",
       ZxLx(Item(2, R(3, 3), R(3, 3)), "{\"e\":" + R(0, 1) + ",\"s\":" + R(0, 0) + "}"), false},
      {"two misses against a tolerance of two to three pass on the final count",
       ZxLx(Item(2, R(3, 3), R(0, 9)) + "," + Item(3, R(5, 5), R(0, 9)), "{\"e\":" + R(2, 3) + "}"), true},
      {"one miss against a lower bound of two fails",
       ZxLx(Item(2, R(3, 3), R(0, 9)) + "," + Item(3, R(1, 1), R(0, 9)), "{\"e\":" + R(2, 3) + "}"), false},
      {"inactive items are ignored", ZxLx(Item(2, R(2, 2)) + "," + Item(3, R(9, 9), R(0, 0), false)), true},
      // 2, 2, 1, 0, 1 on hundreds and tens
      {"flagged positions", ZxLx(Item(2, R(2, 2)) + "," + Item(1, R(1, 1)), "{}", "[true,true,false]"), true},
      {"flagged positions, no 3-hit line", ZxLx(Item(3, R(1, 1)), "{}", "[true,true,false]"), false},
  };
  for (const auto& c : cases) {
    // The first call binds the codec's set constructor and returns a factory; the second makes the
    // filter. A new one per case keeps lines and items of one condition out of the next.
    Prepared m(FilterZxLxNew(utils::p3::NewFCode)());
    // An error converts to true when it is set, so ASSERT_FALSE means the condition was accepted.
    ASSERT_FALSE(m.Prepare(c.cond)) << c.name;
    EXPECT_EQ(m.Pass(k123), c.pass) << c.name;
    // The single-code test gives the run's verdict.
    EXPECT_EQ(m.Debug(k123).second, c.pass) << c.name;
  }
}

TEST(FilterZxLx, DebugTexts) {
  Prepared m(FilterZxLxNew(utils::p3::NewFCode)());
  ASSERT_FALSE(m.Prepare(ZxLx(Item(2, R(3, 3), R(0, 2)), "{\"e\":" + R(0, 1) + ",\"s\":" + R(0, 0) + "}")));
  // The longest run of 2s is 2: outside the wanted 3~3 but inside the wider 0~2. That is one
  // tolerated miss, so the item reports false while the whole condition passes.
  const auto [text, pass] = m.Debug(k123);
  EXPECT_TRUE(pass);
  EXPECT_NE(text.find(R"("t":"命中2")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("f":"匹配=3~3 0~2","v":2,"k":false)"), std::string::npos) << text;
  // Both tolerance ranges come first, then the two tallies: one miss, and none of them outside the
  // wider range.
  EXPECT_NE(text.find(R"("f":"0~1,0~0=1,0")"), std::string::npos) << text;
}

TEST(FilterZxLx, Refusals) {
  const std::string lines = std::string(R"([{"c":)") + kLines + "}]";
  struct Case {
    std::string cond;
    std::string message;
  };
  // Each condition breaks one rule and leaves the rest valid, so the message can only come from
  // that rule. Id 16 is the first past the 16 slots, and two flags are one short for a game of
  // three positions.
  const std::vector<Case> cases = {
      {ZxLx(Item(2, R(2, 2)), "{}", "[false,false,false]"), "未选择计算位置"},
      {R"({"m":"zxlx","p":{"h":[{"id":2,"c":true}],"f":[{"c":["123"]}]}})", "未选择计算位置"},
      {ZxLx(Item(2, R(2, 2), R(0, 0), false)), "未激活命中参数"},
      {ZxLx(Item(2, R(2, 2)), "{}", "[true,true,true]", "[]"), "号码为空"},
      {ZxLx(Item(16, R(2, 2))), "无效参数设置"},
      {ZxLx(Item(2, R(2, 2)), "{}", "[true,false]"), "无效参数设置"},
      {ZxLx(Item(2, R(2, 2)), "{}", "[true,true,true]", "[null]"), "无效过滤参数"},
      {ZxLx(Item(2, R(2, 2)), "{}", "[true,true,true]", R"([{"f":"/etc/passwd"}])"),
       "文件路径不在允许的目录内: /etc/passwd"},
  };
  for (const auto& c : cases) {
    Prepared m(FilterZxLxNew(utils::p3::NewFCode)());
    const tw::Error err = m.Prepare(c.cond);
    ASSERT_TRUE(err) << c.cond;
    EXPECT_EQ(err.message(), c.message) << c.cond;
  }
  Prepared bad(FilterZxLxNew(utils::p3::NewFCode)());
  // Only the failure is checked here, since the wording for a malformed line belongs to the codec.
  EXPECT_TRUE(bad.Prepare(ZxLx(Item(2, R(2, 2)), "{}", "[true,true,true]", R"([{"c":["12x"]}])")));
}

TEST(FilterZxLx, ReadsFilesInsideTheServiceFolders) {
  const auto dir = std::filesystem::temp_directory_path() / ("tw-zxlx-" + std::to_string(::getpid()));
  // The process id in the folder name keeps test processes running at the same time from sharing
  // or deleting each other's file.
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, so the lines are flushed to disk before Prepare reads
    // them.
    std::ofstream f(dir / "ref.txt");
    f << "123\n120\n023\n999\n199\n";
  }
  // The allowed folders are shared by the process. They are restored and the folder is deleted
  // before the first assertion, because a failed ASSERT leaves the test at once and would skip the
  // cleanup. Judging after the deletion also shows that the lines are read during Prepare and kept
  // in memory.
  const auto old = utils::FileRoots();
  utils::SetFileRoots({dir.string()});
  Prepared m(FilterZxLxNew(utils::p3::NewFCode)());
  const std::string files = R"([{"f":")" + (dir / "ref.txt").string() + R"("}])";
  const tw::Error err = m.Prepare(ZxLx(Item(2, R(2, 2)), "{}", "[true,true,true]", files));
  utils::SetFileRoots(old);
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(m.Pass(k123));
  EXPECT_FALSE(m.Pass({9, 9, 9}));  // 0, 0, 0, 3, 1: longest run of 2s is 0
}

// The tolerance is pasted in as raw object members ahead of "ck", so a non-empty one must end with
// a comma.
std::string ZxZs(const std::string& items, const std::string& tol = "", const std::string& lines = kLines) {
  return R"({"m":"zxzs","p":{)" + tol + R"("ck":[true,true,true],"hit":[)" + items + R"(],"f":[{"c":)" + lines +
         "}]}}";
}

TEST(FilterZxZs, GroupCountsAndTolerance) {
  struct Case {
    std::string name;
    std::string cond;
    bool pass;
  };
  // Runs of 123 on the lines: (3,1) (2,2) (0,1) (1,1).
  const std::string miss = Item(2, R(3, 5), R(1, 1));
  // Exactly one run of 2s has a length in 2~5, so this item holds; the one above asks for 3~5,
  // finds none and misses.
  const std::string hold = Item(2, R(2, 5), R(1, 1));
  // The lower end of "err" acts as a switch: 0~2 refuses even one miss, while 1~2 accepts two and
  // refuses three. "err1" can switch tolerance on as well, but the misses are still measured
  // against "err", so 0~0 refuses the first.
  const std::vector<Case> cases = {
      {"one run of length 2", ZxZs(hold), true},
      {"no run of length 3 to 5", ZxZs(miss), false},
      {"two runs of one line", ZxZs(Item(2, R(1, 1), R(2, 2)), "", R"(["120","123","120"])"), true},
      {"err 0~2 leaves the tolerance off", ZxZs(miss, R"("err":{"n":0,"x":2},)"), false},
      {"err 1~2 tolerates two misses", ZxZs(miss + "," + miss, R"("err":{"n":1,"x":2},)"), true},
      {"err 1~2 refuses a third", ZxZs(miss + "," + miss + "," + miss, R"("err":{"n":1,"x":2},)"), false},
      {"err1 switches it on, err 0~0 still refuses",
       ZxZs(miss, R"("err":{"n":0,"x":0},"err1":{"n":1,"x":1},)"), false},
      {"the older key e", ZxZs(miss + "," + hold, R"("e":{"n":1,"x":1},)"), true},
  };
  for (const auto& c : cases) {
    Prepared m(FilterZxZsNew(utils::p3::NewFCode)());
    ASSERT_FALSE(m.Prepare(c.cond)) << c.name;
    EXPECT_EQ(m.Pass(k123), c.pass) << c.name;
    EXPECT_EQ(m.Debug(k123).second, c.pass) << c.name;
  }
  Prepared m(FilterZxZsNew(utils::p3::NewFCode)());
  // Written out by hand because it uses the key "h" in place of the builder's "hit"; both must be
  // read alike.
  ASSERT_FALSE(m.Prepare(R"({"m":"zxzs","p":{"ck":[true,true,true],"h":[)" + miss + R"(],"f":[{"c":)" + kLines + "}]}}"));
  const auto [text, pass] = m.Debug(k123);
  EXPECT_FALSE(pass);
  EXPECT_NE(text.find(R"("f":"连续=3~5,组数=1~1","v":0,"k":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("f":"0~0=1")"), std::string::npos) << text;
}

TEST(FilterZxZs, Refusals) {
  Prepared named(FilterZxZsNew(utils::p3::NewFCode)());
  // This condition takes only "c" lines, so a record that names a file adds nothing. The refusal
  // is for an empty set, not for the file's path.
  const tw::Error err = named.Prepare(
      R"({"m":"zxzs","p":{"ck":[true,true,true],"hit":[)" + Item(2, R(1, 1), R(1, 1)) + R"(],"f":[{"f":"x.txt"}]}})");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "号码为空");
  Prepared none(FilterZxZsNew(utils::p3::NewFCode)());
  const tw::Error e2 = none.Prepare(R"({"m":"zxzs","p":{"ck":[true,true,true],"hit":[],"f":[{"c":["123"]}]}})");
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2.message(), "未激活命中参数");
}

// Candidate 123: A scores 2, 2, 0 and B 2, 0, 2.
std::string Db(const std::string& m, const std::string& items, const std::string& tol = R"({"n":0,"x":0})",
               const std::string& fb = R"([{"c":["120","666","129"]}])") {
  return R"({"m":")" + m + R"(","p":{"e":)" + tol + R"(,"c":[true,true,true],"h":[)" + items +
         R"(],"fa":[{"c":["120","129","666"]}],"fb":)" + fb + "}}";
}

TEST(FilterZxCz, DifferencesOfGroupCounts) {
  struct Case {
    std::string name;
    std::string cond;
    bool pass;
    bool v2;
  };
  // For 123 the runs on A are 2 hits twice, then 0 once; on B they are 2, 0 and 2, each of length
  // 1. This item counts one run of 2s with length 2 on A and one run of 0s with length 1 on B: 1 -
  // 1 = 0. The next counts 0 - 2 = -2, outside 0~0.
  const std::string v2 = R"({"a":{"h":2,"r":{"n":2,"x":2}},"b":{"h":0,"r":{"n":1,"x":1}},"r":{"n":0,"x":0}})";
  const std::string v2miss = R"({"a":{"h":2,"r":{"n":1,"x":1}},"b":{"h":2,"r":{"n":1,"x":1}},"r":{"n":0,"x":0}})";
  const std::vector<Case> cases = {
      {"runs of 2 of length 2: 1 - 0", Db("zxzsdb", Item(2, R(2, 2), R(1, 1))), true, false},
      {"runs of 2 of length 1: 0 - 2", Db("zxzsdb", Item(2, R(1, 1), R(1, 1))), false, false},
      {"difference -2", Db("zxzsdb", Item(2, R(1, 1), R(-2, -2))), true, false},
      {"tolerance 0~2 is off", Db("zxzsdb", Item(2, R(1, 1), R(1, 1)), R(0, 2)), false, false},
      {"tolerance 1~2 is on", Db("zxzsdb", Item(2, R(1, 1), R(1, 1)), R(1, 2)), true, false},
      {"v2: 1 - 1 = 0", Db("zxzsdb.v2", v2), true, true},
      {"v2: 0 - 2 = -2", Db("zxzsdb.v2", v2miss), false, true},
  };
  for (const auto& c : cases) {
    // The two versions read differently shaped items, so the flag must match the name given in the
    // condition.
    Prepared m(c.v2 ? FilterZxCzV2New(utils::p3::NewFCode)() : FilterZxCzNew(utils::p3::NewFCode)());
    ASSERT_FALSE(m.Prepare(c.cond)) << c.name;
    EXPECT_EQ(m.Pass(k123), c.pass) << c.name;
    EXPECT_EQ(m.Debug(k123).second, c.pass) << c.name;
  }
  Prepared v(FilterZxCzV2New(utils::p3::NewFCode)());
  ASSERT_FALSE(v.Prepare(Db("zxzsdb.v2", v2)));
  const std::string text = v.Debug(k123).first;
  // The custom delimiter x is needed because the text itself contains a closing bracket followed
  // by a quote, which would end a plain raw string. The \n stays a backslash and an n, as the
  // debug text holds it in escaped form.
  EXPECT_NE(text.find(R"x("t":"A(中2=2~2) - B(中0=1~1)\n差值(0~0)")x"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("f":"1-1=0","v":0,"k":true)"), std::string::npos) << text;
  Prepared d(FilterZxCzNew(utils::p3::NewFCode)());
  ASSERT_FALSE(d.Prepare(Db("zxzsdb", Item(2, R(1, 1), R(1, 1)))));
  const std::string dt = d.Debug(k123).first;
  EXPECT_NE(dt.find(R"("f":"个数=1~1,差值=1~1","v":0,"k":false)"), std::string::npos) << dt;
  EXPECT_NE(dt.find(R"("f":"0~0,0~0=1 ")"), std::string::npos) << dt;
}

TEST(FilterZxCz, Refusals) {
  Prepared m(FilterZxCzNew(utils::p3::NewFCode)());
  // Side A is filled and only B is empty, which has a message of its own.
  const tw::Error err = m.Prepare(Db("zxzsdb", Item(2, R(1, 1), R(1, 1)), R(0, 0), "[]"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "对比号码为空");
  Prepared off(FilterZxCzNew(utils::p3::NewFCode)());
  const tw::Error e2 = off.Prepare(Db("zxzsdb", Item(2, R(1, 1), R(1, 1), false)));
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2.message(), "未激活命中参数");
  Prepared v2(FilterZxCzV2New(utils::p3::NewFCode)());
  const tw::Error e3 = v2.Prepare(Db("zxzsdb.v2", ""));
  ASSERT_TRUE(e3);
  EXPECT_EQ(e3.message(), "未激活命中参数");
}

// A condition without parameters reads nothing: no lines and no items, so
// every candidate passes, and judging it never touches a set it never made.
TEST(Vertical, WithoutParametersEveryCandidatePasses) {
  for (const char* key : {"zxlx", "zxzs", "zxzsdb", "zxzsdb.v2"}) {
    const std::string k = key;
    auto make = k == "zxlx" ? FilterZxLxNew : k == "zxzs" ? FilterZxZsNew : k == "zxzsdb" ? FilterZxCzNew : FilterZxCzV2New;
    // A missing "p" and a null one must behave the same.
    for (const std::string& cond : {R"({"m":")" + k + R"("})", R"({"m":")" + k + R"(","p":null})"}) {
      Prepared m(make(utils::p3::NewFCode)());
      ASSERT_FALSE(m.Prepare(cond)) << cond;
      EXPECT_TRUE(m.Pass(k123)) << cond;
      EXPECT_TRUE(m.Debug(k123).second) << cond;
    }
  }
}

// The flat copy of the reference lines must give every line exactly the
// codec's own count: singles and compounds (with any bits set) on both sides,
// all positions and random position choices.
TEST(ZxRefs, FlatHitsEqualTheCodecsCounts) {
  struct Game {
    const char* name;
    utils::FCode (*make)();
    std::size_t positions;
    bool flatAll;   // counted flat on all positions
    bool flatSome;  // counted flat on chosen positions
  };
  const Game games[] = {
      {"p3", utils::p3::NewFCode, 3, true, true},
      {"p5", utils::p5::NewFCode, 5, true, true},
      // Its count on all positions weighs the seventh: that stays the codec's.
      {"qxc", utils::qxc::NewFCode, 7, false, true},
  };
  // The fixed seed makes a failing candidate reproducible. Adding or reordering draws changes all
  // the data after them.
  std::mt19937 rng(20261219);
  auto single = [&](std::size_t n) {
    utils::ByteBuffer r = utils::GetBuffer(n);
    // The seventh position, present only in the seven-position game, draws from 0 to 14; the
    // others draw from 0 to 9.
    for (std::size_t i = 0; i < n; ++i) r.B[i] = static_cast<std::uint8_t>(rng() % (i == 6 ? 15 : 10));
    return r;
  };
  // A compound takes two bytes per position, so random bytes allow several values, or none, at one
  // position.
  auto compound = [&](std::size_t n) {
    utils::ByteBuffer r = utils::GetFsBuffer(2 * n);
    for (std::size_t i = 0; i < 2 * n; ++i) r.B[i] = static_cast<std::uint8_t>(rng());
    return r;
  };
  for (const Game& g : games) {
    ZxRefs refs;
    refs.Start(g.make());
    for (int i = 0; i < 300; ++i) refs.Set.Add(rng() % 4 == 0 ? compound(g.positions) : single(g.positions));
    // Must follow the last Add, because the binary form and the flat copy are built from the
    // complete set.
    refs.Prepare();
    const utils::Code& code = *refs.Set.Code;
    for (int k = 0; k < 200; ++k) {
      ZxPositions p;
      // Even rounds count all positions and leave Size at 0, as the flags are not read then.
      // Compound candidates come every fifth round, so they meet both modes: round 0 counts all
      // positions, round 5 only chosen ones.
      p.All = k % 2 == 0;
      if (!p.All) {
        p.Size = g.positions;
        for (std::size_t q = 0; q < g.positions; ++q) p.Flags[q] = rng() % 2 == 0;
      }
      // Pins down which path is used. Without it, a flat copy that is never built would still
      // pass, with the codec compared to itself.
      EXPECT_EQ(refs.Flat(p), p.All ? g.flatAll : g.flatSome) << g.name;
      const utils::ByteBuffer c = k % 5 == 0 ? compound(g.positions) : single(g.positions);
      utils::ByteBuffer b = c;
      code.ToBin(b);
      std::vector<std::int64_t> want;
      // The expected values come straight from the codec in line order. Comparing whole lists also
      // catches a missing, extra or misplaced line, which would change the runs.
      refs.Set.Loop([&](const utils::ByteBuffer& r) {
        want.push_back(p.All ? code.BinHit(b, r) : code.BinHitBy(b, r, p.Span()));
      });
      std::vector<std::int64_t> got;
      refs.Hits(c, p, [&](std::int64_t h) { got.push_back(h); });
      ASSERT_EQ(got, want) << g.name << " candidate " << k;
    }
  }
}

}  // namespace
}  // namespace tw::filter::qxc
