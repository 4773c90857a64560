/*
 * Drives the formula filter through Prepared: parameters go in as JSON text, and the tests check
 * verdicts, refusal messages, debug objects and the remembered issue. The modules need the global
 * environment first, because it points the database at a private folder and registers the codec
 * that formulas of lot::kSsq run with.
 */
#include "backend/filter/qxc/js.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::qxc {
namespace {

using testing::Prepared;
using Bytes = std::vector<std::uint8_t>;

// Formulas run for the two-zone game, whose codec and (empty) history live
// in a folder of this process.
class FormulaEnvironment : public ::testing::Environment {
 public:
  // The process id keeps test processes running side by side out of each other's folder. Ids get
  // reused, so whatever an earlier process left under the same name is removed first.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qxc_js_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db::SetDir(dir_.string());
    utils::ssq::RegisterCodec();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};

// Initialised before main, so the environment is known when the tests start. GoogleTest takes
// ownership of the pointer and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FormulaEnvironment);

// p is pasted in as raw JSON, so "null" becomes a null "p" and not a text.
std::string Condition(const std::string& p) { return R"j({"m":"zygs","p":)j" + p + "}"; }

const Bytes kThree = {1, 2, 3};

TEST(FilterJs, Verdicts) {
  const struct {
    const char* p;
    bool want;
  } cases[] = {
      // 0.30000000000000004 lies within the tolerance of 0.3.
      {R"j({"c":"0.1 + 0.2","r":{"n":0.3,"x":0.3}})j", true},
      {R"j({"c":"0.1 + 0.2","r":{"n":0.3,"x":0.3},"d":true})j", false},
      {R"j({"c":"0.3 + 1e-14","r":{"n":0.3,"x":0.3}})j", false},
      {R"j({"c":"C(1) + C(2) + C(3)","r":{"n":6,"x":6}})j", true},
      {R"j({"c":"C(1) + C(2) + C(3)","r":{"n":0,"x":5}})j", false},
      {R"j({"c":"C(1) + C(2) + C(3)","r":{"n":0,"x":5},"d":true})j", true},
      // Positions outside the combination read 0.
      {R"j({"c":"C(0)","r":{"n":0,"x":0}})j", true},
      {R"j({"c":"C(9)","r":{"n":0,"x":0}})j", true},
      {R"j({"c":"C(3)","r":{"n":3,"x":3}})j", true},
      // Missing bounds read as 0.
      {R"j({"c":"0"})j", true},
      {R"j({"c":"'12'","r":{"x":12}})j", true},
      // A value that is no number fails the range, so "d" keeps it.
      {R"j({"c":"'abc'","r":{"n":-1e300,"x":1e300}})j", false},
      {R"j({"c":"'abc'","r":{"n":-1e300,"x":1e300},"d":true})j", true},
      // A formula that throws drops the combination whatever "d" says.
      {R"j({"c":"throw new Error('boom')"})j", false},
      {R"j({"c":"throw new Error('boom')","d":true})j", false},
      {R"j({"c":"undefinedName + 1","d":true})j", false},
  };
  // Each case gets a module of its own. Execute and Debug work out the verdict separately, so both
  // are held to the same expectation; compound records fail whatever the formula says.
  for (const auto& c : cases) {
    Prepared m(FilterJsNew(lot::kSsq)());
    ASSERT_FALSE(m.Prepare(Condition(c.p))) << c.p;
    EXPECT_EQ(m.Pass(kThree), c.want) << c.p;
    EXPECT_EQ(m.Debug(kThree).second, c.want) << c.p;
    EXPECT_FALSE(m.PassFs(kThree)) << c.p;
  }
}

TEST(FilterJs, Refusals) {
  // Missing, empty, not a text, and no object at all: all four end in the same message, as does a
  // condition without "p" below.
  for (const char* p : {R"j({})j", R"j({"c":""})j", R"j({"c":5,"r":{"n":0,"x":1}})j", R"j(null)j"}) {
    Prepared m(FilterJsNew(lot::kSsq)());
    EXPECT_EQ(m.Prepare(Condition(p)).message(), "公式为空") << p;
  }
  Prepared noParams(FilterJsNew(lot::kSsq)());
  EXPECT_EQ(noParams.Prepare(R"j({"m":"zygs"})j").message(), "公式为空");

  // The compiler's and the runtime's errors come back as they are.
  Prepared syntax(FilterJsNew(lot::kSsq)());
  EXPECT_EQ(syntax.Prepare(Condition(R"j({"c":"C(1"})j")).message(),
            "SyntaxError: missing ) after argument list (line 1)");
  // This formula is well formed. The refusal comes from the game, for which the environment
  // registers no codec.
  Prepared noCodec(FilterJsNew(lot::kP5)());
  EXPECT_EQ(noCodec.Prepare(Condition(R"j({"c":"C(1)"})j")).message(), "暂时不支持的号码格式");
}

TEST(FilterJs, DebugObjects) {
  Prepared m(FilterJsNew(lot::kSsq)());
  // The condition's "i" comes back in the debug object; the conditions without one below get no
  // such key.
  ASSERT_FALSE(m.Prepare(R"j({"m":"zygs","i":{"t":"x"},"p":{"c":"0.1 + 0.2","r":{"n":0.3,"x":0.3}}})j"));
  EXPECT_EQ(m.Debug(kThree),
            std::make_pair(std::string(R"j({"m":"zygs","i":{"t":"x"},"f":"保留|0.3~0.3","v":"0.30000000000000004"})j"), true));

  Prepared text(FilterJsNew(lot::kSsq)());
  // 'abc' gives no number, so it lies outside 0.5~5 and "d" turns that into a pass.
  ASSERT_FALSE(text.Prepare(Condition(R"j({"c":"'abc'","r":{"n":0.5,"x":5},"d":true})j")));
  EXPECT_EQ(text.Debug(kThree), std::make_pair(std::string(R"j({"m":"zygs","f":"滤除|0.5~5","v":"abc"})j"), true));

  Prepared list(FilterJsNew(lot::kSsq)());
  // A list shows as its joined text, and without "r" the range is 0~0, which it fails.
  ASSERT_FALSE(list.Prepare(Condition(R"j({"c":"C(1, 3)"})j")));
  EXPECT_EQ(list.Debug(kThree), std::make_pair(std::string(R"j({"m":"zygs","f":"保留|0~0","v":"1,3"})j"), false));

  Prepared thrower(FilterJsNew(lot::kSsq)());
  // Although "i" and "d" are given, an error leaves only "v" and the verdict stays false.
  ASSERT_FALSE(thrower.Prepare(R"j({"m":"zygs","i":{"t":"x"},"p":{"c":"throw new Error('boom')","d":true}})j"));
  EXPECT_EQ(thrower.Debug(kThree), std::make_pair(std::string(R"j({"v":"Error: boom (line 1)"})j"), false));
}

TEST(FilterJs, RemembersTheRequestIssue) {
  Prepared m(FilterJsNew(lot::kSsq)());
  ASSERT_FALSE(m.Prepare(Condition(R"j({"c":"1"})j"), R"j({"ss":2024005})j"));
  // The cast holds because FilterJsNew builds a FilterJs. A request without "ss" leaves the issue
  // at 0.
  EXPECT_EQ(static_cast<FilterJs&>(m.module()).Limit().Issue, 2024005);
  Prepared none(FilterJsNew(lot::kSsq)());
  ASSERT_FALSE(none.Prepare(Condition(R"j({"c":"1"})j")));
  EXPECT_EQ(static_cast<FilterJs&>(none.module()).Limit().Issue, 0);
}

}  // namespace
}  // namespace tw::filter::qxc
