/*
 * Turns a draw into the keys it hits and says how many combinations of a zone share each key. The
 * constructors fix lengths, counts and cycles, using Choose where these are not given; HitOf then
 * takes a buffer with one entry per key and writes 0 at each key hit. ValueDim shifts its keys by
 * the smallest value the zone allows, while TupleDim finds them in tables that Init builds on the
 * first HitOf.
 */
#include "backend/filter/ssq/omit/omit.h"

#include <algorithm>

#include "backend/filter/utils/combinatorics.h"

namespace tw::filter::ssq::omit {

std::int64_t Choose(int n, int k) {
  if (k < 0 || n < k) return 0;
  const int j = std::min(k, n - k);
  std::int64_t v = 1;
  // After step i, v is C(n - j + i, i), so each division is exact as long as the multiplication
  // comes first. Choose(5, 3) takes j = 2: 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10.
  for (int i = 1; i <= j; ++i) v = v * (n - j + i) / i;
  return v;
}

// ---- numbers ----

NumberDim::NumberDim(std::string bucket, int n, int pick, std::size_t from, std::size_t to)
    : bucket_(std::move(bucket)),
      n_(n),
      from_(from),
      to_(to),
      num_(Choose(n - 1, pick - 1)),
      cycle_(static_cast<double>(Choose(n, pick)) / static_cast<double>(num_)) {}

NumberDim::NumberDim(std::string bucket, int n, std::size_t from, std::size_t to, std::int64_t num, double cycle)
    : bucket_(std::move(bucket)), n_(n), from_(from), to_(to), num_(num), cycle_(cycle) {}

OmitBuffer NumberDim::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = filter::omit::GetOmitBuffer(static_cast<std::size_t>(n_));
  for (std::size_t i = from_; i < to_ && i < numbers.size(); ++i) {
    const int v = numbers[i];
    if (v >= 1 && v <= n_) b[static_cast<std::size_t>(v - 1)] = 0;
  }
  return b;
}

// ---- values ----

ValueDim::ValueDim(std::string bucket, Kind kind, int n, int pick, std::size_t reads)
    : bucket_(std::move(bucket)), kind_(kind), reads_(reads), total_(Choose(n, pick)) {
  switch (kind) {
    case Kind::kSum: {
      // ways[k][s]: k-sets of the numbers so far with sum s.
      const int top = pick * n;
      std::vector<std::vector<std::int64_t>> ways(static_cast<std::size_t>(pick + 1),
                                                  std::vector<std::int64_t>(static_cast<std::size_t>(top + 1), 0));
      ways[0][0] = 1;
      for (int v = 1; v <= n; ++v) {
        // k runs downwards so that row k - 1 does not yet include v when it is read; upwards, a
        // set could take v twice.
        for (int k = pick; k >= 1; --k) {
          for (int s = top; s >= v; --s) ways[k][s] += ways[k - 1][s - v];
        }
      }
      lowest_ = pick * (pick + 1) / 2;
      // The sum of the pick largest numbers: for six of 33, 198 - 15 = 183, which with the lowest
      // sum 21 makes 163 keys.
      const int highest = pick * n - pick * (pick - 1) / 2;
      for (int s = static_cast<int>(lowest_); s <= highest; ++s) counts_.push_back(ways[pick][s]);
      break;
    }
    case Kind::kSpan:
      // The smallest number m and the span s fix both ends: n - s choices
      // of m, C(s - 1, pick - 2) of the numbers between.
      lowest_ = pick - 1;
      for (int s = pick - 1; s <= n - 1; ++s) counts_.push_back((n - s) * Choose(s - 1, pick - 2));
      break;
    case Kind::kLargest:
      lowest_ = pick;
      for (int m = pick; m <= n; ++m) counts_.push_back(Choose(m - 1, pick - 1));
      break;
    case Kind::kSmallest:
      lowest_ = 1;
      // m stops where just pick - 1 larger numbers remain: at 28 for six of 33.
      for (int m = 1; m <= n - pick + 1; ++m) counts_.push_back(Choose(n - m, pick - 1));
      break;
  }
}

std::int64_t ValueDim::Num(int k) const {
  return k >= 0 && static_cast<std::size_t>(k) < counts_.size() ? counts_[static_cast<std::size_t>(k)] : 0;
}

