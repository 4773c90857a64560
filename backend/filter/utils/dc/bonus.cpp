// The bonus range of a ticket from SP values, and the bonus of one bet.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "backend/filter/utils/dc/bets.h"
#include "backend/filter/utils/dc/count.h"

namespace tw::filter::utils::dc {

namespace {

using Lists = std::vector<std::vector<double>>;

// The bonuses of every k-subset of the lists from position from on, each
// taking one value per chosen list, the product built in list order.
double SubsetBonus(const Lists& lists, std::size_t from, std::int64_t k, double prod, BonusFunc bonus) {
  if (k == 0) return bonus(prod);
  double sum = 0;
  for (std::size_t i = from; i + static_cast<std::size_t>(k) <= lists.size(); ++i) {
    for (double v : lists[i]) sum += SubsetBonus(lists, i + 1, k - 1, prod * v, bonus);
  }
  return sum;
}

// The valued bets of one pass over per-match value lists, as the bet count
// counts them: each k-subset stands for the C(m - k, x - k) groups holding it.
double Money(const PassTable& table, const jc::Pass& p, const Lists& lists, BonusFunc bonus) {
  const auto m = static_cast<std::int64_t>(lists.size());
  if (m == 0) return 0;
  if (m == 1) {
    double sum = 0;
    for (double v : lists[0]) sum += bonus(v);
    return sum;
  }
  if (m == p.X && p.One()) return SubsetBonus(lists, 0, m, 1, bonus);
  const OnePass* row = Find(table, p.String());
  if (row == nullptr || m < p.X) return 0;
  double sum = 0;
  for (auto k : row->Len) sum += static_cast<double>(Choose(m - k, p.X - k)) * SubsetBonus(lists, 0, k, 1, bonus);
  return sum;
}

// The number of products Money evaluates.
std::int64_t MoneySize(const PassTable& table, const jc::Pass& p, std::span<const std::int64_t> sizes) {
  const auto m = static_cast<std::int64_t>(sizes.size());
  if (m <= 1 || (m == p.X && p.One())) return PassBets(table, p.X, p.Y, sizes);
  const OnePass* row = Find(table, p.String());
  if (row == nullptr || m < p.X) return 0;
  std::int64_t n = 0;
  for (auto k : row->Len) n = SatAdd(n, ElementarySum(sizes, k));
  return n;
}

}  // namespace

tw::Result<BonusRange> Count::MaxBonus(const SpMap& sp) const {
  const BonusFunc bonus = Bonus != nullptr ? Bonus : &dc::Bonus;
  // Per SP key its lowest and highest value; a list with no number counts
  // as SP 1, like a match without a record.
  auto range = [&](const std::vector<double>& values) {
    double lo = NAN, hi = NAN;
    for (double v : values) {
      if (std::isnan(v)) continue;
      lo = std::isnan(lo) ? v : std::min(lo, v);
      hi = std::isnan(hi) ? v : std::max(hi, v);
    }
    return std::isnan(lo) ? std::pair{1.0, 1.0} : std::pair{lo, hi};
  };
  Lists high, low;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const auto& item : Code) {
    const std::string_view s(item);
    const std::string_view key = s.substr(0, s.find_first_of("-="));
    const std::string_view head = s.substr(0, s.find('='));
    std::vector<std::string> lookups;
    if (s.find('-') == std::string_view::npos) lookups.push_back(std::string(head) + "-" + Type);
    lookups.emplace_back(head);
    for (const auto& l : lookups) {
      auto it = sp.find(l);
      if (it == sp.end()) continue;
      auto [pos, fresh] = at.emplace(key, high.size());
      if (fresh) {
        high.emplace_back();
        low.emplace_back();
      }
      const auto [lo, hi] = range(it->second);
      high[pos->second].push_back(hi);
      low[pos->second].push_back(lo);
    }
  }
  std::vector<std::int64_t> sizes;
  for (const auto& h : high) sizes.push_back(static_cast<std::int64_t>(h.size()));
  std::int64_t n = 0;
  for (const auto& p : PassList) n = SatAdd(n, MoneySize(*Pass, p, sizes));
  if (auto err = CheckSize(SatMul(n, 2), "计算注数")) return err;

  double hi = 0, lo = 0;
  for (const auto& p : PassList) {
    hi += Money(*Pass, p, high, bonus);
    lo += Money(*Pass, p, low, bonus);
  }
  const auto mul = static_cast<double>(Mul);
  return BonusRange{Mul, lo * mul, hi * mul};
}

double Count::OneBonus(std::string_view text, const SpItems& sp) const {
  jc::Code code;
  if (code.Unmarshal(text)) return 0;
  double p = 1;
  for (const auto& item : code.Items) {
    auto it = sp.find(item->Key);
    const spider::bjlot::SpItem* rec = it == sp.end() ? nullptr : &it->second;
    p *= GetJcZqSp(rec, item->Type, item->Code.empty() ? std::string_view() : std::string_view(item->Code[0]));
  }
  return (Bonus != nullptr ? Bonus : &dc::Bonus)(p);
}

}  // namespace tw::filter::utils::dc
