#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/parallel_sort.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

namespace tw::filter::utils {

// ---- orders ----

namespace {

bool LessAsc(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

bool LessDesc(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return a.size() > b.size();
}

}  // namespace

By By::Of(Kind k, std::shared_ptr<const utils::Code> code) {
  By b;
  b.kind_ = k;
  b.code_ = std::move(code);
  return b;
}

bool By::operator()(const ByteBuffer& a, const ByteBuffer& b) const {
  switch (kind_) {
    case Kind::kAsc:
      return LessAsc(a.B, b.B);
    case Kind::kDesc:
      return LessDesc(a.B, b.B);
    case Kind::kCountDesc:
      return code_ != nullptr && code_->Count(a) > code_->Count(b);
    case Kind::kCountAsc:
      return code_ != nullptr && code_->Count(a) < code_->Count(b);
    case Kind::kFunc:
      return f_(a, b);
    case Kind::kNone:
      break;
  }
  return false;
}

const By ByAsc = By::Of(By::Kind::kAsc);
const By ByDesc = By::Of(By::Kind::kDesc);

By byCountDesc(std::shared_ptr<const utils::Code> code) { return By::Of(By::Kind::kCountDesc, std::move(code)); }
By byCountAsc(std::shared_ptr<const utils::Code> code) { return By::Of(By::Kind::kCountAsc, std::move(code)); }

// ---- list operations ----

void FCode::Add(const ByteBuffer& r) {
  List.Add(r);
  ++Count;
}

void FCode::Add(std::span<const ByteBuffer> rs) {
  for (const ByteBuffer& r : rs) List.Add(r);
  Count += static_cast<std::int64_t>(rs.size());
}

tw::Error FCode::AddStr(std::string_view line) {
  if (!Code) return ErrNotSupportedFormat();
  auto r = Code->IsFs(line) ? Code->NewFs(line) : Code->NewDs(line);
  if (!r) return r.error();
  Add(*r);
  return {};
}

void FCode::Clear() {
  List.Clear();
  Del = 0;
  Count = 0;
}

void FCode::Empty() { Clear(); }

void FCode::Reset() {
  List.ClearDel(0, static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  Del = 0;
}

void FCode::Delete(std::size_t i) {
  List.SetDel(i);
  ++Del;
}

void FCode::Remove(std::size_t i) {
  List.Erase(i);
  --Count;
}

void FCode::Flush() {
  if (Del == 0) return;
  List.Compact();
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

FCode FCode::Clone() const {
  if (Del == 0) {
    FCode c(Code, List);
    c.by = by;
    return c;
  }
  BufferList l;
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (!List.IsDel(i)) l.AddRange(List, i, i + 1);
  }
  FCode c(Code, std::move(l));
  c.by = by;
  return c;
}

FCode FCode::Copy() const {
  BufferList l;
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (!List.IsDel(i)) l.AddRange(List, i, i + 1);
  }
  return FCode(Code, std::move(l));
}

bool FCode::Less(std::size_t i, std::size_t j) const { return by(List.At(i), List.At(j)); }

namespace {

// Sorting on packed keys: each record's key above its index in one 64-bit
// word. std::sort over the words, comparing the key parts alone, asks the
// same questions in the same order as std::sort over the indexes comparing
// the records, so it moves the same way and gives the same order, ties
// included, while every comparison stays inside the word. Two common cases
// need no such sort: all keys equal (std::sort's order then depends on the
// count alone, and a sort of the bare indexes that never finds one before
// another gives it), and all keys different (the order is the only one, so
// a parallel sort gives it).
class PackedKeys {
  // Every word is written before it is read: no zero-filling of a fresh
  // block first, whose pages the parallel writers then fault in side by side.
  using Words = std::vector<std::uint64_t, detail::Unfilled<std::uint64_t>>;

