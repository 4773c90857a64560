#include "backend/filter/qxc/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "backend/filter/omit/leveldb/leveldb.h"

namespace tw::filter::qxc {

namespace {

// The order of the n scores, largest first and equal scores in set order:
// each score computed once and sorted beside its place in one contiguous
// list, so the comparisons read neighbouring memory instead of scattered
// places.
template <class ScoreOf>
std::vector<std::uint32_t> HotOrder(std::size_t n, ScoreOf&& scoreOf) {
  struct Entry {
    double score;
    std::uint32_t at;
  };
  std::vector<Entry> e(n);
  for (std::size_t i = 0; i < n; ++i) e[i] = {scoreOf(i), static_cast<std::uint32_t>(i)};
  std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) {
    return a.score != b.score ? b.score < a.score : a.at < b.at;
  });
  std::vector<std::uint32_t> idx(e.size());
  for (std::size_t i = 0; i < e.size(); ++i) idx[i] = e[i].at;
  return idx;
}

}  // namespace

tw::Error HotBy::Init(lot::ID id, std::int64_t issue, const utils::Code& co, PositionHitFunc ht, int n) {
  if (!odb_) {
    auto db = omit::leveldb::InstalledDB(id);
    if (!db) return db.error();
    odb_ = *db;
  }
  if (issue != 0) {
    auto prev = utils::PreviousIssue(id, issue);
    if (!prev) return prev.error();
    issue = *prev;
  }
  std::vector<std::vector<std::uint32_t>> counts;
  std::uint32_t e = 0;
  for (int i = 0; i < n; ++i) {
    auto item = odb_->QueryHit(ht(i), issue, &co);
    if (!item) return tw::Errorf("%lld 期遗漏数据空白", static_cast<long long>(issue));
    counts.push_back(std::move(item->Count));
    for (std::uint32_t c : counts.back()) e = std::max(e, c);
  }
  Hot.assign(counts.size(), {});
  term_.assign(counts.size(), {});
  for (std::size_t i = 0; i < counts.size(); ++i) {
    for (std::uint32_t c : counts[i]) {
      const double h = e == 0 ? 0.0 : static_cast<double>(c) / e;
      Hot[i].push_back(h);
      // 0 log 0 is taken as its limit, 0, so every score is a number.
      term_[i].push_back(h > 0 ? -h * std::log2(h) : 0.0);
    }
  }
  return {};
}

std::int64_t HotBy::Index(const utils::FCode& set, const utils::ByteBuffer& c) {
  const auto want = c.Numbers();
  for (std::size_t i = 0; i < set.List.size(); ++i) {
    const auto b = set.List.Numbers(i);
    if (b.size() == want.size() && std::equal(b.begin(), b.end(), want.begin())) return static_cast<std::int64_t>(i) + 1;
  }
  return 0;
}

tw::Error FilterSortHot::ExecuteMulti(utils::FCode& set) {
  set.Flush();
  HotBy by;
  if (auto err = by.Init(ID, Issue(), *Co, Ht, N)) return err;
  const std::size_t n = set.List.size();
  if (n > 1) {
    const std::vector<std::uint32_t> idx = HotOrder(n, [&](std::size_t i) { return by.Score(set.List.Numbers(i)); });
    set.List.Permute(idx);
  }
  Args->RemainCount.Set(set.Count);
  return {};
}

utils::ModuleNew FilterSortHotNew(lot::ID id, int n, PositionHitFunc ht, std::shared_ptr<utils::Code> co) {
  return [id, n, ht, co]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterSortHot>(id, n, ht, co); };
}

}  // namespace tw::filter::qxc
