/*
 * Covers splitting tickets and the bonus figures computed from them. Tickets are read from text by
 * one helper, split by two others, and compared as whole lists, so the order of the results is
 * checked along with their content. The bonus tests work from small SP values whose products can
 * be followed by hand. One test changes the split limit, which the splitting functions consult
 * without being passed it, and sets it to 0 at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "backend/filter/utils/dc/count.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/jczq/award.h"
#include "backend/filter/utils/jczq/pass.h"

namespace tw::filter::utils::dc {
namespace {

using Texts = std::vector<std::string>;

// The Count keeps a pointer to the table, so the table has to outlive it; both settings are in
// place before the text is read.
Count Read(const std::string& text, std::int64_t maxMul = 99, const PassTable& table = Passes()) {
  Count c;
  c.Pass = &table;
  c.MaxMul = maxMul;
  EXPECT_FALSE(c.SetCode(text)) << text;
  return c;
}

Texts Split(const Count& c) {
  auto r = c.Split();
  EXPECT_TRUE(r) << r.error().message();
  return r ? *r : Texts{};
}

Texts SplitDs(const Count& c) {
  auto r = c.SplitDs();
  EXPECT_TRUE(r) << r.error().message();
  return r ? *r : Texts{};
}

TEST(Split, SinglePassTicketsAndSingleBets) {
  const Count c = Read("SPF|1=3/1,2=0|2*1|120", 50);
  // 120 at a cap of 50 makes chunks of 50, 50 and 20, and sorting puts 20 first.
  EXPECT_EQ(Split(c), (Texts{"SPF|1=3/1,2=0|2*1|20", "SPF|1=3/1,2=0|2*1|50", "SPF|1=3/1,2=0|2*1|50"}));
  // Single bets keep the multiplier of 120, past the cap of 50.
  EXPECT_EQ(SplitDs(c), (Texts{"SPF|1=3,2=0|2*1|120", "SPF|1=1,2=0|2*1|120"}));

  // Each sub-combination once, while the bet count counts it per group.
  const Count four = Read("SPF|a=3,b=1,c=0,d=3|3*4|1");
  // Four groups of three, each with three pairs and one triple: 4 * 4 = 16 bets against 10
  // distinct tickets below.
  EXPECT_EQ(four.BetCount(), 16);
  EXPECT_EQ(Split(four), (Texts{"SPF|a=3,b=1|2*1|1", "SPF|a=3,c=0|2*1|1", "SPF|a=3,d=3|2*1|1",
                                "SPF|b=1,c=0|2*1|1", "SPF|b=1,d=3|2*1|1", "SPF|c=0,d=3|2*1|1",
                                "SPF|a=3,b=1,c=0|3*1|1", "SPF|a=3,b=1,d=3|3*1|1", "SPF|a=3,c=0,d=3|3*1|1",
                                "SPF|b=1,c=0,d=3|3*1|1"}));

  EXPECT_EQ(Split(Read("SPF|a=3,b=1|2*3|1")), (Texts{"SPF|a=3|1*1|1", "SPF|b=1|1*1|1", "SPF|a=3,b=1|2*1|1"}));
  // Items are sorted by bytes in every split ticket.
  EXPECT_EQ(Split(Read("SPF|b=1,a=3|2*3|1")), (Texts{"SPF|a=3|1*1|1", "SPF|b=1|1*1|1", "SPF|a=3,b=1|2*1|1"}));
  // A pass no row names keeps its name over every group of its size.
  EXPECT_EQ(Split(Read("SPF|a=3,b=1,c=0|2*2|1")),
            (Texts{"SPF|a=3,b=1|2*2|1", "SPF|a=3,c=0|2*2|1", "SPF|b=1,c=0|2*2|1"}));
  // A multiplier of 0 gives no tickets and no error.
  EXPECT_TRUE(Split(Read("SPF|a=3|1*1|0")).empty());
  EXPECT_EQ(Split(Read("SPF|a=3,b=1|2*1|250")).size(), 3u);  // 99, 99, 52
}

TEST(Split, MixedTickets) {
  const Count c = Read("ZHH|1-SPF=3,2-SPF=1,2-RSP=0|2*1|1");
  // The two plays of match 2 are alternatives, so two tickets come out. The one where both matches
  // play SPF turns from ZHH into a plain SPF ticket.
  EXPECT_EQ(Split(c), (Texts{"SPF|1=3,2=1|2*1|1", "ZHH|1-SPF=3,2-RSP=0|2*1|1"}));
  EXPECT_EQ(SplitDs(c), (Texts{"SPF|1=3,2=1|2*1|1", "ZHH|1-SPF=3,2-RSP=0|2*1|1"}));
  // As many items as the pass's matches: the ticket itself, whatever Y.
  EXPECT_EQ(Split(Read("ZHH|2-RSP=0/1,1-SPF=3|2*3|2")), (Texts{"ZHH|2-RSP=0/1,1-SPF=3|2*3|2"}));
  // The options are opened, but the item order and the pass stay as written.
  EXPECT_EQ(SplitDs(Read("ZHH|2-RSP=0/1,1-SPF=3|2*3|2")),
            (Texts{"ZHH|2-RSP=0,1-SPF=3|2*3|2", "ZHH|2-RSP=1,1-SPF=3|2*3|2"}));
  // Two passes rule out handing the ticket back whole. The results are ordered by length first,
  // which is why SPF stands ahead of BQC and RSP.
  EXPECT_EQ(Split(Read("ZHH|1-SPF=3,2-RSP=0/1,3-BQC=33|1*1,3*1|1")),
            (Texts{"SPF|1=3|1*1|1", "BQC|3=33|1*1|1", "RSP|2=0/1|1*1|1", "ZHH|1-SPF=3,2-RSP=0/1,3-BQC=33|3*1|1"}));
}

TEST(Split, PackageSplitOfOneTicket) {
  auto r = dc::Split("SPF|1=3/1,2=0/1|2*1|5");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Texts{"SPF|1=3,2=0|2*1|5", "SPF|1=3,2=1|2*1|5", "SPF|1=1,2=0|2*1|5", "SPF|1=1,2=1|2*1|5"}));
  // The item "2" has no "=", so the whole ticket yields an empty list instead of an error or a
  // partial result.
  auto bad = dc::Split("SPF|1=3,2|2*1|5");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->empty());
  RCode rc;
  EXPECT_EQ(rc.SetString("2").message(), "无效格式:2");
}

// Expansions that would not fit are refused before they start.
TEST(Split, HugeExpansionsAreRefused) {
  SetSplitLimit(1000);
  Count big = Read("SPF|a=3,b=1|2*1|999999999999999999");
  auto r = big.Split();
  ASSERT_FALSE(r);
  // 999999999999999999 / 99 = 10101010101010101 chunks of a single ticket.
  EXPECT_EQ(r.error().message(), "拆分票数过多: 10101010101010101，超过上限 1000");
  std::string items;
  // Twelve items of three options: one ticket by passes, but 3^12 = 531441 single bets, so the
  // refusal comes from the options.
  for (int i = 0; i < 12; ++i) items += (i ? ",m" : "m") + std::to_string(i) + "=3/1/0";
  auto ds = Read("SPF|" + items + "|12*1|1").SplitDs();
  ASSERT_FALSE(ds);
  EXPECT_EQ(ds.error().message(), "拆分注数过多: 531441，超过上限 1000");
  std::string many;
  // One option per item, so here it is the choice of items that goes over the limit.
  for (int i = 0; i < 200; ++i) many += (i ? ",m" : "m") + std::to_string(i) + "=3";
  auto passes = Read("SPF|" + many + "|6*63|1").SplitPasses();
  ASSERT_FALSE(passes);
  EXPECT_NE(passes.error().message().find("拆分票数过多"), std::string::npos);
  auto pkg = dc::Split("SPF|" + items + "|12*1|1");
  EXPECT_FALSE(pkg);
  // Keeps the limit of 1000 from carrying over into later tests.
  SetSplitLimit(0);
}

TEST(Award, RulesAndFormulaTexts) {
  // The formula is p * 2 * 0.65 with a floor of 2: 4.5 gives 5.85, while 1.2 would give 1.56 and
  // is raised.
  struct {
    double p, dc;
  } single[] = {{4.5, 5.85}, {1.2, 2}, {1.55, 2.01}, {0, 2}, {10, 13}};
  for (const auto& c : single) EXPECT_EQ(Bonus(c.p), c.dc) << c.p;
  EXPECT_EQ(jczq::Bonus(1.5 * 2.1), 6.3);
  EXPECT_EQ(jczq::Bonus(1.0), 2);
  EXPECT_EQ(jczq::Bonus(4.5), 9);

  const std::vector<double> sps{2.5, 1.8};
  EXPECT_EQ(Award().Text(sps, 3), "(2.500000*1.800000 * 2 * 0.65) * 3");
  EXPECT_EQ(jczq::Award().Text(sps, 3), "(2.50*1.80 * 2) * 3");
  // 2.5 * 1.8 = 4.5 pays 5.85, times 5. The jczq rule below has no 0.65: 3.15 * 2 = 6.3, times 2.
  EXPECT_EQ(Award().Bonus(sps, 5), 29.25);
  EXPECT_EQ(jczq::Award().Bonus(std::vector<double>{1.5, 2.1}, 2), 12.6);
  EXPECT_EQ(Award().Bonus({}, 1), 2);  // the product of nothing is 0
  EXPECT_EQ(FormatFloatArray({}), "");
  EXPECT_EQ(Award().Pass, &Passes());
  EXPECT_EQ(jczq::Award().Pass, &jczq::Passes());
}

TEST(Award, SpOfOneOption) {
  spider::bjlot::SpItem sp;
  // Each value is its slot's index plus one, so the SP returned tells which slot was read: "25"
  // gives 30, index 29.
  for (int i = 1; i <= 31; ++i) sp.Cbf.push_back(i);
  sp.Jqs = {1, 2, 3, 4, 5, 6, 7, 8};
  sp.Spf = {1.5, 3.2, 5};
  sp.Bqc = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  sp.Rsp = {2, 3};  // wrong length
  sp.SF = {1.7, 2.1};
  struct {
    jc::CodeType play;
    const char* option;
    double sp;
  } cases[] = {
      {jc::kCBF, "09", 31}, {jc::kCBF, "10", 1}, {jc::kCBF, "25", 30}, {jc::kCBF, "99", 18},
      {jc::kJQS, "8", 1},   {jc::kJQS, "0", 1},  {jc::kJQS, "7", 8},   {jc::kJQS, "x", 1},
      {jc::kSPF, "3", 1.5}, {jc::kSPF, "1", 3.2}, {jc::kSPF, "0", 5},  {jc::kSPF, "9", 5},
      {jc::kBQC, "01", 8},  {jc::kBQC, "00", 9}, {jc::kRSP, "3", 1},   {jc::kSF, "3", 1},
      {jc::kSXP, "1", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetJcZqSp(&sp, c.play, c.option), c.sp) << c.play << " " << c.option;
  EXPECT_EQ(GetJcZqSp(nullptr, jc::kSPF, "3"), 1);
}

TEST(Award, BonusRangeAndOneBonus) {
  Count c = Read("SPF|1=3/1,2=0|2*1|2");
  auto r = c.MaxBonus({{"1", {2.0, 3.0}}, {"2", {1.5}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Mul, 2);
  EXPECT_EQ(r->High, 11.7);  // 2 x bonus of 3 x 1.5
  EXPECT_EQ(r->Low, 7.8);    // 2 x bonus of 2 x 1.5
  // The play's own key counts too, and an empty list counts as SP 1.
  auto both = c.MaxBonus({{"1-SPF", {4.0}}, {"1", {2.0}}, {"2", {}}});
  ASSERT_TRUE(both);
  // Match 1 holds two values (4 and 2), match 2 one (1): bonuses of 4 and 2.
  EXPECT_EQ(both->High, 2 * (Bonus(4.0) + Bonus(2.0)));
  // A match without any record is left out: the lone match bets its values.
  auto lone = c.MaxBonus({{"1", {2.0, 3.0}}});
  ASSERT_TRUE(lone);
  // Only 2.0 and 3.0 of match 1 remain as bets of one match, and the better one counts, times the
  // multiplier of 2.
  EXPECT_EQ(lone->High, 2 * Bonus(3.0));
  auto none = c.MaxBonus({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->High, 0);

  // 3*4 over four matches: every pair twice, every triple once.
  Count four = Read("SPF|a=3,b=3,c=3,d=3|3*4|1");
  auto f = four.MaxBonus({{"a", {1.5}}, {"b", {2.0}}, {"c", {2.5}}, {"d", {3.0}}});
  ASSERT_TRUE(f);
  // Pairs pay 3.9, 4.87, 5.85, 6.5, 7.8 and 9.75, together 38.67; triples pay 9.75, 11.7, 14.62
  // and 19.5, together 55.57. Twice the first plus the second is 132.91.
  EXPECT_NEAR(f->High, 132.91, 1e-9);

  Count mixed = Read("ZHH|1-SPF=3,1-RSP=0,2-SPF=1|2*1|1");
  auto m = mixed.MaxBonus({{"1-SPF", {2.0}}, {"1-RSP", {3.0}}, {"2-SPF", {1.5}}});
  ASSERT_TRUE(m);
  // Both plays of match 1 count towards the high figure, each with match 2: 2 * 1.5 = 3 and 3 *
  // 1.5 = 4.5.
  EXPECT_EQ(m->High, Bonus(3.0) + Bonus(4.5));

  SpItems items;
  items["1"].Spf = {2.5, 3, 4};
  items["2"].Spf = {1, 1, 1.8};
  // Option 3 reads the first Spf value and 0 the third: 2.5 * 1.8 = 4.5, which pays 5.85.
  EXPECT_EQ(c.OneBonus("SPF|1=3,2=0|2*1|1", items), 5.85);
  EXPECT_EQ(c.OneBonus("SPF|1=3,3=0|2*1|1", items), Bonus(2.5));  // no record: SP 1
  EXPECT_EQ(c.OneBonus("SPF|1=3", items), 0);
  Count jz = Read("SPF|1=3,2=0|2*1|1", 50, jczq::Passes());
  // With the jczq rule in place of the default, the same 4.5 pays 9.
  jz.Bonus = &jczq::Bonus;
  EXPECT_EQ(jz.OneBonus("SPF|1=3,2=0|2*1|1", items), 9);
}

}  // namespace
}  // namespace tw::filter::utils::dc