 public:
  explicit PackedKeys(std::size_t n) : idxBits_(std::max(1, static_cast<int>(std::bit_width(n - 1)))), words_(n) {}
  int IdxBits() const { return idxBits_; }
  std::uint64_t* data() { return words_.data(); }
  // The records' new order: position p gets the record at the result's p.
  template <class Less>
  std::vector<std::uint32_t> Sort(Less less) {
    const int s = idxBits_;
    const std::size_t n = words_.size();
    const std::uint64_t mask = (std::uint64_t{1} << s) - 1;
    std::vector<std::uint32_t> idx(n);
    std::iota(idx.begin(), idx.end(), 0u);
    bool equal = true, ordered = true, reversed = true;
    for (std::size_t i = 1; i < n && (equal || ordered || reversed); ++i) {
      const std::uint64_t a = words_[i - 1] >> s, b = words_[i] >> s;
      equal = equal && a == b;
      ordered = ordered && less(a, b);
      reversed = reversed && less(b, a);
    }
    if (equal) {
      std::sort(idx.begin(), idx.end(), [](std::uint32_t, std::uint32_t) { return false; });
      return idx;
    }
    // All different and already in order, or in the opposite order.
    if (ordered) return idx;
    if (reversed) {
      std::reverse(idx.begin(), idx.end());
      return idx;
    }
    // The key first, the index on ties.
    auto full = [s, less](std::uint64_t a, std::uint64_t b) {
      const std::uint64_t ka = a >> s, kb = b >> s;
      return ka != kb ? less(ka, kb) : a < b;
    };
    SortOnWorkers(words_, full);
    bool ties = false;
    for (std::size_t i = 1; i < n && !ties; ++i) ties = (words_[i - 1] >> s) == (words_[i] >> s);
    if (ties) {
      // Back to the records' order, then the sort that orders ties as before.
      Words back(n);
      for (std::uint64_t w : words_) back[w & mask] = w;
      words_.swap(back);
      std::sort(words_.begin(), words_.end(), [s, less](std::uint64_t a, std::uint64_t b) { return less(a >> s, b >> s); });
    }
    for (std::size_t p = 0; p < n; ++p) idx[p] = static_cast<std::uint32_t>(words_[p] & mask);
    return idx;
  }

 private:
  int idxBits_;
  Words words_;
};

// The byte orders on packed keys when every record has the same length and
// its bytes fit (bits per byte from the largest byte); false otherwise.
bool SortBytesPacked(BufferList& list, bool asc) {
  const std::size_t n = list.size();
  if (n < 2 || n > (std::size_t{1} << 32)) return false;
  const std::size_t len = list.LenAt(0);
  const std::size_t stride = list.Stride();
  if (!list.Uniform()) {
    for (std::size_t i = 1; i < n; ++i) {
      if (list.LenAt(i) != len) return false;
    }
  }
  const std::uint8_t* bytes = list.RecordBytes();
  const auto parts = static_cast<std::size_t>(Workers());
  std::vector<std::uint8_t> tops(parts, 0);
  RunSpread(parts, [&](std::size_t part) {
    std::uint8_t top = 0;
    for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
      const std::uint8_t* r = bytes + i * stride;
      for (std::size_t k = 0; k < len; ++k) top = std::max(top, r[k]);
    }
    tops[part] = top;
  });
  const std::uint8_t top = *std::max_element(tops.begin(), tops.end());
  PackedKeys keys(n);
  const int bits = std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(top))));
  if (static_cast<int>(len) * bits + keys.IdxBits() > 64) return false;
  std::uint64_t* w = keys.data();
  const int s = keys.IdxBits();
  RunSpread(parts, [&](std::size_t part) {
    for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
      const std::uint8_t* r = bytes + i * stride;
      std::uint64_t k = 0;
      for (std::size_t j = 0; j < len; ++j) k = (k << bits) | r[j];
      w[i] = (k << s) | i;
    }
  });
  const auto idx = asc ? keys.Sort(std::less<std::uint64_t>()) : keys.Sort(std::greater<std::uint64_t>());
  list.Permute(idx);
  return true;
}

}  // namespace

