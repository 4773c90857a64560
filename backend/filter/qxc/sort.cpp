#include "backend/filter/qxc/sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/buffer_list.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/parallel_sort.h"

namespace tw::filter::qxc {

// Each score is computed on the workers and packed with its place into one
// word: the score's leading bits (as many as the place leaves room for),
// inverted so that ascending words give descending scores, above the place.
// Ascending words then order by the leading bits, places ascending on ties,
// in 8 bytes per combination and with no comparison leaving the word; a run
// of words whose leading bits agree while their scores do not (they differ
// only in the bits cut off) is put right by the full scores afterwards.
std::vector<std::uint32_t> HotOrder(std::size_t n, const std::function<double(std::size_t)>& scoreOf) {
  if (n == 0) return {};
  const int s = std::max(1, static_cast<int>(std::bit_width(n - 1)));
  const std::uint64_t place = (std::uint64_t{1} << s) - 1;
  // The score's bits as an unsigned number of the same order; -0 is taken
  // as 0 first, as the comparison of scores takes them.
  auto lead = [s](double x) {
    if (x == 0) x = 0;
    const auto u = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t ordered = (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
    return (~ordered >> s) << s;
  };
  std::vector<std::uint64_t, utils::detail::Unfilled<std::uint64_t>> w(n);  // each written by its worker
  const std::size_t parts = n >= (std::size_t{1} << 16) ? static_cast<std::size_t>(utils::Workers()) * utils::kChunksPerWorker : 1;
  utils::RunSpread(parts, [&](std::size_t part) {
    for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) w[i] = lead(scoreOf(i)) | i;
  });
  utils::SortOnWorkers(w, std::less<std::uint64_t>());
  // Runs of equal leading bits, each put right by the part in which it
  // starts: first where each part's first run starts (reading only), then
  // each part rewrites the places of its own runs alone.
  auto key = [&](std::size_t p) { return w[p] & ~place; };
  std::vector<std::size_t> starts(parts + 1, n);
  utils::RunSpread(parts, [&](std::size_t part) {
    std::size_t a = n * part / parts;
    while (a > 0 && a < n && key(a - 1) == key(a)) ++a;
    starts[part] = a;
  });
  utils::RunSpread(parts, [&](std::size_t part) {
    std::vector<std::pair<double, std::uint32_t>> run;
    for (std::size_t a = starts[part], end = starts[part + 1]; a < end;) {
      std::size_t b = a + 1;
      while (b < end && key(b) == key(a)) ++b;
      if (b - a > 1) {
        const double first = scoreOf(w[a] & place);
        std::size_t k = a + 1;
        while (k < b && scoreOf(w[k] & place) == first) ++k;
        if (k < b) {
          run.clear();
          for (std::size_t j = a; j < b; ++j) run.emplace_back(scoreOf(w[j] & place), static_cast<std::uint32_t>(w[j] & place));
          std::sort(run.begin(), run.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? y.first < x.first : x.second < y.second;
          });
          for (std::size_t j = a; j < b; ++j) w[j] = key(j) | run[j - a].second;
        }
      }
      a = b;
    }
  });
  std::vector<std::uint32_t> idx(n);
  utils::RunSpread(parts, [&](std::size_t part) {
    for (std::size_t p = n * part / parts, to = n * (part + 1) / parts; p < to; ++p) idx[p] = static_cast<std::uint32_t>(w[p] & place);
  });
  return idx;
}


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
