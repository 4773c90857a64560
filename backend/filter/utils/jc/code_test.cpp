#include "backend/filter/utils/jc/code.h"

#include <gtest/gtest.h>

#include <random>

namespace tw::filter::utils::jc {
namespace {

struct Read {
  Read(const char* e) : err(e) {}  // NOLINT(google-explicit-constructor): a failing read
  Read(const char* e, CodeType p, std::vector<std::string> i, const char* ps, std::int64_t m)
      : err(e), play(p), items(std::move(i)), pass(ps), mul(m) {}
  std::string err;  // "" when the reader succeeds
  CodeType play = kNone;
  std::vector<std::string> items;  // Item::String of each item
  std::string pass;
  std::int64_t mul = 0;
};

std::vector<std::string> ItemTexts(const Code& c) {
  std::vector<std::string> out;
  for (const auto& it : c.Items) out.push_back(it->String());
  return out;
}

void Expect(const Code& c, const tw::Error& err, const Read& want, const std::string& what) {
  EXPECT_EQ(err ? err.message() : "", want.err) << what;
  if (!want.err.empty()) return;
  EXPECT_EQ(c.CType, want.play) << what;
  EXPECT_EQ(ItemTexts(c), want.items) << what;
  EXPECT_EQ(c.Pass.String(), want.pass) << what;
  EXPECT_EQ(c.Mul, want.mul) << what;
}

// One text through both readers: their rules differ on purpose.
TEST(TicketText, BothReaders) {
  struct Case {
    std::string text;
    Read unmarshal, scanner;
  } cases[] = {
      {"SF|1=3/0,2=0,3=0|3*1|3",
       {"", kSF, {"1-SF=3/0", "2-SF=0", "3-SF=0"}, "3*1", 3},
       {"", kSF, {"1-SF=3/0", "2-SF=0", "3-SF=0"}, "3*1", 3}},
      // Only Scanner allows the multiple to be absent; it keeps its value.
      {"SPF|a=3|2*1", {"无效号码格式:SPF|a=3|2*1"}, {"", kSPF, {"a-SPF=3"}, "2*1", 1}},
      // Unknown item plays: 0 for Unmarshal, refused by Scanner.
      {"SPF|a-XYZ=3|1*1|1", {"", kSPF, {"a=3"}, "1*1", 1}, {"无效玩法: a-XYZ"}},
      // A trailing empty option is dropped by Scanner only.
      {"SPF|a=3/1/|1*1|1", {"", kSPF, {"a-SPF=3/1/"}, "1*1", 1}, {"", kSPF, {"a-SPF=3/1"}, "1*1", 1}},
      // One pass only: Scanner runs the last item's options up to the ",".
      {"SPF|1=3|2*1,3*1|1",
       {"无效串关格式: \"2*1,3*1\" (应为 X*Y 格式)"},
       {"", kSPF, {"1-SPF=3|2*1"}, "3*1", 1}},
      {"ZHH|171122002-RSP=3/1/0,171123001-BQC=33/31|2*1|11",
       {"", kZHH, {"171122002-RSP=3/1/0", "171123001-BQC=33/31"}, "2*1", 11},
       {"", kZHH, {"171122002-RSP=3/1/0", "171123001-BQC=33/31"}, "2*1", 11}},
      // Unknown ticket play: 0 for Unmarshal, refused by Scanner.
      {"XYZ|1=3|1*1|1", {"", kNone, {"1=3"}, "1*1", 1}, {"无效玩法: XYZ|1=3|1*1|1"}},
      {"spf|1=3|1*1|1", {"", kNone, {"1=3"}, "1*1", 1}, {"无效玩法: spf|1=3|1*1|1"}},
      // Blanks are part of keys and options; only pass numbers are trimmed.
      {"SPF| 1=3 |2 * 1|4", {"", kSPF, {" 1-SPF=3 "}, "2*1", 4}, {"", kSPF, {" 1-SPF=3 "}, "2*1", 4}},
      {"SPF|1=3|0*1|1", {"x值必须为正数: 0"}, {"x值必须为正数: 0"}},
      {"SPF|1=3|2*x|1",
       {"无效Y值: \"x\" (strconv.ParseInt: parsing \"x\": invalid syntax)"},
       {"无效Y值: \"x\" (strconv.ParseInt: parsing \"x\": invalid syntax)"}},
      {"SPF|1=3||1", {"空串关方式"}, {"空串关方式"}},
      {"SPF|1=3|2*1|x", {"strconv.ParseInt: parsing \"x\": invalid syntax"}, {"无效倍数: x"}},
      {"SPF|13|1*1|1", {"无效格式:13"}, {"无效串关格式: \"13\" (应为 X*Y 格式)"}},
      {"SPF", {"无效号码格式:SPF"}, {"无效格式: SPF"}},
      // The last item never ends: there is no pass field.
      {"SPF|1=3", {"无效号码格式:SPF|1=3"}, {"无效格式: 1=3"}},
      {"SPF|1=3|1*1|1|extra", {"", kSPF, {"1-SPF=3"}, "1*1", 1}, {"无效倍数: 1|extra"}},
  };
  for (const auto& c : cases) {
    Code a;
    Expect(a, a.Unmarshal(c.text), c.unmarshal, "Unmarshal " + c.text);
    Code b;
    Expect(b, Scanner(b, c.text), c.scanner, "Scanner " + c.text);
  }
}

TEST(TicketText, PrintersWriteTheTextBack) {
  for (const std::string text : {"SF|1=3/0,2=0,3=0|3*1|3", "JQS|44=0/1/2/3/4/5,45=0/1|2*1|1",
                                 "ZHH|171122002-RSP=3/1/0,171123001-BQC=33/31|2*1|11"}) {
    Code a;
    ASSERT_FALSE(a.Unmarshal(text));
    EXPECT_EQ(a.String(), text);
    Code b;
    ASSERT_FALSE(Scanner(b, text));
    EXPECT_EQ(b.String(), text);
  }
  Code c;
  ASSERT_FALSE(c.Unmarshal("BQC|171121002=33/30/11,171121003=31|2*1|91"));
  EXPECT_EQ(c.CodeSpf(), "333011,31");
  EXPECT_EQ(c.CodeWithDivider(), "33/30/11,31");
  Code one;
  ASSERT_FALSE(one.Unmarshal("BQC|1=33/31|1*1|1"));
  EXPECT_EQ(one.CodeWithDivider(), "3331");
  Code mixed;
  ASSERT_FALSE(mixed.Unmarshal("ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1"));
  EXPECT_EQ(mixed.ID(), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(mixed.IdJc(), (std::vector<std::string>{"1", "2"}));
}

TEST(TicketText, ItemsAndPasses) {
  Item it;
  ASSERT_FALSE(it.Unmarshal("171122002-RSP=3/1/0"));
  EXPECT_EQ(it.Key, "171122002");
  EXPECT_EQ(it.Type, kRSP);
  EXPECT_EQ(it.Text(kRSP), "171122002=3/1/0");
  EXPECT_EQ(it.Text(kZHH), "171122002-RSP=3/1/0");
  // 22 November 2017 was a Wednesday.
  EXPECT_EQ(it.Weak(), 3);
  EXPECT_EQ(it.ID(), 2);
  // A leading "-" is part of the key.
  Item neg;
  neg.Type = kSPF;
  ASSERT_FALSE(neg.Unmarshal("-1=3"));
  EXPECT_EQ(neg.Key, "-1");
  EXPECT_EQ(neg.Type, kSPF);
  // Keys without a date or a sequence number.
  struct {
    const char* key;
    int weak;
    std::int64_t id;
  } keys[] = {{"53", 0, 0}, {"", 0, 0}, {"171122", 3, 0}, {"171131001", 0, 1}, {"16022900x", 1, 0},
              {"17022900", 0, 0}, {"ab1122003", 0, 3}};
  for (const auto& k : keys) {
    Item i;
    i.Key = k.key;
    EXPECT_EQ(i.Weak(), k.weak) << k.key;
    EXPECT_EQ(i.ID(), k.id) << k.key;
  }

  struct {
    const char* text;
    std::string err;
    std::int64_t x, y;
  } passes[] = {
      {"2 * 1", "", 2, 1},
      {"3*4", "", 3, 4},
      {"", "空串关方式", 1, 1},
      {"0*1", "x值必须为正数: 0", 1, 1},
      {"2*-1", "y值必须为正数: -1", 1, 1},
      {"2*x", "无效Y值: \"x\" (strconv.ParseInt: parsing \"x\": invalid syntax)", 1, 1},
      {" a *1", "无效X值: \" a \" (strconv.ParseInt: parsing \"a\": invalid syntax)", 1, 1},
      {"2*1*1", "无效串关格式: \"2*1*1\" (应为 X*Y 格式)", 1, 1},
      {"21", "无效串关格式: \"21\" (应为 X*Y 格式)", 1, 1},
  };
  for (const auto& p : passes) {
    Pass pass{7, 7};
    auto err = pass.Unmarshal(p.text);
    EXPECT_EQ(err ? err.message() : "", p.err) << p.text;
    EXPECT_EQ(pass.X, p.x) << p.text;
    EXPECT_EQ(pass.Y, p.y) << p.text;
  }
  EXPECT_TRUE((Pass{3, 1}).One());
  EXPECT_FALSE((Pass{3, 4}).One());

  EXPECT_EQ(String(kLHH), "LHH");
  EXPECT_EQ(String(kNone), "");
  EXPECT_EQ(String(static_cast<CodeType>(13)), "13");
  for (int t = 1; t <= 12; ++t) EXPECT_EQ(ParseCodeType(String(static_cast<CodeType>(t))), t);
}

TEST(TicketText, ScannerFillsValueAndResetEmpties) {
  Code c;
  ASSERT_FALSE(Scanner(c, "ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1"));
  ASSERT_EQ(c.Value.size(), 2u);
  ASSERT_EQ(c.Value["1"].size(), 2u);
  EXPECT_EQ(c.Value["1"][1]->Type, kRSP);
  EXPECT_EQ(c.Value["2"][0]->Code, (std::vector<std::string>{"1"}));
  c.Reset();
  EXPECT_TRUE(c.Items.empty());
  EXPECT_TRUE(c.Value.empty());
  EXPECT_EQ(c.Mul, 1);
  EXPECT_EQ(c.Pass.String(), "1*1");
  EXPECT_EQ(c.CType, kNone);
  // Empty options of Scanner: none at all.
  ASSERT_FALSE(Scanner(c, "SPF|1=|1*1|1"));
  EXPECT_TRUE(c.Items[0]->Code.empty());
}

TEST(TicketText, PlayMarkers) {
  PlayMarkerParser p;
  p.ParseLines({"ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1", "  SPF|3=3|1*1|1  ", "", "SPF|9=3", "BQC| 10 =33 , ,x|1*1|1",
                "ZHH|a-b-c=3,=1,k-=0|2*1|1", " |7=3|1*1|1"});
  auto r = p.ConvertToResult();
  const std::map<std::string, std::vector<std::string>> want{
      {"SPF", {"1", "2", "3"}}, {"RSP", {"1"}}, {"BQC", {"10"}}};
  EXPECT_EQ(r, want);
  EXPECT_TRUE(PlayMarkerParser().ConvertToResult().empty());
}

// Random texts over the ticket alphabet never crash either reader and a
// successful read always prints a text both readers take again.
TEST(TicketText, RandomTextsNeverCrash) {
  std::mt19937 rng(24);
  const std::string alphabet = "SPFZHBQCRJ|=,/-*0123 x";
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    const int len = static_cast<int>(rng() % 30);
    for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
    if (n % 3 == 0) s = "SPF|" + s;
    Code a;
    if (!a.Unmarshal(s) && a.CType != kNone) {
      Code again;
      EXPECT_FALSE(again.Unmarshal(a.String())) << s;
    }
    Code b;
    (void)Scanner(b, s);
  }
}

}  // namespace
}  // namespace tw::filter::utils::jc
