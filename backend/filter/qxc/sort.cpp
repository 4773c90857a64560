#include "backend/filter/qxc/sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <functional>
#include <utility>
#include <vector>

#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/buffer_list.h"
#include "backend/filter/utils/group_pool.h"

namespace tw::filter::qxc {

// Each score is computed on the workers and packed with its place into one
// word: the score's leading bits (as many as the place leaves room for),
// inverted so that ascending words give descending scores, above the place.
// Ascending words then order by the leading bits, places ascending on ties,
// in 8 bytes per combination and with no comparison leaving the word; a run
// of words whose leading bits agree while their scores do not (they differ
// only in the bits cut off) is put right by the full scores afterwards.
//
// The words are sorted in place, one run per worker, and the runs are merged
// straight into the places: the sort needs no second copy of the words, and
// the order is all that is kept of them.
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
  if (n >= (std::size_t{1} << 20)) {
    // The order is a run's peak: what the split and the conditions freed
    // goes back to the system before the words are taken.
    malloc_trim(0);
  }
  // The words' storage comes from the recycler and goes back to it for the
  // reorder that follows: the two never take fresh memory side by side.
  utils::detail::Bytes storage = utils::detail::TakeLarge(n * sizeof(std::uint64_t));
  storage.resize(n * sizeof(std::uint64_t));  // each word written by its worker
  std::uint64_t* const w = reinterpret_cast<std::uint64_t*>(storage.data());
  const std::size_t parts = n >= (std::size_t{1} << 16) ? static_cast<std::size_t>(utils::Workers()) * utils::kChunksPerWorker : 1;
  utils::RunSpread(parts, [&](std::size_t part) {
    for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) w[i] = lead(scoreOf(i)) | i;
  });
  const std::size_t runs = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(utils::Workers()), n / 65536));
  auto first = [&](std::size_t r) { return w + n * r / runs; };
  utils::RunSpread(runs, [&](std::size_t r) { std::sort(first(r), first(r + 1)); });

  // Each part of the output takes the words from one leading-bits bound up
  // to the next, taken from a sample of the runs: a run of equal leading
  // bits never crosses two parts, and the parts come out about even.
  std::vector<std::uint64_t> sample;
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t from = n * r / runs, len = n * (r + 1) / runs - from;
    for (std::size_t k = 0; k < 4 * parts; ++k) sample.push_back(w[from + len * k / (4 * parts)]);
  }
  std::sort(sample.begin(), sample.end());
  // cut[q * runs + r]: where part q starts in run r; at[q]: where in the
  // output.
  std::vector<std::size_t> cut((parts + 1) * runs), at(parts + 1, 0);
  for (std::size_t q = 0; q <= parts; ++q) {
    for (std::size_t r = 0; r < runs; ++r) {
      std::size_t c = n * (r + 1) / runs;
      if (q == 0) {
        c = n * r / runs;
      } else if (q < parts) {
        const std::uint64_t bound = sample[sample.size() * q / parts] & ~place;
        c = static_cast<std::size_t>(std::lower_bound(first(r), first(r + 1), bound) - w);
      }
      cut[q * runs + r] = c;
      if (q > 0) at[q] += c - n * r / runs;
    }
  }

  std::vector<std::uint32_t> idx(n);
  utils::RunSpread(parts, [&](std::size_t q) {
    // The part's runs merged through a heap of their next words.
    std::vector<std::pair<std::uint64_t, std::size_t>> heads;
    std::vector<std::size_t> next(runs), end(runs);
    for (std::size_t r = 0; r < runs; ++r) {
      next[r] = cut[q * runs + r];
      end[r] = cut[(q + 1) * runs + r];
      if (next[r] < end[r]) heads.emplace_back(w[next[r]], r);
    }
    const auto later = std::greater<std::pair<std::uint64_t, std::size_t>>();
    std::make_heap(heads.begin(), heads.end(), later);
    std::vector<std::pair<double, std::uint32_t>> tie;
    std::size_t out = at[q], from = out;
    std::uint64_t key = 0;
    // Places [from, out) share their leading bits; sorted by the full
    // scores where these differ.
    auto settle = [&]() {
      if (out - from < 2) return;
      const double top = scoreOf(idx[from]);
      std::size_t k = from + 1;
      while (k < out && scoreOf(idx[k]) == top) ++k;
      if (k == out) return;
      tie.clear();
      for (std::size_t j = from; j < out; ++j) tie.emplace_back(scoreOf(idx[j]), idx[j]);
      std::sort(tie.begin(), tie.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? y.first < x.first : x.second < y.second;
      });
      for (std::size_t j = from; j < out; ++j) idx[j] = tie[j - from].second;
    };
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), later);
      const auto [word, r] = heads.back();
      if (++next[r] < end[r]) {
        heads.back().first = w[next[r]];
        std::push_heap(heads.begin(), heads.end(), later);
      } else {
        heads.pop_back();
      }
      if (out == from || (word & ~place) != key) {
        settle();
        from = out;
        key = word & ~place;
      }
      idx[out++] = static_cast<std::uint32_t>(word & place);
    }
    settle();
  });
  utils::detail::PutLarge(std::move(storage));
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
