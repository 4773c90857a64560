#include "backend/filter/utils/dc/hit.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/dc/bets.h"
#include "backend/filter/utils/dc/count.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/sources.h"

namespace tw::filter::utils::dc {

namespace {

namespace bj = boost::json;

constexpr std::int64_t kMaxMul = 99;

// One way a match can enter a bet: one option of one of its plays.
struct Choice {
  std::string play;
  std::string plain;  // KEY=OPT
  std::string mixed;  // KEY-PLAY=OPT
};
using Matches = std::vector<std::vector<Choice>>;

// The matches of a ticket with every option of every play they hold. A
// plain ticket's items are its matches; a mixed ticket's items are grouped
// by match key, since a bet takes one play per match.
tw::Result<Matches> ChoicesOf(const Count& c) {
  Matches out;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const auto& item : c.Code) {
    const std::string_view s(item);
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return tw::Error("无效格式:" + item);
    std::string_view key = s.substr(0, eq);
    std::string play = c.Type;
    std::size_t slot = out.size();
    if (c.Mixed()) {
      const std::size_t dash = s.find('-');  // SetCode made sure it is there
      const std::string_view after = s.substr(dash + 1);
      play = std::string(after.substr(0, after.find_first_of("-=")));
      key = s.substr(0, dash);
      auto [it, fresh] = at.emplace(key, out.size());
      slot = it->second;
      if (fresh) out.emplace_back();
    } else {
      out.emplace_back();
    }
    for (auto opt : jc::Fields(s.substr(eq + 1), '/')) {
      Choice ch;
      ch.play = play;
      ch.plain = std::string(key) + "=" + std::string(opt);
      ch.mixed = std::string(key) + "-" + play + "=" + std::string(opt);
      out[slot].push_back(std::move(ch));
    }
  }
  return out;
}

// The single bets "PLAY|ITEMS|k*1|" of a ticket, exactly those its bet count
// counts: a lone match bets each option; as many matches as X with Y = 1 is
// one bet per option choice; otherwise every X-group bets every sub-group of
// each size its row lists, so a sub-group shared by two groups is bought
// twice.
void SingleBets(const Count& c, const Matches& matches, std::vector<std::string>& out) {
  auto emit = [&](std::span<const std::uint32_t> chosen, const std::string& pass) {
    std::vector<std::size_t> sizes;
    for (auto i : chosen) sizes.push_back(matches[i].size());
    Odometer(sizes, [&](const std::vector<std::size_t>& idx) {
      bool one = true;
      for (std::size_t j = 1; j < chosen.size(); ++j) {
        one = one && matches[chosen[j]][idx[j]].play == matches[chosen[0]][idx[0]].play;
      }
      std::vector<std::string> items;
      for (std::size_t j = 0; j < chosen.size(); ++j) {
        const Choice& ch = matches[chosen[j]][idx[j]];
        items.push_back(one ? ch.plain : ch.mixed);
      }
      std::sort(items.begin(), items.end());
      std::string bet = one ? matches[chosen[0]][idx[0]].play : std::string("ZHH");
      bet += '|';
      for (std::size_t j = 0; j < items.size(); ++j) {
        if (j > 0) bet += ',';
        bet += items[j];
      }
      bet += '|';
      bet += pass;
      bet += '|';
      out.push_back(std::move(bet));
    });
  };
  const auto m = static_cast<std::uint32_t>(matches.size());
  for (const auto& p : c.PassList) {
    if (m == 0) continue;
    if (m == 1) {
      const std::uint32_t only[] = {0};
      emit(only, "1*1");
      continue;
    }
    if (static_cast<std::int64_t>(m) == p.X && p.One()) {
      std::vector<std::uint32_t> all(m);
      for (std::uint32_t i = 0; i < m; ++i) all[i] = i;
      emit(all, p.String());
      continue;
    }
    const OnePass* row = Find(*c.Pass, p.String());
    if (row == nullptr || static_cast<std::int64_t>(m) < p.X) continue;
    const auto x = static_cast<std::uint32_t>(p.X);
    comb_detail::ChooseLex(m, x, [&](const std::uint32_t* group, std::uint32_t) {
      const std::vector<std::uint32_t> g(group, group + x);
      for (auto k : row->Len) {
        const std::string pass = std::to_string(k) + "*1";
        comb_detail::ChooseLex(x, k, [&](const std::uint32_t* sub, std::uint32_t) {
          std::vector<std::uint32_t> chosen(k);
          for (std::uint32_t j = 0; j < k; ++j) chosen[j] = g[sub[j]];
          emit(chosen, pass);
        });
      }
    });
  }
}

std::string OptionList(const std::vector<std::string>& options) {
  std::string s = "[";
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) s += ' ';
    s += options[i];
  }
  s += ']';
  return s;
}

}  // namespace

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

tw::Error Result::Split(const AwardFunc& rule) {
  List.clear();
  Count c;
  c.Pass = rule.Pass != nullptr ? rule.Pass : &Passes();
  c.MaxMul = kMaxMul;
  c.Bonus = &dc::Bonus;
  if (auto err = c.SetCode(Code)) return err;
  auto matches = ChoicesOf(c);
  if (!matches) return matches.error();
  if (c.Mul < 1) return {};
  const std::int64_t chunks = (c.Mul - 1) / kMaxMul + 1;
  if (auto err = CheckExpansion(SatMul(c.BetCount(), chunks), Code.size() + 32, "拆分注数")) return err;

  std::vector<std::string> bets;
  SingleBets(c, *matches, bets);
  List.reserve(bets.size() * static_cast<std::size_t>(chunks));
  for (std::int64_t b = c.Mul; b > 0;) {
    const std::int64_t mul = std::min(kMaxMul, b);
    const std::string m = std::to_string(mul);
    for (const auto& bet : bets) {
      Detail d;
      d.Code = bet + m;
      if (auto err = d.Bet.Unmarshal(d.Code)) return err;
      d.Type = jc::String(d.Bet.CType);
      d.Pass = d.Bet.Pass.String();
      d.Mul = d.Bet.Mul;
      List.push_back(std::move(d));
    }
    b -= mul;
  }
  return {};
}

tw::Error Result::Calc(const Results& results, const AwardFunc& rule) {
  Award = 0;
  BetCount = 0;
  WinCount = 0;
  std::vector<double> sps;
  std::string key;
  for (auto& d : List) {
    sps.clear();
    bool won = true;
    for (const auto& item : d.Bet.Items) {
      key = jc::String(item->Type);
      key += '_';
      key += item->Key;
      auto it = results.find(key);
      if (it == results.end()) return tw::Error("奖号信息无效: " + OptionList(item->Code));
      const auto& r = it->second;
      if (r.Win == "*" || (!item->Code.empty() && r.Win == item->Code[0])) {
        sps.push_back(r.SP);
      } else {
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
  std::stable_sort(List.begin(), List.end(), [](const Detail& a, const Detail& b) { return a.Award > b.Award; });
  return {};
}

tw::Result<ResultList> Hit(const HitParams& params, const AwardFunc& rule) {
  ResultList out;
  out.List.reserve(params.Lines.size());
  std::int64_t details = 0;
  for (const auto& line : params.Lines) {
    Result r;
    r.Code = line;
    if (auto err = r.Split(rule)) return err;
    // The whole file's bets stay in memory until they are valued.
    details = SatAdd(details, static_cast<std::int64_t>(r.List.size()));
    if (auto err = CheckExpansion(details, line.size() + 32, "拆分注数")) return err;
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
