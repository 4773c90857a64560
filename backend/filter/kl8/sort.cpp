#include "backend/filter/kl8/sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "backend/filter/omit/leveldb/leveldb.h"

namespace tw::filter::kl8 {

namespace {

// The largest entry that is a number; the first entry when none is.
template <class T>
double Largest(const std::vector<T>& v, std::size_t n) {
  double top = std::nan("");
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(v[i]);
    if (!std::isnan(x) && (std::isnan(top) || x > top)) top = x;
  }
  return std::isnan(top) && n > 0 ? static_cast<double>(v[0]) : top;
}

double XLogX(double x) { return x * std::log2(x); }

}  // namespace

void HotBy::Fill(const omit::Item& s) {
  const std::size_t n = std::min({s.Count.size(), s.Mean.size(), s.Value.size(), Count.size() - 1});
  const double c = Largest(s.Count, n), a = Largest(s.Mean, n), v = Largest(s.Value, n);
  Count.fill(0);
  Avg.fill(0);
  Value.fill(0);
  term_.fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    Count[i + 1] = s.Count[i] / c;
    Avg[i + 1] = s.Mean[i] / a;
    Value[i + 1] = s.Value[i] == 0 ? 0.03 : s.Value[i] / v;
    double t = 0;
    for (double x : {Count[i + 1], Avg[i + 1], Value[i + 1]}) {
      const double p = XLogX(x);
      if (!std::isnan(p)) t -= p;
    }
    term_[i + 1] = t;
  }
}

double HotBy::Ratio(int n) const {
  if (n < 1 || n >= static_cast<int>(Count.size())) return 0;
  const auto i = static_cast<std::size_t>(n);
  return -(XLogX(Count[i]) + XLogX(Avg[i]) + XLogX(Value[i]));
}

double HotBy::Sum(std::span<const std::uint8_t> numbers) const {
  double s = 0;
  for (std::uint8_t n : numbers) s += Ratio(n);
  return s;
}

bool HotBy::By(const utils::ByteBuffer& a, const utils::ByteBuffer& b) const {
  // A comparison with a NaN is false, so a bet holding a never-hit number
  // is neither before nor after any other.
  return Sum(a.Numbers()) < Sum(b.Numbers());
}

tw::Error FilterSortHot::ExecuteMulti(utils::FCode& set) {
  auto db = omit::leveldb::InstalledDB(ID);
  if (!db) return db.error();
  auto prev = Previous(ID);
  if (!prev) return prev.error();
  auto item = (*db)->QueryHit(*Ht, *prev, Co.get());
  if (!item) return tw::Errorf("%lld 期遗漏数据空白", static_cast<long long>(*prev));
  HotBy by;
  by.Fill(*item);
  set.Flush();
  const std::size_t n = set.List.size();
  if (n > 1) {
    // Scores first: sorting on By itself would compare NaN sums, which
    // is no strict weak order.
    std::vector<double> score(n);
    for (std::size_t i = 0; i < n; ++i) score[i] = by.Score(set.List.Numbers(i));
    std::vector<std::uint32_t> idx(n);
    std::iota(idx.begin(), idx.end(), 0u);
    std::stable_sort(idx.begin(), idx.end(), [&score](std::uint32_t a, std::uint32_t b) { return score[a] < score[b]; });
    set.List.Permute(idx);
  }
  Args->RemainCount.Set(set.Count);
  return {};
}

}  // namespace tw::filter::kl8
