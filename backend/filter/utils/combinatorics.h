// Enumerators that turn compound bets into single bets, a big binomial count
// and the splitting of a position text. Enumeration orders are a contract:
// codecs' splits, and everything saved from them, come out in these orders.
//
// The enumerators hand each single bet's bytes to a sink, a callable taking
// std::span<const std::uint8_t> (valid only during the call), so a caller can
// copy them straight into its own flat storage with no per-bet allocation. A
// sink that has Reserve(std::uint64_t records) is told the number of records
// first where the count is known up front.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::filter::utils {

// A position outside the chosen subset: the single bet holds this byte there.
inline constexpr std::uint8_t kNotPlayed = 254;

// The values allowed at one position (a match, a digit place), in order.
using ChoiceList = std::vector<std::uint8_t>;
// One choice list per position; also the form of a row of Comb/CombValue.
using ChoiceLists = std::vector<ChoiceList>;

template <class S>
concept RecordSink = std::invocable<S&, std::span<const std::uint8_t>>;

// Per-position lists: indexable, each entry viewable as bytes (ChoiceLists,
// a span of spans, ...).
template <class L>
concept PositionLists = requires(const L& l, std::size_t i) {
  { l.size() } -> std::convertible_to<std::size_t>;
  std::span<const std::uint8_t>(l[i]);
};

