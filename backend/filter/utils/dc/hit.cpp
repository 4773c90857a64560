/*
 * Checks ticket lines for prizes in two stages. Split parses a line, turns its options into
 * choices, enumerates the single bets and stores them as details that point by index into shared
 * item lists; Calc then looks up those items' results, values the winning bets and sorts. Calc
 * works on what Split left behind, so Split must run first. Hit drives both over a request read by
 * HitParams::Unmarshal and adds up the totals.
 */
#include "backend/filter/utils/dc/hit.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/dc/bets.h"
#include "backend/filter/utils/dc/count.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/sources.h"

namespace tw::filter::utils::dc {

namespace {

namespace bj = boost::json;

constexpr std::int64_t kMaxMul = 99;

// One way a match can enter a bet: one option of one of its plays, as a
// bet's text writes it.
struct Choice {
  std::string play;   // the play name the bet's play field takes
  std::string plain;  // KEY=OPT
  std::string mixed;  // KEY-PLAY=OPT
};

// The options of a ticket's matches as choices (parallel to items, which
// receives what each is judged by), grouped per match. A plain ticket's items
// are its matches; a mixed ticket's items are grouped by match key, since a
// bet takes one play per match.
tw::Result<std::vector<std::vector<std::uint32_t>>> ChoicesOf(const Count& c, std::vector<Choice>& choices,
                                                               std::vector<BetItem>& items) {
  std::vector<std::vector<std::uint32_t>> matches;
  std::unordered_map<std::string_view, std::size_t> at;
  const std::string plainPlay = jc::String(jc::ParseCodeType(c.Type));
  for (const auto& item : c.Code) {
    const std::string_view s(item);
    const auto sides = jc::Fields(s, '=');
    if (sides.size() < 2) return tw::Error("无效格式:" + item);
    std::string_view key = sides[0];
    std::string play = plainPlay;
    std::size_t slot = matches.size();
    if (c.Mixed()) {
      const std::size_t dash = s.find('-');  // SetCode made sure it is there
      const std::string_view after = s.substr(dash + 1);
      // For "1-RSP=0" the key is "1" and the play "RSP"; the play ends at a second dash or at the
      // equals sign, whichever comes first.
      play = std::string(after.substr(0, after.find_first_of("-=")));
      key = s.substr(0, dash);
      // The slot offered is the index the next list will get, so a new key must add its list right
      // after. A key seen before keeps its old slot: "1-SPF=3" and "1-RSP=0" both land in slot 0
      // and so are alternatives for one match.
      auto [it, fresh] = at.emplace(key, matches.size());
      slot = it->second;
      if (fresh) matches.emplace_back();
    } else {
      matches.emplace_back();
    }
    for (auto opt : jc::Fields(sides[1], '/')) {
      Choice ch;
      ch.play = play;
      ch.plain = std::string(key) + "=" + std::string(opt);
      ch.mixed = std::string(key) + "-" + play + "=" + std::string(opt);
      BetItem b;
      if (c.Mixed()) {
        b.Key = play + "_" + std::string(key);
      } else {
        // Read as the bet's text reads: a key "K-P" of a plain ticket names its own play.
        jc::Item it;
        it.Type = jc::ParseCodeType(c.Type);
        (void)it.Unmarshal(ch.plain);
        b.Key = jc::String(it.Type) + "_" + it.Key;
      }
      b.Option = std::string(opt);
      // The index is taken before the two pushes below, which must stay paired to keep choices and
      // items parallel.
      matches[slot].push_back(static_cast<std::uint32_t>(choices.size()));
      choices.push_back(std::move(ch));
      items.push_back(std::move(b));
    }
  }
  return matches;
}

// One single bet before its multiple: "PLAY|ITEMS|PASS|" and its choices
// in the text's order.
struct Bet {
  std::string play, pass, text;
  std::vector<std::uint32_t> items;
};

// The single bets of a ticket, exactly those its bet count counts: a lone
// match bets each option; as many matches as X with Y = 1 is one bet per
// option choice; otherwise every X-group bets every sub-group of each size
// its row lists, so a sub-group shared by two groups is bought twice.
void SingleBets(const Count& c, const std::vector<std::vector<std::uint32_t>>& matches,
                const std::vector<Choice>& choices, std::vector<Bet>& out) {
  // Writes the bets for one set of matches, given by their indexes: one bet for each way to pick
  // an option per match, so matches with 2 and 3 options give 6.
  auto emit = [&](std::span<const std::uint32_t> chosen, const std::string& pass) {
    std::vector<std::size_t> sizes;
    for (auto i : chosen) sizes.push_back(matches[i].size());
    Odometer(sizes, [&](const std::vector<std::size_t>& idx) {
      Bet bet;
      bool one = true;
      for (std::size_t j = 0; j < chosen.size(); ++j) {
        const std::uint32_t ch = matches[chosen[j]][idx[j]];
        one = one && choices[ch].play == choices[bet.items.empty() ? ch : bet.items[0]].play;
        bet.items.push_back(ch);
      }
      auto text = [&](std::uint32_t i) -> const std::string& { return one ? choices[i].plain : choices[i].mixed; };
      // The order is by text, so "10=3" comes before "2=1". Calc reads the items in this same
      // order, which keeps the SP values in the formula in step with the bet's text.
      std::sort(bet.items.begin(), bet.items.end(), [&](std::uint32_t a, std::uint32_t b) { return text(a) < text(b); });
      bet.play = one ? choices[bet.items[0]].play : std::string("ZHH");
      bet.text = bet.play;
      bet.text += '|';
      for (std::size_t j = 0; j < bet.items.size(); ++j) {
        if (j > 0) bet.text += ',';
        bet.text += text(bet.items[j]);
      }
      bet.text += '|';
      bet.text += pass;
      bet.text += '|';
      bet.pass = pass;
      out.push_back(std::move(bet));
    });
  };
  const auto m = static_cast<std::uint32_t>(matches.size());
  for (const auto& p : c.PassList) {
    if (m == 0) continue;
    if (m == 1) {
      // The ticket's own pass is ignored and the bet is written as 1*1. This runs once per listed
      // pass, so two passes bet the lone match twice.
      const std::uint32_t only[] = {0};
      emit(only, "1*1");
      continue;
    }
    // Taking all matches needs no table row, so this pass works even if the game's table lacks it.
    if (static_cast<std::int64_t>(m) == p.X && p.One()) {
      std::vector<std::uint32_t> all(m);
      for (std::uint32_t i = 0; i < m; ++i) all[i] = i;
      emit(all, p.String());
      continue;
    }
    const OnePass* row = Find(*c.Pass, p.String());
    if (row == nullptr || static_cast<std::int64_t>(m) < p.X) continue;
    const auto x = static_cast<std::uint32_t>(p.X);
    // With 4 matches and 3*4 there are 4 groups, and the row's sizes 2 and 3 give 3 pairs and 1
    // triple in each, 16 bets if every match has one option.
    comb_detail::ChooseLex(m, x, [&](const std::uint32_t* group, std::uint32_t) {
      const std::vector<std::uint32_t> g(group, group + x);
      for (auto k : row->Len) {
        const std::string pass = std::to_string(k) + "*1";
        comb_detail::ChooseLex(x, k, [&](const std::uint32_t* sub, std::uint32_t) {
          std::vector<std::uint32_t> chosen(k);
          // sub holds positions within the group, so they go through g: positions 0 and 2 of group
          // {1, 3, 4} are matches 1 and 4.
          for (std::uint32_t j = 0; j < k; ++j) chosen[j] = g[sub[j]];
          emit(chosen, pass);
        });
      }
    });
  }
}

}  // namespace

// On a bad record Result is emptied again, so a half-read map isn't left behind; Lines keeps what
// was read.
tw::Error HitParams::Unmarshal(const bj::value* v) {
  Lines.clear();
  Result.clear();
  if (v == nullptr || v->is_null()) return {};
  File file;
  if (auto err = file.Unmarshal(jsonf::Member(v, "file"))) return tw::Error("号码解析异常: " + err.message());
  Lines = jsonf::RemoveComments(file.Code);

  const bj::value* r = jsonf::Member(v, "result");
  if (r == nullptr) return {};
  if (!r->is_object()) return tw::Error("开奖信息解析异常: 类型错误，期望 JSON 对象");
  for (const auto& kv : r->get_object()) {
    spider::bjlot::Result rec;
    if (auto err = rec.Unmarshal(&kv.value())) {
      Result.clear();
      return tw::Error("开奖信息解析异常: 解析键 '" + std::string(kv.key()) + "' 失败: " + err.message());
    }
    Result.insert_or_assign(std::string(kv.key()), std::move(rec));
  }
  return {};
}

tw::Error Result::Split(const AwardFunc& rule, std::int64_t limit) {
  List.clear();
  Items.clear();
  BetItems.clear();
  Count c;
  c.Pass = rule.Pass != nullptr ? rule.Pass : &Passes();
  c.MaxMul = kMaxMul;
  c.Bonus = &dc::Bonus;
  if (auto err = c.SetCode(Code)) return err;
  std::vector<Choice> choices;
  auto matches = ChoicesOf(c, choices, Items);
  if (!matches) return matches.error();
  // A multiple below 1 buys nothing: List stays empty and the call succeeds.
  if (c.Mul < 1) return {};
  // Rounds up: 99 gives 98 / 99 + 1 = 1 chunk, 120 gives 119 / 99 + 1 = 2.
  const std::int64_t chunks = (c.Mul - 1) / kMaxMul + 1;
  if (limit < 0) limit = SplitLimit(Code.size() + 32);
  // Counted before a bet is built, so that an oversized ticket is refused before its bets take
  // memory.
  if (auto err = CheckExpansion(SatMul(c.BetCount(), chunks), "拆分注数", limit)) return err;

  std::vector<Bet> bets;
  SingleBets(c, *matches, choices, bets);
  // Where each bet's items start in BetItems. They are stored once per bet, and the details of all
  // its chunks share that range.
  std::vector<std::uint32_t> first;
  for (const auto& b : bets) {
    first.push_back(static_cast<std::uint32_t>(BetItems.size()));
    BetItems.insert(BetItems.end(), b.items.begin(), b.items.end());
  }
  List.reserve(bets.size() * static_cast<std::size_t>(chunks));
  for (std::int64_t b = c.Mul; b > 0;) {
    const std::int64_t mul = std::min(kMaxMul, b);
    const std::string m = std::to_string(mul);
    for (std::size_t i = 0; i < bets.size(); ++i) {
      Detail d;
      d.Type = bets[i].play;
      d.Pass = bets[i].pass;
      d.Code = bets[i].text + m;
      d.Mul = mul;
      d.First = first[i];
      d.Count = static_cast<std::uint32_t>(bets[i].items.size());
      List.push_back(std::move(d));
    }
    b -= mul;
  }
  return {};
}

// Judges the details Split made. An error returns at once, leaving totals that cover just the
// details before it.
tw::Error Result::Calc(const Results& results, const AwardFunc& rule) {
  Award = 0;
  BetCount = 0;
  WinCount = 0;
  // Each option's result, looked up once.
  std::vector<const spider::bjlot::Result*> found(Items.size(), nullptr);
  std::vector<char> looked(Items.size(), 0);
  std::vector<double> sps;
  for (auto& d : List) {
    sps.clear();
    bool won = true;
    for (std::uint32_t j = d.First; j < d.First + d.Count; ++j) {
      const std::uint32_t i = BetItems[j];
      if (!looked[i]) {
        looked[i] = 1;
        auto it = results.find(Items[i].Key);
        found[i] = it == results.end() ? nullptr : &it->second;
      }
      if (found[i] == nullptr) return tw::Error("奖号信息无效: [" + Items[i].Option + "]");
      const auto& r = *found[i];
      if (r.Win == "*" || r.Win == Items[i].Option) {
        sps.push_back(r.SP);
      } else {
        // The loop goes on after a miss, so a later match without a result still fails the check
        // even though the bet has lost.
        won = false;
      }
    }
    d.Award = 0;
    d.SP.clear();
    if (won) {
      d.Award = rule.Bonus(sps, d.Mul);
      d.SP = rule.Text(sps, d.Mul);
      WinCount += d.Mul;
    }
    Award += d.Award;
    BetCount += d.Mul;
  }
  // Sorting is possible because a detail carries its own range into BetItems, which isn't
  // reordered. Ties keep Split's order.
  std::stable_sort(List.begin(), List.end(), [](const Detail& a, const Detail& b) { return a.Award > b.Award; });
  return {};
}

// Splits all lines before valuing any, so a bad ticket on a later line is reported ahead of a
// missing result on an earlier one.
tw::Result<ResultList> Hit(const HitParams& params, const AwardFunc& rule) {
  ResultList out;
  out.List.reserve(params.Lines.size());
  // The whole file's bets stay in memory until they are valued: one limit
  // for all of them.
  const std::int64_t limit = SplitLimit(64);
  std::int64_t details = 0;
  for (const auto& line : params.Lines) {
    Result r;
    r.Code = line;
    // Passes on what is left of the limit: after 600 details of 1000, the next ticket may make
    // 400. It is held at 0 because a negative limit would make Split use its default instead.
    if (auto err = r.Split(rule, std::max<std::int64_t>(limit - details, 0))) return err;
    details = SatAdd(details, static_cast<std::int64_t>(r.List.size()));
    out.List.push_back(std::move(r));
  }
  for (auto& r : out.List) {
    if (auto err = r.Calc(params.Result, rule)) return err;
    out.Award += r.Award;
    out.BetCount += r.BetCount;
    out.WinCount += r.WinCount;
  }
  std::stable_sort(out.List.begin(), out.List.end(), [](const Result& a, const Result& b) {
    if (a.Award != b.Award) return a.Award > b.Award;
    return a.BetCount > b.BetCount;
  });
  return out;
}

void Detail::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("type");
  w.String(Type);
  w.Key("pass");
  w.String(Pass);
  w.Key("code");
  w.String(Code);
  w.Key("mul");
  w.Int(Mul);
  w.Key("award");
  w.Double(Award);
  w.Key("sp");
  w.String(SP);
  w.EndObject();
}

// Details are written as List holds them, so after Calc the best bet comes first.
void Result::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("bet_count");
  w.Int(BetCount);
  w.Key("win_count");
  w.Int(WinCount);
  w.Key("code");
  w.String(Code);
  w.Key("award");
  w.Double(Award);
  w.Key("list");
  w.BeginArray();
  for (const auto& d : List) d.WriteJSON(w);
  w.EndArray();
  w.EndObject();
}

void ResultList::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("list");
  w.BeginArray();
  for (const auto& r : List) r.WriteJSON(w);
  w.EndArray();
  w.Key("bet_count");
  w.Int(BetCount);
  w.Key("win_count");
  w.Int(WinCount);
  w.Key("award");
  w.Double(Award);
  w.EndObject();
}

}  // namespace tw::filter::utils::dc
