/*
 * Reads one ticket line into the fields of a Count and derives bet counts and match keys from
 * them. SetCode has to succeed first, because the other methods work only on what it stored.
 * BetCount turns the items into option counts and adds up PassBets over the pass types; a mixed
 * ticket goes through CountHH, which first merges the items of the same match.
 */
#include "backend/filter/utils/dc/count.h"

#include <algorithm>
#include <unordered_map>

#include "backend/filter/utils/dc/bets.h"
#include "libs/utils/parseint.h"

namespace tw::filter::utils::dc {

std::int64_t OptionCount(std::string_view item) {
  return static_cast<std::int64_t>(std::count(item.begin(), item.end(), '/')) + 1;
}

tw::Error Count::SetCode(std::string_view text) {
  const auto f = jc::Fields(text, '|');
  if (f.size() < 3) return tw::Error("无效号码: " + std::string(text) + " (至少需要 3 个字段，用 '|' 分隔)");
  Type = std::string(f[0]);
  Code.clear();
  for (auto item : jc::Fields(f[1], ',')) Code.emplace_back(item);
  Mul = 1;
  // A missing fourth field means multiple 1, while an empty one does not parse and is an error.
  // Later fields are ignored.
  if (f.size() > 3) {
    auto mul = libs::utils::ParseInt(f[3]);
    if (!mul) return tw::Error("无效倍数字段: " + std::string(f[3]) + " (必须为数字)");
    Mul = *mul;
  }
  PassList.clear();
  for (auto piece : jc::Fields(f[2], ',')) {
    jc::Pass p;
    if (auto err = p.Unmarshal(piece)) {
      return tw::Error("无效串关方式: " + std::string(piece) + ", 错误: " + err.message());
    }
    PassList.push_back(p);
  }
  if (Mixed()) {
    for (const auto& item : Code) {
      const std::size_t dash = item.find('-');
      // In "1-SPF=3/1" dash is 1 and end is 5, so "SPF" is looked up. With no later separator end
      // is npos, and substr runs to the end of the item.
      const std::size_t end = dash == std::string::npos ? dash : item.find_first_of("-=", dash + 1);
      if (dash == std::string::npos ||
          jc::ParseCodeType(std::string_view(item).substr(dash + 1, end - dash - 1)) == jc::kNone) {
        return tw::Error("无效玩法: " + item);
      }
    }
  }
  return {};
}

std::int64_t Count::BetCount() const {
  if (Mixed()) return CountHH();
  std::vector<std::int64_t> counts;
  counts.reserve(Code.size());
  for (const auto& item : Code) counts.push_back(OptionCount(item));
  std::int64_t total = 0;
  // Items 1=3/1, 2=0 and 3=3/1/0 give counts 2, 1, 3, so pass 2*1 adds 2*1 + 2*3 + 1*3 = 11.
  for (const auto& p : PassList) total = SatAdd(total, PassBets(*Pass, p.X, p.Y, counts));
  return total;
}

std::int64_t Count::CountHH() const {
  std::vector<std::int64_t> counts;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const auto& item : Code) {
    const std::string_view s(item);
    const std::size_t dash = s.find('-');
    const std::string_view key = s.substr(0, dash);
    std::string_view play = dash == std::string_view::npos ? s : s.substr(dash + 1);
    play = play.substr(0, play.find('-'));
    // Items sharing a key add to one count, so two plays of a match are never combined with each
    // other: 1-SPF=3/1 and 1-RSP=0 make one match of 3 options. The map's keys are views into
    // Code, which stays unchanged here.
    auto [it, fresh] = at.emplace(key, counts.size());
    if (fresh) counts.push_back(0);
    counts[it->second] = SatAdd(counts[it->second], OptionCount(play));
  }
  std::int64_t total = 0;
  for (const auto& p : PassList) total = SatAdd(total, PassBets(*Pass, p.X, p.Y, counts));
  return total;
}

std::vector<std::string> Count::GetMatchIDs() const {
  std::vector<std::string> out;
  for (const auto& item : Code) {
    std::size_t from = 0;
    std::vector<std::string_view> pieces;
    const std::string_view s(item);
    while (from <= s.size() && pieces.size() < 2) {
      const std::size_t at = s.find_first_of("=-", from);
      const auto piece = s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
      // Empty pieces are skipped, so "==e=f" still yields "e".
      if (!piece.empty()) pieces.push_back(piece);
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
    // An item with fewer than two pieces, such as "c" or "d=", is left out, so positions in the
    // result need not match those in Code.
    if (pieces.size() >= 2) out.emplace_back(pieces[0]);
  }
  return out;
}

}  // namespace tw::filter::utils::dc