void FCode::Sort(const By& order) {
  by = order;
  const std::size_t n = List.size();
  if (n < 2 || !order) return;
  if ((order.kind() == By::Kind::kAsc || order.kind() == By::Kind::kDesc) &&
      SortBytesPacked(List, order.kind() == By::Kind::kAsc)) {
    return;
  }
  std::vector<std::uint32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0u);
  switch (order.kind()) {
    case By::Kind::kAsc:
      std::sort(idx.begin(), idx.end(),
                [this](std::uint32_t a, std::uint32_t b) { return LessAsc(List.Numbers(a), List.Numbers(b)); });
      break;
    case By::Kind::kDesc:
      std::sort(idx.begin(), idx.end(),
                [this](std::uint32_t a, std::uint32_t b) { return LessDesc(List.Numbers(a), List.Numbers(b)); });
      break;
    case By::Kind::kCountDesc:
    case By::Kind::kCountAsc: {
      if (order.code() == nullptr) return;
      std::vector<std::int64_t, detail::Unfilled<std::int64_t>> keys(n);  // each written by its worker
      const auto parts = static_cast<std::size_t>(Workers());
      RunSpread(parts, [&](std::size_t part) {
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
          keys[i] = order.code()->Count(List.At(i));
        }
      });
      if (n <= (std::size_t{1} << 32)) {
        PackedKeys packed(n);
        const int s = packed.IdxBits();
        const std::int64_t top = s == 64 ? 0 : static_cast<std::int64_t>((std::uint64_t{1} << (63 - s)) - 1);
        bool fits = true;
        for (std::size_t i = 0; i < n && fits; ++i) fits = keys[i] >= 0 && keys[i] <= top;
        if (fits) {
          std::uint64_t* w = packed.data();
          RunSpread(parts, [&](std::size_t part) {
            for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
              w[i] = (static_cast<std::uint64_t>(keys[i]) << s) | i;
            }
          });
          const auto order2 = order.kind() == By::Kind::kCountDesc ? packed.Sort(std::greater<std::uint64_t>())
                                                                    : packed.Sort(std::less<std::uint64_t>());
          List.Permute(order2);
          return;
        }
      }
      if (order.kind() == By::Kind::kCountDesc) {
        std::sort(idx.begin(), idx.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] > keys[b]; });
      } else {
        std::sort(idx.begin(), idx.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
      }
      break;
    }
    case By::Kind::kFunc:
      std::sort(idx.begin(), idx.end(),
                [this, &order](std::uint32_t a, std::uint32_t b) { return order(List.At(a), List.At(b)); });
      break;
    case By::Kind::kNone:
      return;
  }
  List.Permute(idx);
}

void FCode::Cut(std::int64_t n) {
  const auto len = static_cast<std::int64_t>(List.size());
  if (n == 0 || len == 0) return;
  if (n > 0 && n < len) {
    List.Keep(0, static_cast<std::size_t>(n));
  } else if (n < 0 && -n < len) {
    List.Keep(static_cast<std::size_t>(len + n), static_cast<std::size_t>(len));
  }
  Count = static_cast<std::int64_t>(List.size());
}

void FCode::RemoveRange(std::span<const std::int64_t> args) {
  const auto len = static_cast<std::int64_t>(List.size());
  if (len == 0 || args.empty() || args.size() > 2) return;
  if (args.size() == 1) {
    const std::int64_t a = args[0];
    if (a > 0) {
      List.Erase(0, static_cast<std::size_t>(std::min(a, len)));
    } else if (a < 0) {
      List.Erase(static_cast<std::size_t>(std::max<std::int64_t>(len + a, 0)), static_cast<std::size_t>(len));
    }
  } else {
    const std::int64_t a = args[0];
    const std::int64_t b = args[1];
    if (0 <= a && a < len && a < b && b <= len) List.Erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
  }
  Count = static_cast<std::int64_t>(List.size());
}