double ValueDim::Cycle(int k) const {
  const std::int64_t num = Num(k);
  return num == 0 ? 0 : static_cast<double>(total_) / static_cast<double>(num);
}

std::int64_t ValueDim::Value(std::span<const std::uint8_t> numbers) const {
  // first() must not ask for more than the span holds, so a list shorter than reads_ is read
  // whole.
  const auto read = numbers.first(reads_ == 0 ? numbers.size() : std::min(reads_, numbers.size()));
  if (read.empty()) return -1;
  const auto [lo, hi] = std::minmax_element(read.begin(), read.end());
  switch (kind_) {
    case Kind::kSum: {
      std::int64_t s = 0;
      for (std::uint8_t v : read) s += v;
      return s;
    }
    case Kind::kSpan: return *hi - *lo;
    case Kind::kLargest: return *hi;
    case Kind::kSmallest: return *lo;
  }
  return -1;
}

OmitBuffer ValueDim::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = filter::omit::GetOmitBuffer(counts_.size());
  // An empty list has value -1, which is below lowest_, so k is negative and no entry is marked.
  // For six of 33, sum 183 gives key 183 - 21 = 162.
  const std::int64_t k = Value(numbers) - lowest_;
  if (k >= 0 && static_cast<std::size_t>(k) < b.size()) b[static_cast<std::size_t>(k)] = 0;
  return b;
}

// ---- tuples ----

TupleDim::TupleDim(std::string bucket, int n, int pick, int t, std::vector<std::uint8_t> places)
    : bucket_(std::move(bucket)),
      n_(n),
      t_(t),
      len_(static_cast<int>(Choose(n, t))),
      places_(std::move(places)),
      num_(Choose(n - t, pick - t)),
      cycle_(static_cast<double>(Choose(n, pick)) / static_cast<double>(num_)) {}

TupleDim::TupleDim(std::string bucket, int n, int t, std::vector<std::uint8_t> places, std::int64_t num, double cycle)
    : bucket_(std::move(bucket)),
      n_(n),
      t_(t),
      len_(static_cast<int>(Choose(n, t))),
      places_(std::move(places)),
      num_(num),
      cycle_(cycle) {}

// call_once lets threads share one const object: callers that arrive during the build wait for it,
// and afterwards the tables are only read.
void TupleDim::Init() const {
  std::call_once(o_, [this] {
    index2m_ = utils::Combinations(places_, t_);
    std::size_t size = 1;
    for (int i = 0; i < t_; ++i) size *= static_cast<std::size_t>(n_ + 1);
    key_.assign(size, -1);
    // Every ascending tuple of 1..N in lexicographic order, numbered from 0.
    std::vector<std::uint8_t> numbers(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) numbers[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    std::int32_t next = 0;
    utils::Combinations(numbers, t_, [&](std::span<const std::uint8_t> tuple) {
      std::size_t at = 0;
      // The tuple is read as digits in base n + 1: with n = 33, the pair 1, 2 lands at 1 * 34 + 2
      // = 36 and gets key 0.
      for (std::uint8_t v : tuple.first(static_cast<std::size_t>(t_))) at = at * static_cast<std::size_t>(n_ + 1) + v;
      key_[at] = next++;
    });
  });
}

OmitBuffer TupleDim::HitOf(std::span<const std::uint8_t> numbers) const {
  Init();
  OmitBuffer b = filter::omit::GetOmitBuffer(static_cast<std::size_t>(len_));
  for (const auto& tuple : index2m_) {
    std::size_t at = 0;
    bool inside = true;
    for (std::uint8_t p : tuple) {
      const int v = p < numbers.size() ? numbers[p] : 0;
      // A place past the end of the list reads as 0, which is outside the zone. From then on the
      // digits are 0, which keeps the index within the table, and the tuple is dropped.
      if (v < 1 || v > n_) inside = false;
      at = at * static_cast<std::size_t>(n_ + 1) + static_cast<std::size_t>(inside ? v : 0);
    }
    if (!inside) continue;
    const std::int32_t k = key_[at];
    if (k >= 0) b[static_cast<std::size_t>(k)] = 0;
  }
  return b;
}

}  // namespace tw::filter::ssq::omit
