// Every parameter record: what it writes, reads back and shows, and what it
// refuses to read. Expected texts are the documented examples.
#include <gtest/gtest.h>

#include <functional>

#include "frontend/core/models/filter/params/batch.h"
#include "frontend/core/models/filter/params/chosen_match.h"
#include "frontend/core/models/filter/params/formula.h"
#include "frontend/core/models/filter/params/history.h"
#include "frontend/core/models/filter/params/hit_row.h"
#include "frontend/core/models/filter/params/number_match.h"
#include "frontend/core/models/filter/params/option_match.h"
#include "frontend/core/models/filter/params/position_sum.h"
#include "frontend/core/models/filter/params/reference_file.h"
#include "frontend/core/models/filter/params/reference_hit.h"
#include "frontend/core/models/filter/params/sp_range.h"
#include "frontend/core/models/filter/params/value_set.h"
#include "frontend/core/models/filter/params/zone.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::filter {
namespace {

// Returns the object by value, because the parsed document is a temporary that ends with this
// statement.
json::object obj(std::string_view text) { return utils::parseJson(text).as_object(); }
// Comparisons are made on this text, so key order counts and 2 differs from 2.0.
std::string js(const json::object& o) { return utils::toJson(o); }

// Reads a stored object and answers the record's map.
using ReadWrite = std::function<json::object(const json::object&)>;
// R needs a static fromMap() that takes the map alone. HmPpGroupParams also needs a configuration,
// so its table row brings its own lambda.
template <class R>
ReadWrite rw() {
  // std::function hides R, which lets unrelated record types stand in one table. The record itself
  // is a temporary and only its map leaves the lambda. An exception from fromMap() passes straight
  // through, and the refusal test relies on that.
  return [](const json::object& m) { return R::fromMap(m).toMap(); };
}

const HmPpGroupConfig& goalsConfig() {
  // Built on the first call and then shared by the tests, hence the const reference: a test that
  // wants other titles has to change a copy. The eight option titles equal their values except the
  // last, where value 7 is titled "7+".
  static const auto c = HmPpGroupConfig::fromMap(obj(
      R"({"t":["第1场","第2场","第3场"],"c":{"t":["0","1","2","3","4","5","6","7+"],"v":[0,1,2,3,4,5,6,7]},"r":{"n":0,"x":15},"i":{"n":0,"x":3},"s":1})"));
  return c;
}

// This text is also pasted into an expected result, so it must stay spelled exactly as the record
// writes it, with "c" before "f".
const std::string kFile = R"({"c":["3310","1013"],"f":"a.txt"})";
// The counterpart to kFile: an empty code list and the additional key "b". Using it for "fb"
// beside kFile for "fa" keeps the two file lists of a difference record distinguishable.
const std::string kFile2 = R"({"c":[],"f":"0123456789abcdef01234567","b":"bucket"})";
// The ranges "s" and "e" differ on purpose. A read that crossed them would exchange them in the
// first write and back in the second, and the round trip would notice; equal ranges would hide it.
// The row also appears in an expected text, and as a wrong kind of row for ZxZsDiffParams, since
// it has no "a".
const std::string kRow = R"({"hit":{"s":{"n":0,"x":2},"e":{"n":1,"x":1}},"id":2,"c":true})";
// Sides "a" and "b" differ for the same reason as the ranges of kRow. The lower bound -1 shows
// that a difference may be negative.
const std::string kDiffRow = R"({"a":{"h":3,"r":{"n":0,"x":1}},"b":{"h":2,"r":{"n":1,"x":2}},"r":{"n":-1,"x":1}})";
// Whole numbers are spelled 3.0 and 1.0 and "s" stands before "e", as RangeDoubleTwo writes them,
// because one expected result contains this text unchanged.
const std::string kTwo = R"({"s":{"n":0.5,"x":3.0},"e":{"n":1.0,"x":2.5}})";
// Composed from kRow and kFile, which must therefore be defined above it: strings at namespace
// scope in one source file are initialised in order of definition. It serves both as a ZxLxParams
// sample and as a row of MzFbPlParams.
const std::string kZxLx = R"({"c":[true,false,true],"h":[)" + kRow + R"(],"f":[)" + kFile +
                          R"(],"e":{"s":{"n":0,"x":1},"e":{"n":0,"x":2}}})";

// Writing a record and reading the result back writes an equal object, for
// a populated sample of every record and for its default.
TEST(ParameterRecords, EveryRecordRoundTrips) {
  struct Case {
    // Used only in the failure message.
    const char* record;
    ReadWrite read;
    // One sample written by hand, followed by the JSON of the record's zero().
    std::vector<std::string> samples;
  };
  // The samples are inputs and need not be spelled as the record writes them. PlFzParams is given
  // the bound 2 and writes 2.0, and LsGlParams is given "t" but writes a query "q". IntRangeParams
  // gets 9~1, which RangeInt takes as it stands, since it does not compare its bounds. The zero()
  // calls with an argument choose a size: DwParams::zero(7) contributes seven empty entries and
  // the range 7~7. HmPpGroupParams uses the same goalsConfig() for its sample, its default and its
  // reader.
  const std::vector<Case> cases = {
      {"HzParams", rw<HzParams>(), {R"({"v":[3,4,5,9],"d":true})", HzParams::zero().toJson()}},
      {"IntRangeParams", rw<IntRangeParams>(), {R"({"v":{"n":9,"x":1},"d":true})", IntRangeParams::zero().toJson()}},
      {"DwParams", rw<DwParams>(), {R"({"v":[[1,2],[],[5]],"d":false,"r":{"n":0,"x":3}})", DwParams::zero(7).toJson()}},
      {"ZoneParams", rw<ZoneParams>(),
       {R"({"v":[0,2],"t":["000 ~ 332","333 ~ 665","666 ~ 999"],"d":true,"z":{"t":"3分区","i":3}})",
        ZoneParams::zero().toJson()}},
      {"JoXtParams", rw<JoXtParams>(), {R"({"v":[1,0,2],"d":true})", JoXtParams::zero(3).toJson()}},
      {"JoBlParams", rw<JoBlParams>(), {R"({"v":[false,true],"d":true,"t":["0:1","1:0"]})", JoBlParams::zero(8).toJson()}},
      {"JsParams", rw<JsParams>(), {R"x({"c":"C(1) + C(7)","d":true,"r":{"n":10.5,"x":20.0}})x", JsParams::zero().toJson()}},
      {"LsGlParams", rw<LsGlParams>(), {R"({"v":[0,1],"d":true,"t":10,"c":{"n":1,"x":2}})", LsGlParams::zero().toJson()}},
      {"DltLsGlParams", rw<DltLsGlParams>(),
       {R"({"vr":[2,3],"vb":[1],"d":false,"q":{"by":1,"limit":20,"issue":{"n":2024001,"x":2024050}},"c":{"n":1,"x":2}})",
        DltLsGlParams::zero().toJson()}},
      {"HmPpParams", rw<HmPpParams>(), {R"({"v":[2,3],"t":["01","05"],"d":true,"c":[1,5]})", HmPpParams::zero().toJson()}},
      {"HmPpDltParams", rw<HmPpDltParams>(),
       {R"({"v":{"r":[1,2],"b":[0]},"d":true,"c":{"r":[1,2,3],"b":[5]}})", HmPpDltParams::zero().toJson()}},
      {"HzFzParams", rw<HzFzParams>(), {R"({"v":[2,4],"d":true,"r":{"n":5,"x":9}})", HzFzParams::zero().toJson()}},
      {"ZxLxParams", rw<ZxLxParams>(), {kZxLx, ZxLxParams::zero(3).toJson()}},
      {"ZxZsParams", rw<ZxZsParams>(),
       {R"({"ck":[true,true],"h":[)" + kRow + R"(],"f":[)" + kFile + R"(],"e":{"n":0,"x":1}})",
        ZxZsParams::zero(3).toJson()}},
      {"ZxDiffParams", rw<ZxDiffParams>(),
       {R"({"c":[true],"h":[)" + kRow + R"(],"fa":[)" + kFile + R"(],"fb":[)" + kFile2 + R"(],"e":{"n":0,"x":1}})",
        ZxDiffParams::zero(3).toJson()}},
      {"ZxZsDiffParams", rw<ZxZsDiffParams>(),
       {R"({"c":[true],"h":[)" + kDiffRow + R"(],"fa":[)" + kFile + R"(],"fb":[],"e":{"n":1,"x":1}})",
        ZxZsDiffParams::zero().toJson()}},
      {"PxFzParams", rw<PxFzParams>(), {R"({"v":[3,1],"d":true,"r":{"n":2,"x":5},"t":2})", PxFzParams::zero().toJson()}},
      {"JbPxParams", rw<JbPxParams>(), {R"({"v":[3,1],"d":true,"r":{"n":2,"x":5},"t":0})", JbPxParams::zero().toJson()}},
      {"PlFzParams", rw<PlFzParams>(), {R"({"v":[1],"d":true,"r":{"n":1.5,"x":2},"t":1})", PlFzParams::zero().toJson()}},
      {"PxFzInParams", rw<PxFzInParams>(), {R"({"v":[1],"d":true,"h":[4,5],"t":1})", PxFzInParams::zero().toJson()}},
      {"PlValueParams", rw<PlValueParams>(),
       {R"({"c":[1,5],"d":true,"n":{"n":0,"x":2},"r":{"n":1.2,"x":2.25},"t":1})", PlValueParams::zero().toJson()}},
      {"SpHzParams", rw<SpHzParams>(), {R"({"v":{"n":100,"x":1000.5},"d":true})", SpHzParams::zero().toJson()}},
      {"CountRangeParams", rw<CountRangeParams>(),
       {R"({"v":[0,1,2,5],"d":true,"r":{"n":1.01,"x":1.2}})", CountRangeParams::zero().toJson()}},
      {"HmPpGroupParams",
       [](const json::object& m) { return HmPpGroupParams::fromMap(m, goalsConfig()).toMap(); },
       {R"({"v":[[1,2],[],[0]],"d":false,"r":{"n":1,"x":2}})", HmPpGroupParams::zero(3, goalsConfig()).toJson()}},
      {"FzMzParams", rw<FzMzParams>(), {R"({"c":[true,false],"h":{"n":1,"x":4},"f":[)" + kFile + "]}", FzMzParams::zero(14).toJson()}},
      {"FzMzDiffParams", rw<FzMzDiffParams>(),
       {R"({"c":[true],"h":{"n":-1,"x":1},"fa":[)" + kFile + R"(],"fb":[)" + kFile2 + "]}", FzMzDiffParams::zero(14).toJson()}},
      {"MzMaxParams", rw<MzMaxParams>(), {R"({"c":[true],"h":{"n":2,"x":3},"f":[)" + kFile + R"(],"t":true})", MzMaxParams::zero(14).toJson()}},
      {"MzMaxDiffParams", rw<MzMaxDiffParams>(),
       {R"({"c":[true],"h":{"n":0,"x":1},"fa":[],"fb":[)" + kFile + R"(],"t":true})", MzMaxDiffParams::zero(14).toJson()}},
      {"TdTcParams", rw<TdTcParams>(),
       {R"({"t":2,"c":[true,true],"h":{"n":3,"x":9},"fa":[)" + kFile + R"(],"fb":[)" + kFile + "]}", TdTcParams::zero(14).toJson()}},
      {"MtFbParams", rw<MtFbParams>(), {R"({"c":[],"f":[)" + kFile + R"(],"e":{"s":{"n":0,"x":2},"e":{"n":1,"x":1}}})", MtFbParams::zero(0).toJson()}},
      {"EdGsParams", rw<EdGsParams>(), {R"({"r":{"n":0,"x":2},"f":[)" + kFile + "," + kFile2 + "]}", EdGsParams::zero().toJson()}},
      {"FzFbParams", rw<FzFbParams>(),
       {R"({"c":[true,true,true],"h":[{"r":)" + kTwo + R"(,"h":[false,false,true,true]}],"f":[)" + kFile +
            R"(],"e":{"s":{"n":0,"x":1},"e":{"n":0,"x":0}}})",
        FzFbParams::zero(14).toJson()}},
      {"MzDiffParams", rw<MzDiffParams>(),
       {R"({"c":[true],"h":[{"hit":{"s":{"n":0,"x":0},"e":{"n":-2,"x":2}},"ha":3,"hb":2,"c":true}],"fa":[)" + kFile +
            R"(],"fb":[)" + kFile + R"(],"e":{"s":{"n":0,"x":0},"e":{"n":0,"x":1}}})",
        MzDiffParams::zero(14).toJson()}},
      {"PjMzParams", rw<PjMzParams>(), {R"({"h":[{"r":)" + kTwo + R"(,"f":[)" + kFile + R"(],"e":true}],"e":{"n":0,"x":0}})", PjMzParams::zero().toJson()}},
      {"PjMzDiffParams", rw<PjMzDiffParams>(),
       {R"({"h":[{"r":)" + kTwo + R"(,"fa":[)" + kFile + R"(],"fb":[)" + kFile2 + R"(],"e":false}],"e":{"n":0,"x":1}})",
        PjMzDiffParams::zero().toJson()}},
      {"MzFbPlParams", rw<MzFbPlParams>(), {R"({"h":[)" + kZxLx + R"(],"e":{"n":1,"x":2}})", MzFbPlParams::zero().toJson()}},
  };
  for (const auto& c : cases) {
    for (const auto& sample : c.samples) {
      // The first pass brings the sample into the record's own form: defaults are filled in,
      // integers in real fields become reals and old keys are replaced.
      const auto once = c.read(obj(sample));
      // The second pass reads the record's own output, so toMap() has to write every key that
      // fromMap() requires. Comparing with the first output instead of the sample allows for the
      // changes made by the first pass. The exact form of the output is the subject of the next
      // test.
      EXPECT_EQ(js(c.read(once)), js(once)) << c.record << " " << sample;
    }
  }
}

// What a record writes and shows, from the documented examples.
TEST(ParameterRecords, DefaultsAndSummaries) {
  // "r" is left out so that it is derived: two of the three entries hold values, which gives 2~2.
  auto dw = DwParams::fromMap(obj(R"({"v":[[1,2],[],[5]],"d":false})"));
  // Indexes 0 and 2 pick the first and the third caption, so the middle one must be missing from
  // the summary.
  auto zone = ZoneParams::fromMap(
      obj(R"({"v":[0,2],"t":["000 ~ 332","333 ~ 665","666 ~ 999"],"d":false,"z":{"t":"3分区","i":3}})"));
  // The 0 in the middle stands for any class and must show as "*", between two positions that show
  // names.
  auto joxt = JoXtParams::fromMap(obj(R"({"v":[1,0,2],"d":false})"));
  // The names come from the configuration's "v"; its "t" holds position captions. Class 1 becomes
  // "奇数" and class 2 "偶数". Name 0, "全部", must not appear, because 0 is shown as "*".
  joxt.shapeNames = XtConfig::fromMap(obj(R"({"v":["全部","奇数","偶数"],"t":["第1位","第2位","第3位"]})")).v;
  auto joxt7 = JoXtParams::zero(7);
  // With names set and all seven classes 0, the summary has to consist of stars alone.
  joxt7.shapeNames = joxt.shapeNames;
  auto jobl = JoBlParams::zero(8);
  // zero(8) accepts every entry, so the loop also has to clear the others. Entries 3 and 7 remain,
  // and with no captions they show as "3:4" and "7:0".
  for (std::size_t i = 0; i < 8; ++i) jobl.v[i] = i == 3 || i == 7;
  // Neither "d" nor the query "q" is given, so the expected text shows the keep word and the
  // default of the latest 3 issues.
  auto dltKjgl = DltLsGlParams::fromMap(obj(R"({"vr":[2,3],"vb":[1],"c":{"n":1,"x":2}})"));
  auto zxlx = ZxLxParams::zero(3);
  // The default rows run from id 3 down to id 0, so index 1 is the row with id 2. The other rows
  // stay inactive and must be absent from the summary.
  zxlx.h[1].c = true;  // id 2
  // Sets the error range to 0~1 and leaves the super range at 0~0. toString() puts the error range
  // first, hence "[0~1,0~0]".
  zxlx.h[1].hit.e = {0, 1};
  FileCode file;
  // A hundred codes in one file make sure that the summaries count files: two copies of it must
  // show as 2, not 200.
  file.c.assign(100, "3310");
  // The three flags in "c" give the indexes 0, 1, 2, and the true flags at 2 and 3 of the row give
  // "2, 3". The empty object in "f" still counts as one file. Integer bounds such as 10 show as
  // 10.0, and the missing "e" shows as zero ranges.
  auto fzfb = FzFbParams::fromMap(obj(R"({"c":[true,true,true],"h":[{"r":{"e":{"n":10,"x":20},"s":{"n":5,"x":30}},"h":[false,false,true,true]}],"f":[{}]})"));
  auto fzfbNoRows = fzfb;
  // Only the rows are removed, so the summary must change in that part alone, to "未设置".
  fzfbNoRows.h.clear();
  auto maxCount = MzMaxParams::zero(14);
  // With t set, the label must change from "命中范围" to "命中个数范围", while the range 1~3 stays as zero()
  // made it.
  maxCount.t = true;
  maxCount.f = {file};

  // The run texts are worth tracing. Only neighbours that rise by one are joined, in stored order:
  // [3,4,5,9] gives "3~5,9", [5,4,3] stays "5,4,3", [2,2,3] gives "2,2~3" and [3,1,2] gives
  // "3,1~2". Nothing is sorted and no duplicate is dropped. Several records also have one row for
  // zero() and another for an empty map, because the two can differ: CountRangeParams shows
  // 1.2~3.0 for the first and 0.0~0.0 for the second.
  struct Case {
    // Names the row when it fails. A few rows join two checks in one string: "05" for LsGlParams
    // is the answer 0 to whether "t" was written, followed by the query's limit 5, and "A(0) -
    // B(0)0" ends with the number of rows.
    const char* what;
    // Both strings are computed while the array is built, so a record that throws there fails the
    // test before the first row is compared.
    std::string got, want;
  } cases[] = {
      {"HzParams zero", HzParams::zero().toJson(), R"({"v":[],"d":false})"},
      {"HzParams empty", HzParams::zero().text(), "保留|"},
      {"HzParams runs", HzParams::fromMap(obj(R"({"v":[3,4,5,9],"d":true})")).text(), "删除|3~5,9"},
      {"HzParams descending", HzParams::fromMap(obj(R"({"v":[5,4,3]})")).text(), "保留|5,4,3"},
      {"HzParams repeats", HzParams::fromMap(obj(R"({"v":[2,2,3]})")).text(), "保留|2,2~3"},
      {"IntRangeParams zero", IntRangeParams::zero().toJson(), R"({"v":{"n":0,"x":0},"d":false})"},
      {"IntRangeParams text", IntRangeParams::zero().text(), "保留|0~0"},
      {"DwParams zero 3", DwParams::zero(3).toJson(), R"({"v":[[],[],[]],"d":false,"r":{"n":3,"x":3}})"},
      {"DwParams zero text", DwParams::zero(3).text(), "保留|*,*,*|3~3"},
      {"DwParams derived r", dw.text(), "保留|1 2,*,5|2~2"},
      {"DwParams derived r 2", DwParams::fromMap(obj(R"({"v":[[1],[],[3,4]],"d":false})")).r.toString(), "2~2"},
      {"DwParams kept r", DwParams::fromMap(obj(R"({"v":[[1],[],[3,4]],"d":false,"r":{"n":0,"x":3}})")).r.toString(), "0~3"},
      {"ZoneParams zero", ZoneParams::zero().toJson(), R"({"v":[],"t":[],"d":false,"z":{"t":"?","i":0}})"},
      {"ZoneParams zero text", ZoneParams::zero().text(), "保留| ? []"},
      {"ZoneParams text", zone.text(), "保留| 3分区 [000 ~ 332,666 ~ 999]"},
      {"ZoneParams index without caption",
       ZoneParams::fromMap(obj(R"({"v":[0,5],"t":["a"],"d":true,"z":{"t":"基本类型","i":0}})")).text(), "删除| 基本类型 [a,5]"},
      {"JoXtParams zero", JoXtParams::zero(3).toJson(), R"({"v":[0,0,0],"d":false})"},
      {"JoXtParams names", joxt.text(), "保留|奇数,*,偶数"},
      {"JoXtParams zero 7", joxt7.text(), "保留|*,*,*,*,*,*,*"},
      {"JoXtParams class without name", JoXtParams::fromMap(obj(R"({"v":[4,0],"d":true})")).text(), "删除|4,*"},
      {"JoXtParams reads no names", std::to_string(JoXtParams::fromMap(joxt.toMap()).shapeNames.size()), "0"},
      {"JoBlParams zero", JoBlParams::zero(4).toJson(), R"({"v":[true,true,true,true],"d":false,"t":[]})"},
      {"JoBlParams zero text", JoBlParams::zero(4).text(), "保留|0:3,1:2,2:1,3:0"},
      {"JoBlParams ratios", jobl.text(), "保留|3:4,7:0"},
      {"JoBlParams captions", JoBlParams::fromMap(obj(R"({"v":[true,false,true],"d":false,"t":["00","01"]})")).text(),
       "保留|00,2"},
      {"JsParams zero", JsParams::zero().toJson(), R"x({"c":"Sum(...C())","d":false,"r":{"n":0.0,"x":0.0}})x"},
      {"JsParams text", JsParams::zero().text(), "保留|0.0~0.0|Sum(...C())"},
      {"JsParams only d", JsParams::fromMap(obj(R"({"d":false})")).toJson(), R"({"c":"","d":false,"r":{"n":0.0,"x":0.0}})"},
      {"JsParams integer bounds", JsParams::fromMap(obj(R"({"d":true,"r":{"n":1,"x":2}})")).toJson(),
       R"({"c":"","d":true,"r":{"n":1.0,"x":2.0}})"},
      {"LsGlParams zero", LsGlParams::zero().text(), "保留|最近 3 期、命中、出现 0~0 期"},
      {"LsGlParams t", LsGlParams::fromMap(obj(R"({"t":5,"c":{}})")).text(), "保留|最近 5 期、命中、出现 0~0 期"},
      {"LsGlParams neither", LsGlParams::fromMap(obj(R"({"c":{}})")).text(), "保留|最近 3 期、命中、出现 0~0 期"},
      {"LsGlParams writes q not t",
       std::to_string(LsGlParams::fromMap(obj(R"({"t":5,"c":{}})")).toMap().contains("t")) +
           std::to_string(LsGlParams::fromMap(obj(R"({"t":5,"c":{}})")).toMap().at("q").at("limit").as_int64()),
       "05"},
      {"LsGlParams query kept",
       LsGlParams::fromMap(obj(R"({"v":[1],"q":{"by":4,"year":2023},"c":{"n":1,"x":2},"t":9})")).text(),
       "保留|2023 年、命中1、出现 1~2 期"},
      {"DltLsGlParams text", dltKjgl.text(), "保留|最近 3 期、命中(2,3) + (1)、出现 1~2 期"},
      {"DltLsGlParams zero", DltLsGlParams::zero().text(), "保留|最近 3 期、命中() + ()、出现 0~0 期"},
      {"HmPpParams zero", HmPpParams::zero().toJson(), R"({"v":[],"t":[],"d":false,"c":[]})"},
      {"HmPpParams zero text", HmPpParams::zero().text(), "保留||"},
      {"HmPpParams numbers", HmPpParams::fromMap(obj(R"({"v":[2,3],"c":[1,5,9]})")).text(), "保留|1,5,9|2,3"},
      {"HmPpParams captions", HmPpParams::fromMap(obj(R"({"v":[1],"c":[1,5],"t":["甲","乙"],"d":true})")).text(), "删除|甲,乙|1"},
      {"HmPpDltParams zero", HmPpDltParams::zero().toJson(), R"({"v":{"r":[],"b":[]},"d":false,"c":{"r":[],"b":[]}})"},
      {"HmPpDltParams zero text", HmPpDltParams::zero().text(), "保留|+|+"},
      {"HmPpDltParams text", HmPpDltParams::fromMap(obj(R"({"v":{"r":[1,2],"b":[0]},"c":{"r":[1,2,3],"b":[5]}})")).text(),
       "保留|1,2,3+5|1,2+0"},
      {"HzFzParams zero", HzFzParams::zero().toJson(), R"({"v":[1,2,3],"d":false,"r":{"n":3,"x":18}})"},
      {"HzFzParams zero text", HzFzParams::zero().text(), "保留|3~18[1,2,3]"},
      {"HzFzParams only v", HzFzParams::fromMap(obj(R"({"v":[2,4]})")).text(), "保留|1~9[2,4]"},
      {"HzFzParams no positions", HzFzParams::fromMap(obj(R"({"r":{"n":3,"x":18}})")).text(), "保留|3~18[]"},
      {"ZxLxParams zero", ZxLxParams::zero(3).toJson(),
       R"({"c":[true,true,true],"h":[{"hit":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}},"id":3,"c":false},{"hit":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}},"id":2,"c":false},{"hit":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}},"id":1,"c":false},{"hit":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}},"id":0,"c":false}],"f":[],"e":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}}})"},
      {"ZxLxParams zero text", ZxLxParams::zero(3).text(), "文件=0|未设置|容错=0~0,0~0"},
      {"ZxLxParams active row", zxlx.text(), "文件=0|命中=2[0~1,0~0]|容错=0~0,0~0"},
      {"ZxZsParams zero text", ZxZsParams::zero(3).text(), "文件=0|未设置|容错=0~0"},
      {"ZxZsParams c before ck", utils::toJson(ZxZsParams::fromMap(obj(R"({"c":[true],"ck":[false,false]})")).toMap().at("ck")),
       "[true]"},
      {"ZxZsParams from hit",
       ZxZsParams::fromMap(obj(R"({"hit":[)" + kRow + R"(],"ck":[true],"e":{"n":0,"x":1}})")).toJson(),
       R"({"ck":[true],"h":[)" + kRow + R"(],"f":[],"e":{"n":0,"x":1},"hit":[)" + kRow + R"(],"err":{"n":0,"x":1}})"},
      {"ZxZsParams text", ZxZsParams::fromMap(obj(R"({"hit":[)" + kRow + R"(],"f":[{}],"e":{"n":0,"x":1}})")).text(),
       "文件=1|命中=2[1~1,0~2]|容错=0~1"},
      {"ZxDiffParams zero text", ZxDiffParams::zero(3).text(), "A(0) - B(0)"},
      {"ZxZsDiffParams zero text", ZxZsDiffParams::zero().text(), "A(0) - B(0)|命中=(3:0~0)-(3:0~0)=0~0|容错=0~0"},
      {"ZxZsDiffParams no rows", ZxZsDiffParams::fromMap(obj(R"({"fa":[{}]})")).text(), "A(1) - B(0)|未设置|容错=0~0"},
      {"PxFzParams zero", PxFzParams::zero().toJson(), R"({"v":[1,2,3],"d":false,"r":{"n":1,"x":3},"t":0})"},
      {"PxFzParams zero text", PxFzParams::zero().text(), "保留|1~3|场序[1~3]"},
      {"PxFzParams empty", PxFzParams::fromMap({}).text(), "保留|1~1|场序[]"},
      {"PxFzParams t 2", PxFzParams::fromMap(obj(R"({"v":[14,13,12],"t":2})")).text(), "保留|1~1|赔序[14,13,12]"},
      {"PxFzParams t 2 kept", utils::toJson(PxFzParams::fromMap(obj(R"({"t":2})")).toMap().at("t")), "2"},
      {"PxFzParams runs", PxFzParams::fromMap(obj(R"({"v":[1,2,3,5]})")).text(), "保留|1~1|场序[1~3,5]"},
      {"JbPxParams zero text", JbPxParams::zero().text(), "保留|1~3|赔序[1~3]"},
      {"JbPxParams read t", std::to_string(JbPxParams::fromMap(obj(R"({"v":[1]})")).t), "0"},
      {"PlFzParams zero", PlFzParams::zero().toJson(), R"({"v":[1,2,3],"d":false,"r":{"n":1.0,"x":6.0},"t":0})"},
      {"PlFzParams zero text", PlFzParams::zero().text(), "保留|1.0~6.0|场序[1~3]"},
      {"PlFzParams integer range", js(PlFzParams::fromMap(obj(R"({"r":{"n":2,"x":4}})")).toMap().at("r").as_object()),
       R"({"n":2.0,"x":4.0})"},
      {"PxFzInParams zero text", PxFzInParams::zero().text(), "保留|0~2|场序[1~3]"},
      {"PxFzInParams empty h", PxFzInParams::fromMap(obj(R"({"h":[]})")).text(), "保留||场序[]"},
      {"PxFzInParams missing h", PxFzInParams::fromMap({}).text(), "保留|0~2|场序[]"},
      {"PlValueParams zero text", PlValueParams::zero().text(), "保留[1,2,3|场序|0.0~3.0|1~3]"},
      {"PlValueParams plain list", PlValueParams::fromMap(obj(R"({"c":[1,2,3,5]})")).text(), "保留[1,2,3,5|场序|0.0~3.0|1~1]"},
      {"SpHzParams zero", SpHzParams::zero().toJson(), R"({"v":{"n":0.0,"x":0.0},"d":false})"},
      {"SpHzParams empty v", SpHzParams::fromMap(obj(R"({"v":{}})")).text(), "保留|0.0~0.0"},
      {"SpHzParams drop", SpHzParams::fromMap(obj(R"({"v":{"n":1,"x":2},"d":true})")).text(), "删除|1.0~2.0"},
      {"SpHzParams drop json", SpHzParams::fromMap(obj(R"({"v":{"n":1,"x":2},"d":true})")).toJson(),
       R"({"v":{"n":1.0,"x":2.0},"d":true})"},
      {"CountRangeParams zero", CountRangeParams::zero().toJson(), R"({"v":[],"d":false,"r":{"n":1.2,"x":3.0}})"},
      {"CountRangeParams zero text", CountRangeParams::zero().text(), "保留|1.2~3.0|"},
      {"CountRangeParams empty", CountRangeParams::fromMap({}).text(), "保留|0.0~0.0|"},
      {"CountRangeParams runs", CountRangeParams::fromMap(obj(R"({"v":[0,1,2,5],"r":{"n":1.01,"x":1.2}})")).text(),
       "保留|1.01~1.2|0~2,5"},
      {"CountRangeParams counts", CountRangeParams::fromMap(obj(R"({"v":[3,1,2]})")).text(), "保留|0.0~0.0|3,1~2"},
      {"FzMzParams zero 14", FzMzParams::zero(14).toJson(),
       R"({"c":[true,true,true,true,true,true,true,true,true,true,true,true,true,true],"h":{"n":0,"x":14},"f":[]})"},
      {"FzMzParams zero text", FzMzParams::zero(14).text(), "文件=0|峰值=0~14"},
      {"FzMzParams empty", FzMzParams::fromMap({}).toJson(), R"({"c":[],"h":{"n":0,"x":0},"f":[]})"},
      {"FzMzDiffParams text", FzMzDiffParams::fromMap(obj(R"({"fa":[{},{}],"fb":[{}],"h":{"n":0,"x":1}})")).text(),
       "A(2) - B(1) =0~1"},
      {"MzMaxParams zero h", MzMaxParams::zero(14).h.toString(), "1~3"},
      {"MzMaxParams text", MzMaxParams::fromMap(obj(R"({"f":[{}],"h":{"n":1,"x":3}})")).text(), "文件=1 | 命中范围=1~3"},
      {"MzMaxParams count", maxCount.text(), "文件=1 | 命中个数范围=1~3"},
      {"MzMaxDiffParams zero", MzMaxDiffParams::zero(14).text(), "A(0) - B(0) | 命中范围=0~0"},
      {"TdTcParams t only", TdTcParams::fromMap(obj(R"({"t":1})")).text(), "文件=0|峰值=0~0"},
      {"TdTcParams zero", TdTcParams::zero(14).text(), "文件=0|峰值=0~14"},
      {"MtFbParams zero 0", MtFbParams::zero(0).toJson(), R"({"c":[],"f":[],"e":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}}})"},
      {"MtFbParams text", MtFbParams::fromMap(obj(R"({"f":[{}]})")).text(), "文件=1|容错=0~0,0~0"},
      {"EdGsParams zero", EdGsParams::zero().text(), "文件=0 | 二等个数=1~3"},
      {"EdGsParams empty", EdGsParams::fromMap({}).text(), "文件=0 | 二等个数=0~0"},
      {"EdGsParams counts files", EdGsParams::fromMap(obj("{\"f\":[" + file.toJson() + "," + file.toJson() + "]}")).text(),
       "文件=2 | 二等个数=0~0"},
      {"HitItem zero", HitItem::zero().toJson(),
       R"({"r":{"s":{"n":0.0,"x":0.0},"e":{"n":0.0,"x":0.0}},"h":[false,false,false,false,false,false,false,false,false,false,false,false,false,false,false]})"},
      {"FzFbParams text", fzfb.text(), "文件=1|场次=0, 1, 2|命中=2, 3[10.0~20.0,5.0~30.0]|容错=0~0,0~0"},
      {"FzFbParams no rows", fzfbNoRows.text(), "文件=1|场次=0, 1, 2|未设置|容错=0~0,0~0"},
      {"FzFbParams empty row", FzFbParams::fromMap(obj(R"({"h":[{"r":{"e":{},"s":{}}}]})")).text(),
       "文件=0|场次=|命中=[0.0~0.0,0.0~0.0]|容错=0~0,0~0"},
      {"getTrueIndices", getTrueIndices({false, true, false, true}), "1, 3"},
      {"getTrueIndices none", getTrueIndices({false, false}) + getTrueIndices({}), ""},
      {"MzDiffHitItem text", MzDiffHitItem::fromMap(obj(R"({"hit":{"e":{"n":0,"x":1},"s":{}},"ha":2,"hb":3,"c":true})")).toString(),
       "2 - 3[0~1,0~0]"},
      {"MzDiffParams empty", MzDiffParams::fromMap({}).text() + std::to_string(MzDiffParams::fromMap({}).h.size()), "A(0) - B(0)0"},
      {"RangeDoubleTwo", (RangeDoubleTwo{{1, 2}, {0, 3}}).toJson(), R"({"s":{"n":0.0,"x":3.0},"e":{"n":1.0,"x":2.0}})"},
      {"batch zero", PjMzParams::zero().text(), "共有 0 个条件"},
      {"batch empty e", PjMzDiffParams::fromMap(obj(R"({"e":{}})")).text(), "共有 0 个条件"},
      {"batch counts rows",
       PjMzParams::fromMap(obj(R"({"h":[{"r":)" + kTwo + R"(,"f":[{},{},{},{},{}],"e":true}],"e":{}})")).text(), "共有 1 个条件"},
      {"batch rows of hit distributions", MzFbPlParams::fromMap(obj(R"({"h":[)" + kZxLx + "," + kZxLx + R"(],"e":{}})")).text(),
       "共有 2 个条件"},
      {"PjMzParams example",
       PjMzParams::fromMap(obj(R"({"h":[{"r":{"e":{"n":1.0,"x":2.5},"s":{"n":0.5,"x":3.0}},"f":[)" + kFile + R"(],"e":true}],"e":{"n":0,"x":0}})")).toJson(),
       R"({"h":[{"r":{"s":{"n":0.5,"x":3.0},"e":{"n":1.0,"x":2.5}},"f":[)" + kFile + R"(],"e":true}],"e":{"n":0,"x":0}})"},
      {"PjMzParams partial row",
       PjMzParams::fromMap(obj(R"({"e":{"n":0,"x":1},"h":[{"r":{"e":{"n":1},"s":{}},"e":false}]})")).h[0].toJson(),
       R"({"r":{"s":{"n":0.0,"x":0.0},"e":{"n":1.0,"x":0.0}},"f":[],"e":false})"},
      {"PjMzDiffHitItem no files", PjMzDiffHitItem::fromMap(obj(R"({"r":)" + kTwo + R"(,"e":true})")).toJson(),
       R"({"r":)" + kTwo + R"(,"fa":[],"fb":[],"e":true})"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports all the rows that differ.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // The default difference rows and hit rows.
  auto mz = MzDiffParams::zero(14);
  // This has to be an ASSERT: front() and back() below are undefined on an empty vector. There are
  // 15 rows for 14 positions, since zero hits is a level too.
  ASSERT_EQ(mz.h.size(), 15u);
  // The rows count down, from 14 at the front to 0 at the back.
  EXPECT_EQ(mz.h.front().ha, 14);
  EXPECT_EQ(mz.h.front().hb, 14);
  EXPECT_EQ(mz.h.back().ha, 0);
  // A new condition has no active row, so it bounds nothing until the user switches a row on.
  for (const auto& r : mz.h) EXPECT_FALSE(r.c);
  // One flag per position, therefore one fewer than there are rows.
  EXPECT_EQ(mz.c.size(), 14u);
  // zero() takes no size here and sets up three positions by itself.
  EXPECT_EQ(ZxZsDiffParams::zero().c.size(), 3u);
}

// These records depend on a configuration as well as on the stored map: it names the values in the
// summary and supplies the starting range.
TEST(ParameterRecords, GroupedOptionMatch) {
  const auto& config = goalsConfig();
  // A copy, because goalsConfig() is shared with the round trip test.
  HmPpGroupConfig fifteen = config;
  // The three titles copied along must go first, or the loop would leave 18 instead of 15.
  fifteen.t.clear();
  for (int i = 1; i <= 15; ++i) fifteen.t.push_back("第" + std::to_string(i) + "场");
  auto zero = HmPpGroupParams::zero(15, fifteen);
  EXPECT_EQ(zero.v.size(), 15u);
  // The range 0~3 equals the "i" pair of the configuration. It is neither the "r" pair 0~15 nor
  // the 15~15 that DwParams::zero(15) would give.
  EXPECT_EQ(zero.text(), "保留|*,*,*,*,*,*,*,*,*,*,*,*,*,*,*|0~3");
  EXPECT_EQ(zero.t, fifteen.t);  // a new condition carries the position titles

  // Without a stored "r" the entries that hold values are counted, as in DwParams: [1] and [2,3]
  // make 2~2.
  EXPECT_EQ(HmPpGroupParams::fromMap(obj(R"({"v":[[1],[],[2,3]],"d":false})"), config).r.toString(), "2~2");
  // With only empty entries the count is 0 and the range 0~0, which is a valid result and not an
  // error.
  EXPECT_EQ(HmPpGroupParams::fromMap(obj(R"({"v":[[],[]],"d":true})"), config).text(), "删除|*,*|0~0");
  // A stored "r" takes precedence over the derived one and is not limited to the number of
  // entries: 0~9 is kept with two of them.
  EXPECT_EQ(HmPpGroupParams::fromMap(obj(R"({"v":[[1],[]],"d":true,"r":{"n":0,"x":9}})"), config).r.toString(), "0~9");
  // Values within an entry are separated by spaces and entries by commas, so the empty second
  // entry keeps its place as "*".
  EXPECT_EQ(HmPpGroupParams::fromMap(obj(R"({"v":[[1,2],[],[0]],"d":false,"r":{"n":1,"x":2}})"), config).text(),
            "保留|1 2,*,0|1~2");

  auto valuesOnly = HmPpGroupConfig::fromMap(obj(R"({"t":["第1场"],"c":{"v":[0,1]}})"));
  // Options without titles are named by their values, so 0 and 1 become "0" and "1".
  EXPECT_EQ(valuesOnly.c.t, (std::vector<std::string>{"0", "1"}));
  // The derived titles are written out like configured ones, and the missing ranges "r" and "i"
  // are written as 0~0.
  EXPECT_EQ(valuesOnly.toJson(), R"({"t":["第1场"],"c":{"t":["0","1"],"v":[0,1]},"r":{"n":0,"x":0},"i":{"n":0,"x":0}})");

  // The match-bet options' values start above 0: each value is named by the
  // option that has it, not by the title at that index.
  auto rsp = HmPpGroupConfig::fromMap(obj(R"({"t":["第1场","第2场"],"c":{"t":["胜","平","负"],"v":[3,4,5]}})"));
  auto p = HmPpGroupParams::fromMap(obj(R"({"v":[[3,5],[1]],"d":false})"), rsp);
  // Values 3 and 5 belong to the first and third option, giving "胜 负". No option has the value 1,
  // so the second entry shows "*", yet it is not empty and still counts towards 2~2.
  EXPECT_EQ(p.text(), "保留|胜 负,*|2~2");
  // After a read t holds the option titles, whereas zero() above filled it with the position
  // titles.
  EXPECT_EQ(p.t, (std::vector<std::string>{"胜", "平", "负"}));

  // Without configured options the stored titles are read and indexed by value.
  auto none = HmPpGroupConfig::fromMap(obj(R"({"t":[],"c":{"v":[]}})"));
  // Value 1 picks the second title, "y". Value 7 lies beyond the two titles and is left out of the
  // text. Both values sit in one entry, so the derived range is 1~1.
  EXPECT_EQ(HmPpGroupParams::fromMap(obj(R"({"t":["x","y"],"v":[[1,7]],"d":false})"), none).text(), "保留|y|1~1");
  // With neither configured options nor stored titles there is nothing to name the values by, and
  // the read is refused.
  EXPECT_THROW(HmPpGroupParams::fromMap(obj(R"({"v":[[1]],"d":false})"), none), utils::TypeError);
  // In turn: no position titles, no options, options without values, a value that is not an
  // integer, and an option title that is not a text. Option titles may be left out, as shown
  // above, but must be texts when present.
  for (const char* bad : {R"({"c":{"v":[0]}})", R"({"t":[]})", R"({"t":[],"c":{"t":["a"]}})", R"({"t":[],"c":{"v":[0.5]}})",
                          R"({"t":[],"c":{"v":[0],"t":[1]}})"}) {
    EXPECT_THROW(HmPpGroupConfig::fromMap(obj(bad)), utils::TypeError) << bad;
  }
  // In turn: no "v", no "d", an entry that is a number instead of a list, and a 0 where a boolean
  // is needed.
  for (const char* bad : {R"({"d":false})", R"({"v":[[1]]})", R"({"v":[1],"d":false})", R"({"v":[[1]],"d":0})"}) {
    EXPECT_THROW(HmPpGroupParams::fromMap(obj(bad), config), utils::TypeError) << bad;
  }
}

// Wrong types, missing required keys and nulls where a value is required
// fail the read; nothing is repaired.
TEST(ParameterRecords, BadObjectsAreRefused) {
  struct Case {
    const char* record;
    ReadWrite read;
    // Each text is a separate object, and each of them has to fail by itself.
    std::vector<std::string> bad;
  };
  // A default covers an absent key, not a wrong value. HzParams can do without "d" but refuses 1
  // for it, and DwParams derives a missing "r" but refuses a list there. A range bound may be
  // absent, yet the text "1" fails, also deep inside a nested range. Numbers convert in one
  // direction only: an integer is accepted as a real, but PxFzParams refuses 1.0 for the integer
  // "t". In the DwParams object that has only "v", the list is read successfully and the missing
  // "d" then fails.
  const std::vector<Case> cases = {
      {"HzParams", rw<HzParams>(), {R"({"v":{"n":1,"x":2}})", R"({"v":[1.5]})", R"({"v":["1"]})", R"({"d":1})"}},
      {"IntRangeParams", rw<IntRangeParams>(), {"{}", R"({"v":null})", R"({"v":[1,2]})", R"({"v":{"n":"1"}})"}},
      {"DwParams", rw<DwParams>(), {R"({"d":false})", R"({"v":[[1]]})", R"({"v":[1],"d":false})", R"({"v":[[1]],"d":false,"r":[]})"}},
      {"ZoneParams", rw<ZoneParams>(),
       {R"({"v":[],"t":[],"d":false})", R"({"v":[],"t":[],"d":false,"z":{"t":"a"}})", R"({"v":{},"t":[],"d":false,"z":{"t":"a","i":0}})",
        R"({"v":[],"t":[1],"d":false,"z":{"t":"a","i":0}})"}},
      {"JoXtParams", rw<JoXtParams>(), {R"({"v":[0]})", R"({"d":false})", R"({"v":[true],"d":false})"}},
      {"JoBlParams", rw<JoBlParams>(), {R"({"v":[1],"d":false})", R"({"v":[true]})", R"({"v":[true],"d":false,"t":"a"})"}},
      {"JsParams", rw<JsParams>(), {"{}", R"({"d":false,"c":1})", R"({"d":false,"r":{"n":"1"}})", R"({"d":null})"}},
      {"LsGlParams", rw<LsGlParams>(), {"{}", R"({"c":{},"q":3})", R"({"c":{},"t":"5"})", R"({"c":{},"q":{"by":"0"}})", R"({"c":{},"v":[1.0]})"}},
      {"DltLsGlParams", rw<DltLsGlParams>(), {R"({"vr":[1]})", R"({"c":{},"vb":{}})"}},
      {"HmPpParams", rw<HmPpParams>(), {R"({"c":[true]})", R"({"t":[1]})", R"({"v":"1"})"}},
      {"HmPpDltParams", rw<HmPpDltParams>(), {R"({"v":{"r":[]}})", R"({"c":{"b":[]}})", R"({"v":[]})"}},
      {"HzFzParams", rw<HzFzParams>(), {R"({"r":{"n":1.5}})", R"({"v":[1,"2"]})"}},
      {"ZxLxParams", rw<ZxLxParams>(),
       {R"({"h":[{"hit":{"e":{},"s":{}},"id":1}]})", R"({"f":[[]]})", R"({"e":{"e":{}}})", R"({"c":[1]})"}},
      {"ZxZsParams", rw<ZxZsParams>(), {R"({"c":[1],"ck":[true]})", R"({"hit":[{}]})", R"({"e":[]})"}},
      {"ZxDiffParams", rw<ZxDiffParams>(), {R"({"fa":{}})", R"({"e":[]})"}},
      {"ZxZsDiffParams", rw<ZxZsDiffParams>(), {R"({"h":[{"a":{"h":1,"r":{}},"b":{"h":1,"r":{}}}]})", R"({"h":[)" + kRow + "]}"}},
      {"PxFzParams", rw<PxFzParams>(), {R"({"d":"false"})", R"({"t":1.0})", R"({"v":[1.0]})", R"({"r":{"n":1.5,"x":2}})"}},
      {"JbPxParams", rw<JbPxParams>(), {R"({"t":true})"}},
      {"PlFzParams", rw<PlFzParams>(), {R"({"r":{"n":"1"}})", R"({"r":[]})"}},
      {"PxFzInParams", rw<PxFzInParams>(), {R"({"h":[0.5]})"}},
      {"PlValueParams", rw<PlValueParams>(), {R"({"n":{"n":0.5}})", R"({"c":[1,true]})"}},
      {"SpHzParams", rw<SpHzParams>(), {R"({"d":true})", R"({"v":null})", R"({"v":[1,2]})", R"({"v":{},"d":1})"}},
      {"CountRangeParams", rw<CountRangeParams>(), {R"({"v":[1.5]})", R"({"r":1})"}},
      {"FzMzParams", rw<FzMzParams>(), {R"({"f":[1]})", R"({"h":{"x":2.5}})"}},
      {"MzMaxParams", rw<MzMaxParams>(), {R"({"t":1})"}},
      {"MzMaxDiffParams", rw<MzMaxDiffParams>(), {R"({"t":"true"})"}},
      {"TdTcParams", rw<TdTcParams>(), {"{}", R"({"t":null})", R"({"t":1.0})"}},
      {"MtFbParams", rw<MtFbParams>(), {R"({"e":{"n":0,"x":0}})"}},
      {"EdGsParams", rw<EdGsParams>(), {R"({"f":{}})"}},
      {"FzFbParams", rw<FzFbParams>(), {R"({"h":[{"h":[true]}]})", R"({"h":[{"r":{"e":{}}}]})", R"({"e":{"e":{},"s":{"n":0.5}}})"}},
      {"MzDiffParams", rw<MzDiffParams>(), {R"({"h":[{"hit":{"e":{},"s":{}},"ha":1,"hb":1}]})", R"({"h":[{"hit":{"e":{},"s":{}},"ha":1,"hb":"1","c":true}]})"}},
      {"PjMzParams", rw<PjMzParams>(), {"{}", R"({"e":null})", R"({"e":[]})", R"({"e":{},"h":[{"r":)" + kTwo + "}]}",
                                        R"({"e":{},"h":[{"r":)" + kTwo + R"(,"e":1}]})", R"({"e":{},"h":[{"r":{"e":{}},"e":true}]})"}},
      {"PjMzDiffParams", rw<PjMzDiffParams>(), {"{}", R"({"e":{},"h":[{"e":true}]})"}},
      {"MzFbPlParams", rw<MzFbPlParams>(), {"{}", R"({"e":{},"h":[{"c":[1]}]})", R"({"e":{},"h":[1]})"}},
  };
  for (const auto& c : cases) {
    // The exception must be a TypeError; another type fails the check, as does a normal return.
    // obj() runs inside the macro as well, so each text has to be a well-formed JSON object for
    // the exception to come from the record's reader.
    for (const auto& text : c.bad) EXPECT_THROW(c.read(obj(text)), utils::TypeError) << c.record << " " << text;
  }
}

}  // namespace
}  // namespace tw::ui::filter