namespace {

// Rebuilds the list with each of the first count records converted.
template <class Conv>
void ConvertAll(BufferList& list, std::int64_t count, Conv&& conv) {
  const std::size_t n = std::min(list.size(), static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  if (n == 0) return;
  BufferList out;
  for (std::size_t i = 0; i < n; ++i) {
    ByteBuffer r = list.Get(i);
    conv(r);
    out.Add(r);
  }
  out.AddRange(list, n, list.size());
  list = std::move(out);
}

}  // namespace

void FCode::ToBin() {
  if (!Code) return;
  ConvertAll(List, Count, [this](ByteBuffer& r) { Code->ToBin(r); });
}

void FCode::ToDec() {
  if (!Code) return;
  ConvertAll(List, Count, [this](ByteBuffer& r) { Code->ToDec(r); });
}

// ---- limits ----

namespace {

std::atomic<std::int64_t> gSplitLimit{0};
std::atomic<std::int64_t (*)()> gMemorySource{nullptr};

}  // namespace

std::int64_t ReadMemAvailable() {
  if (auto* source = gMemorySource.load(std::memory_order_acquire)) return source();
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return kb * 1024;
  }
  return -1;
}

namespace {

std::int64_t AvailableMemory() {
  const std::int64_t known = ReadMemAvailable();
  if (known >= 0) return known;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && size > 0) return static_cast<std::int64_t>(pages) * size;
  return std::int64_t{1} << 30;
}

}  // namespace

std::int64_t SplitPeakBytes(std::size_t bytesPerBet) {
  const auto record = static_cast<std::int64_t>(std::max<std::size_t>(bytesPerBet, 1));
  // The flat list (numbers and delete byte) and, while a kept-all result is
  // stored, its encoding: about the record again and a few bytes of framing.
  return 2 * record + kStoredFramingBytes;
}

std::int64_t SplitLimitFor(std::int64_t available, std::size_t bytesPerBet) {
  // What is available already leaves out the cached sets, which stay
  // resident beside the new one; a margin stays for everything else.
  const std::int64_t budget = std::max<std::int64_t>(available - kSplitMarginBytes, 0);
  const std::int64_t n = budget / SplitPeakBytes(bytesPerBet);
  return std::clamp<std::int64_t>(n, 1'000'000, 0xfffffff0LL);
}

std::int64_t SplitLimit(std::size_t bytesPerBet) {
  const std::int64_t fixed = gSplitLimit.load(std::memory_order_relaxed);
  if (fixed > 0) return fixed;
  return SplitLimitFor(AvailableMemory(), bytesPerBet);
}

void SetAvailableMemorySource(std::int64_t (*source)()) { gMemorySource.store(source, std::memory_order_release); }

void SetSplitLimit(std::int64_t n) { gSplitLimit.store(n > 0 ? n : 0, std::memory_order_relaxed); }

// ---- driver table ----

std::unordered_map<lot::ID, std::shared_ptr<CodeDriver>>& CodeDrivers() {
  static auto* m = new std::unordered_map<lot::ID, std::shared_ptr<CodeDriver>>;
  return *m;
}

void RegisterCodeDriver(lot::ID id, std::shared_ptr<CodeDriver> driver) { CodeDrivers()[id] = std::move(driver); }

tw::Result<FCode> NewGameFCode(lot::ID id) {
  auto& m = CodeDrivers();
  auto it = m.find(id);
  if (it == m.end() || !it->second) return ErrNotSupportedFormat();
  return it->second->NewFCode();
}

tw::Result<std::shared_ptr<utils::Code>> NewGameCode(lot::ID id) {
  auto& m = CodeDrivers();
  auto it = m.find(id);
  if (it == m.end() || !it->second) return ErrNotSupportedFormat();
  return it->second->NewCode();
}

}  // namespace tw::filter::utils