// Appends every record to one byte buffer, back to back.
class AppendBytes {
 public:
  AppendBytes(std::vector<std::uint8_t>& out, std::size_t recordLen) : out_(out), len_(recordLen) {}
  void Reserve(std::uint64_t records) { out_.reserve(out_.size() + records * len_); }
  void operator()(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t len_;
};

// Writes every record back to back into storage the caller has sized.
struct WriteBytes {
  std::uint8_t* p;
  void operator()(std::span<const std::uint8_t> b) {
    if (!b.empty()) std::memcpy(p, b.data(), b.size());
    p += b.size();
  }
};

// C(n, k) exactly; 0 when n < k, n < 0 or k < 0.
boost::multiprecision::cpp_int CountBig(std::int64_t n, std::int64_t k);

// Every k-element selection of items, in lexicographic order of the item
// positions; nothing when k < 1 or k exceeds the number of items.
std::vector<std::vector<std::uint8_t>> Combinations(std::span<const std::uint8_t> items, int k);
template <RecordSink Sink>
void Combinations(std::span<const std::uint8_t> items, int k, Sink&& sink);

// One row per choice of k of the positions (lexicographic), the others holding
// the not-played mark; with k >= the number of positions the lists themselves
// are the single row. Appends to rows.
void Comb(const ChoiceLists& lists, std::vector<ChoiceLists>& rows, int k);

// The rows for every choice of k of the allowed positions: lexicographic from
// the second choice on, the first choice last. k = 0 gives one row of marks;
// k above the number of allowed positions gives nothing.
std::vector<ChoiceLists> CombValue(const ChoiceLists& lists, int k, std::span<const std::uint8_t> allowed);

// Every single bet of the Cartesian product, the first position turning
// slowest. Positions before depth contribute their first value only (0 from
// outside). A position with an empty list yields nothing.
template <PositionLists L, RecordSink Sink>
void Combination(const L& lists, Sink&& sink, std::size_t depth = 0);

// Fast forms for exactly 3, 5, 7, 8, 12 or 14 positions, each holding at least
// one value: the order of Combination, except that a position whose list
// starts with the mark 254 contributes only the mark. Comb14 reserves first.
template <PositionLists L, RecordSink Sink> void Comb3(const L& lists, Sink&& sink);
template <PositionLists L, RecordSink Sink> void Comb5(const L& lists, Sink&& sink);
template <PositionLists L, RecordSink Sink> void Comb7(const L& lists, Sink&& sink);
template <PositionLists L, RecordSink Sink> void Comb8(const L& lists, Sink&& sink);
template <PositionLists L, RecordSink Sink> void Comb12(const L& lists, Sink&& sink);
template <PositionLists L, RecordSink Sink> void Comb14(const L& lists, Sink&& sink);

// The fast forms' singles by index, so one large compound splits on many
// workers: how many singles CombFixed<N> makes of lists (0 when it makes
// none), and singles [from, to) of its order as N-byte records back to back.
template <std::size_t N, PositionLists L> std::uint64_t CombFixedSize(const L& lists);
template <std::size_t N, PositionLists L>
void CombFixedRange(const L& lists, std::uint64_t from, std::uint64_t to, std::uint8_t* out);

// Comb3/5/7/14 for 3, 5, 7 or 14 positions, Combination otherwise.
template <PositionLists L, RecordSink Sink>
void CombinationOne(const L& lists, Sink&& sink);

// Every single bet that plays exactly k of the played positions (those whose
// list is not just the mark) and holds the mark at every other position. Row
// order: Comb's when every position is played, CombValue's otherwise; each row
// expanded by Combination.
template <PositionLists L, RecordSink Sink>
void CombRx(const L& lists, int k, Sink&& sink);

// One record per choice of k of the bytes (lexicographic positions, bytes in
// position order); k = 0 gives one empty record, k above the length nothing.
// The caller gives each record the source's style.
template <RecordSink Sink>
void CombineLtc(std::span<const std::uint8_t> bytes, int k, Sink&& sink);

// A position text split into per-position texts: the bracket form when the
// text holds "(", else split at blank, ",", "-" and "|"; a text without any
// separator is split into its characters.
std::vector<std::string> Kh2Dh(std::string_view text);

// ---------------------------------------------------------------------------

namespace comb_detail {

inline constexpr std::uint8_t kMark[1] = {kNotPlayed};

// C(n, k) in 64 bits, saturating at the largest value (only used to reserve).
std::uint64_t CountCombinations(std::uint64_t n, std::uint64_t k);

template <class Sink>
void Reserve(Sink& sink, std::uint64_t records) {
  if constexpr (requires { sink.Reserve(records); }) sink.Reserve(records);
}

// Scratch that stays on the stack for small sizes.
template <class T, std::size_t N = 32>
class Scratch {
 public:
  explicit Scratch(std::size_t n) : n_(n) {
    if (n > N) heap_.resize(n);
  }
  T* data() { return heap_.empty() ? stack_.data() : heap_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  std::size_t size() const { return n_; }

 private:
  std::size_t n_;
  std::array<T, N> stack_{};
  std::vector<T> heap_;
};

template <class L>
std::span<const std::uint8_t> At(const L& lists, std::size_t i) {
  return std::span<const std::uint8_t>(lists[i]);
}

inline bool IsPlayed(std::span<const std::uint8_t> l) { return !(l.size() == 1 && l[0] == kNotPlayed); }

// Every k-of-m index tuple in lexicographic order: f(indexes, first index
// changed since the previous tuple). Needs 0 <= k <= m; k = 0 gives one
// empty tuple.
template <class F>
void ChooseLex(std::uint32_t m, std::uint32_t k, F&& f) {
  Scratch<std::uint32_t> idx(k);
  std::uint32_t* t = idx.data();
  for (std::uint32_t i = 0; i < k; ++i) t[i] = i;
  f(static_cast<const std::uint32_t*>(t), std::uint32_t{0});
  const std::uint32_t top = m - k;
  for (;;) {
    std::uint32_t i = k;
    while (i > 0 && t[i - 1] == top + i - 1) --i;
    if (i == 0) return;
    ++t[i - 1];
    for (std::uint32_t j = i; j < k; ++j) t[j] = t[j - 1] + 1;
    f(static_cast<const std::uint32_t*>(t), i - 1);
  }
}

// The lexicographic k-of-m tuples from the second on, then the first.
template <class F>
void ChooseFirstLast(std::uint32_t m, std::uint32_t k, F&& f) {
  bool first = true;
  ChooseLex(m, k, [&](const std::uint32_t* t, std::uint32_t) {
    if (first) {
      first = false;
      return;
    }
    f(t);
  });
  Scratch<std::uint32_t> idx(k);
  for (std::uint32_t i = 0; i < k; ++i) idx[i] = i;
  f(static_cast<const std::uint32_t*>(idx.data()));
}

template <RecordSink Sink>
void Select(std::span<const std::uint8_t> items, std::uint32_t k, Sink& sink) {
  Scratch<std::uint8_t, 64> buf(k);
  std::uint8_t* out = buf.data();
  ChooseLex(static_cast<std::uint32_t>(items.size()), k, [&](const std::uint32_t* t, std::uint32_t from) {
    for (std::uint32_t j = from; j < k; ++j) out[j] = items[t[j]];
    sink(std::span<const std::uint8_t>(out, k));
  });
}

template <std::size_t N, class L, class Sink>
void CombFixed(const L& lists, Sink& sink, bool reserve) {
  if (lists.size() != N) return;
  std::array<std::span<const std::uint8_t>, N> l;
  std::array<std::size_t, N> last;
  std::array<std::size_t, N> idx{};
  std::array<std::uint8_t, N> buf;
  std::uint64_t total = 1;
  for (std::size_t i = 0; i < N; ++i) {
    l[i] = At(lists, i);
    if (l[i].empty()) return;
    last[i] = l[i][0] == kNotPlayed ? 0 : l[i].size() - 1;
    buf[i] = l[i][0];
    total *= last[i] + 1;
  }
  if (reserve) Reserve(sink, total);
  for (;;) {
    sink(std::span<const std::uint8_t>(buf.data(), N));
    std::size_t p = N;
    for (;;) {
      if (p == 0) return;
      --p;
      if (idx[p] < last[p]) {
        buf[p] = l[p][++idx[p]];
        break;
      }
      idx[p] = 0;
      buf[p] = l[p][0];
    }
  }
}

}  // namespace comb_detail

template <RecordSink Sink>
void Combinations(std::span<const std::uint8_t> items, int k, Sink&& sink) {
  if (k < 1 || static_cast<std::size_t>(k) > items.size()) return;
  comb_detail::Reserve(sink, comb_detail::CountCombinations(items.size(), static_cast<std::uint64_t>(k)));
  comb_detail::Select(items, static_cast<std::uint32_t>(k), sink);
}

template <RecordSink Sink>
void CombineLtc(std::span<const std::uint8_t> bytes, int k, Sink&& sink) {
  if (k < 0 || static_cast<std::size_t>(k) > bytes.size()) return;
  comb_detail::Reserve(sink, comb_detail::CountCombinations(bytes.size(), static_cast<std::uint64_t>(k)));
  comb_detail::Select(bytes, static_cast<std::uint32_t>(k), sink);
}

template <PositionLists L, RecordSink Sink>
void Combination(const L& lists, Sink&& sink, std::size_t depth) {
  const std::size_t n = lists.size();
  comb_detail::Scratch<std::span<const std::uint8_t>> l(n);
  comb_detail::Scratch<std::size_t> idx(n);
  comb_detail::Scratch<std::uint8_t, 64> buf(n);
  for (std::size_t i = 0; i < n; ++i) {
    l[i] = comb_detail::At(lists, i);
    if (l[i].empty()) return;
    buf[i] = l[i][0];
  }
  const std::span<const std::uint8_t> out(buf.data(), n);
  for (;;) {
    sink(out);
    std::size_t p = n;
    for (;;) {
      if (p <= depth) return;
      --p;
      if (idx[p] + 1 < l[p].size()) {
        buf[p] = l[p][++idx[p]];
        break;
      }
      idx[p] = 0;
      buf[p] = l[p][0];
    }
  }
}

template <std::size_t N, PositionLists L>
std::uint64_t CombFixedSize(const L& lists) {
  if (lists.size() != N) return 0;
  std::uint64_t total = 1;
  for (std::size_t i = 0; i < N; ++i) {
    const auto l = comb_detail::At(lists, i);
    if (l.empty()) return 0;
    total *= l[0] == kNotPlayed ? 1 : l.size();
  }
  return total;
}

template <std::size_t N, PositionLists L>
void CombFixedRange(const L& lists, std::uint64_t from, std::uint64_t to, std::uint8_t* out) {
  const std::uint64_t total = CombFixedSize<N>(lists);
  to = std::min(to, total);
  if (from >= to) return;
  std::array<std::span<const std::uint8_t>, N> l;
  std::array<std::size_t, N> size, idx;
  std::uint8_t buf[N];
  // The index in the mixed radix of the positions, the last turning fastest.
  std::uint64_t rest = from;
  for (std::size_t i = N; i-- > 0;) {
    l[i] = comb_detail::At(lists, i);
    size[i] = l[i][0] == kNotPlayed ? 1 : l[i].size();
    idx[i] = static_cast<std::size_t>(rest % size[i]);
    rest /= size[i];
    buf[i] = l[i][idx[i]];
  }
  for (std::uint64_t n = from; n < to; ++n) {
    std::memcpy(out, buf, N);
    out += N;
    for (std::size_t p = N; p-- > 0;) {
      if (++idx[p] < size[p]) {
        buf[p] = l[p][idx[p]];
        break;
      }
      idx[p] = 0;
      buf[p] = l[p][0];
    }
  }
}

template <PositionLists L, RecordSink Sink>
void Comb3(const L& lists, Sink&& sink) { comb_detail::CombFixed<3>(lists, sink, false); }
template <PositionLists L, RecordSink Sink>
void Comb5(const L& lists, Sink&& sink) { comb_detail::CombFixed<5>(lists, sink, false); }
template <PositionLists L, RecordSink Sink>
void Comb7(const L& lists, Sink&& sink) { comb_detail::CombFixed<7>(lists, sink, false); }
template <PositionLists L, RecordSink Sink>
void Comb8(const L& lists, Sink&& sink) { comb_detail::CombFixed<8>(lists, sink, false); }
template <PositionLists L, RecordSink Sink>
void Comb12(const L& lists, Sink&& sink) { comb_detail::CombFixed<12>(lists, sink, false); }
template <PositionLists L, RecordSink Sink>
void Comb14(const L& lists, Sink&& sink) { comb_detail::CombFixed<14>(lists, sink, true); }

template <PositionLists L, RecordSink Sink>
void CombinationOne(const L& lists, Sink&& sink) {
  switch (lists.size()) {
    case 3: return Comb3(lists, sink);
    case 5: return Comb5(lists, sink);
    case 7: return Comb7(lists, sink);
    case 14: return Comb14(lists, sink);
    default: return Combination(lists, sink, 0);
  }
}

template <PositionLists L, RecordSink Sink>
void CombRx(const L& lists, int k, Sink&& sink) {
  if (k < 0) return;
  const std::size_t n = lists.size();
  comb_detail::Scratch<std::uint32_t> played(n);
  std::uint32_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (comb_detail::IsPlayed(comb_detail::At(lists, i))) played[m++] = static_cast<std::uint32_t>(i);
  }
  const auto kk = static_cast<std::uint32_t>(k);
  if (m < kk) return;
  if (m == n && kk >= n) return Combination(lists, sink, 0);

  comb_detail::Scratch<std::span<const std::uint8_t>> row(n);
  const std::span<const std::span<const std::uint8_t>> rowView(row.data(), n);
  // One row: the tuple's positions (through map when given) play, the rest hold the mark.
  auto expand = [&](const std::uint32_t* t, const std::uint32_t* map) {
    for (std::size_t i = 0; i < n; ++i) row[i] = comb_detail::kMark;
    for (std::uint32_t j = 0; j < kk; ++j) {
      std::uint32_t pos = map != nullptr ? map[t[j]] : t[j];
      row[pos] = comb_detail::At(lists, pos);
    }
    Combination(rowView, sink, 0);
  };
  if (m == n) {
    comb_detail::ChooseLex(m, kk, [&](const std::uint32_t* t, std::uint32_t) { expand(t, nullptr); });
  } else {
    const std::uint32_t* map = played.data();
    comb_detail::ChooseFirstLast(m, kk, [&](const std::uint32_t* t) { expand(t, map); });
  }
}

}  // namespace tw::filter::utils
