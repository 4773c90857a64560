#include "backend/filter/utils/buffer_list.h"
#include "backend/filter/utils/group_pool.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tw::filter::utils {

namespace detail {
namespace {

constexpr std::size_t kLargeMin = std::size_t{1} << 20;
constexpr std::size_t kMaxKept = 4;
constexpr std::size_t kMaxTotal = std::size_t{256} << 20;

struct LargePool {
  std::mutex mu;
  std::vector<Bytes> kept;
  std::size_t total = 0;
};

LargePool* NewPool() {
  // Blocks of the recycler's size are mapped and unmapped whole, and the
  // heap's free top goes back beyond a few MiB. Left to itself, glibc raises
  // both limits after the first large block it frees (up to 32 and 64 MiB),
  // and a run's freed working memory would stay resident into the next.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeMin));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargeMin));
  return new LargePool;
}

LargePool& Pool() {
  static auto* p = NewPool();  // outlives every static list
  return *p;
}

}  // namespace

Bytes TakeLarge(std::size_t capacity) {
  if (capacity >= kLargeMin) {
    LargePool& p = Pool();
    std::lock_guard lock(p.mu);
    std::size_t best = p.kept.size();
    for (std::size_t i = 0; i < p.kept.size(); ++i) {
      const std::size_t c = p.kept[i].capacity();
      if (c >= capacity && c / 2 <= capacity && (best == p.kept.size() || c < p.kept[best].capacity())) best = i;
    }
    if (best < p.kept.size()) {
      Bytes v = std::move(p.kept[best]);
      p.kept.erase(p.kept.begin() + static_cast<std::ptrdiff_t>(best));
      p.total -= v.capacity();
      v.clear();
      return v;
    }
  }
  Bytes v;
  v.reserve(capacity);
  return v;
}

void PutLarge(Bytes&& v) {
  const std::size_t c = v.capacity();
  if (c < kLargeMin || c > kMaxTotal) {
    Bytes().swap(v);
    return;
  }
  LargePool& p = Pool();
  std::lock_guard lock(p.mu);
  while (!p.kept.empty() && (p.kept.size() >= kMaxKept || p.total + c > kMaxTotal)) {
    p.total -= p.kept.front().capacity();
    p.kept.erase(p.kept.begin());
  }
  p.total += c;
  p.kept.push_back(std::move(v));
}

// Gives vectors and the heap's free pages back to the system on a thread of
// its own: unmapping some hundred MiB takes tens of milliseconds that the
// request which let them go should not wait for.
class Releaser {
 public:
  void Release(std::vector<Bytes>&& vs) {
    {
      std::lock_guard lock(mu_);
      for (Bytes& v : vs) queue_.push_back(std::move(v));
      trim_ = true;
      if (!started_) {
        started_ = true;
        std::thread([this] { Loop(); }).detach();
      }
    }
    cv_.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      std::vector<Bytes> batch;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return trim_; });
        batch.swap(queue_);
        trim_ = false;
      }
      batch.clear();
      malloc_trim(0);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Bytes> queue_;
  bool trim_ = false;
  bool started_ = false;
};

void KeepLarge(std::size_t bytes) {
  static auto* releaser = new Releaser;  // its thread outlives every static
  std::vector<Bytes> dropped;
  {
    LargePool& p = Pool();
    std::lock_guard lock(p.mu);
    while (!p.kept.empty() && p.total > bytes) {
      p.total -= p.kept.front().capacity();
      dropped.push_back(std::move(p.kept.front()));
      p.kept.erase(p.kept.begin());
    }
  }
  releaser->Release(std::move(dropped));
}

}  // namespace detail

namespace {

// Packed attributes: length, flags (1 compound, 2 binary), multiple, style.
constexpr std::uint32_t Pack(std::size_t len, const BufferMeta& m) {
  return static_cast<std::uint32_t>(len) | (static_cast<std::uint32_t>((m.IsFs ? 1 : 0) | (m.IsBin ? 2 : 0)) << 8) |
         (static_cast<std::uint32_t>(m.Mul) << 16) | (static_cast<std::uint32_t>(m.Style) << 24);
}
constexpr std::uint8_t PLen(std::uint32_t p) { return static_cast<std::uint8_t>(p); }
constexpr bool PFs(std::uint32_t p) { return (p >> 8) & 1; }
constexpr bool PBin(std::uint32_t p) { return (p >> 9) & 1; }
constexpr std::uint8_t PMul(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t PStyle(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 24); }
constexpr std::uint32_t WithMul(std::uint32_t p, std::uint8_t mul) {
  return (p & 0xff00ffffu) | (static_cast<std::uint32_t>(mul) << 16);
}

void EnsureCap(detail::Bytes& v, std::size_t need) {
  if (need <= v.capacity()) return;
  const std::size_t cap = std::max(need, v.capacity() * 2);
  if (cap >= detail::kLargeMin) {
    detail::Bytes nv = detail::TakeLarge(cap);
    nv.insert(nv.end(), v.begin(), v.end());
    detail::PutLarge(std::move(v));
    v = std::move(nv);
  } else {
    v.reserve(cap);
  }
}

}  // namespace

struct BufferList::Store {
  detail::Bytes bytes;
  detail::Bytes del;
  std::vector<std::uint32_t> attrs;  // empty while every record has `common`
  std::uint32_t common = 0;
  std::uint32_t stride = 0;

  Store() = default;
  Store(const Store&) = default;
  Store& operator=(const Store&) = delete;
  ~Store() {
    detail::PutLarge(std::move(bytes));
    detail::PutLarge(std::move(del));
  }
};

BufferList::BufferList(const BufferList& o) {
  if (o.view_) {
    AddRange(o, 0, o.n_);
  } else {
    own_ = o.own_;
    st_ = o.st_;
    n_ = o.n_;
  }
}

BufferList& BufferList::operator=(const BufferList& o) {
  if (this != &o) {
    BufferList tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

BufferList::BufferList(BufferList&& o) noexcept
    : own_(std::move(o.own_)), st_(o.st_), off_(o.off_), n_(o.n_), view_(o.view_) {
  o.st_ = nullptr;
  o.off_ = o.n_ = 0;
  o.view_ = false;
}

BufferList& BufferList::operator=(BufferList&& o) noexcept {
  if (this != &o) {
    own_ = std::move(o.own_);
    st_ = o.st_;
    off_ = o.off_;
    n_ = o.n_;
    view_ = o.view_;
    o.st_ = nullptr;
    o.off_ = o.n_ = 0;
    o.view_ = false;
  }
  return *this;
}

void BufferList::RequireOwner(const char* what) const {
  if (view_) throw std::logic_error(std::string("a view of a record list cannot ") + what);
}

BufferList::Store& BufferList::W() {
  RequireOwner("grow or change its layout");
  if (!own_) {
    own_ = std::make_shared<Store>();
    st_ = own_.get();
  } else if (own_.use_count() > 1) {
    own_ = std::make_shared<Store>(*own_);
    st_ = own_.get();
  } else {
#ifndef __SANITIZE_THREAD__  // the thread sanitizer does not model fences
    // Pairs with the release in the other sharer's reference drop.
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
  }
  return *st_;
}

BufferList::Store& BufferList::WV() { return view_ ? *st_ : W(); }

std::uint32_t BufferList::AttrAbs(std::size_t a) const {
  return st_->attrs.empty() ? st_->common : st_->attrs[a];
}

std::uint32_t BufferList::Stride() const { return st_ != nullptr ? st_->stride : 0; }

bool BufferList::Uniform() const { return st_ == nullptr || st_->attrs.empty(); }

std::size_t BufferList::MemoryBytes() const {
  if (st_ == nullptr) return 0;
  return st_->bytes.capacity() + st_->del.capacity() + st_->attrs.capacity() * sizeof(std::uint32_t);
}

std::span<const std::uint8_t> BufferList::Numbers(std::size_t i) const {
  const std::size_t a = off_ + i;
  return {st_->bytes.data() + a * st_->stride, PLen(AttrAbs(a))};
}

const std::uint8_t* BufferList::RecordBytes() const {
  return st_ != nullptr ? st_->bytes.data() + off_ * st_->stride : nullptr;
}

std::uint8_t* BufferList::DelMarks() { return n_ == 0 ? nullptr : WV().del.data() + off_; }

std::uint8_t BufferList::LenAt(std::size_t i) const { return PLen(AttrAbs(off_ + i)); }

BufferMeta BufferList::MetaAt(std::size_t i) const {
  const std::uint32_t p = AttrAbs(off_ + i);
  return {PFs(p), PBin(p), PMul(p), PStyle(p)};
}

bool BufferList::IsDel(std::size_t i) const { return st_->del[off_ + i] != 0; }

const ByteBuffer BufferList::At(std::size_t i) const {
  const std::size_t a = off_ + i;
  const std::uint32_t p = AttrAbs(a);
  return ByteBuffer(ByteBuffer::BorrowTag{}, st_->bytes.data() + a * st_->stride, PLen(p), PFs(p), PBin(p),
                    st_->del[a] != 0, PMul(p), PStyle(p));
}

ByteBuffer BufferList::Get(std::size_t i) const {
  const ByteBuffer v = At(i);
  ByteBuffer out(v);
  return out;
}

std::size_t BufferList::EncodeAt(std::size_t i, std::uint8_t* out, bool noDel) const {
  const std::size_t a = off_ + i;
  const std::uint32_t p = AttrAbs(a);
  const std::uint8_t len = PLen(p);
  WriteRecordHead(len, BufferMeta{PFs(p), PBin(p), PMul(p), PStyle(p)}, !noDel && st_->del[a] != 0, out);
  if (len > 0) std::memcpy(out + kRecordHeadBytes, st_->bytes.data() + a * st_->stride, len);
  return kRecordHeadBytes + len;
}

std::size_t BufferList::LiveBytes(std::size_t from, std::size_t to) const {
  if (to > n_) to = n_;
  if (from >= to) return 0;
  const std::uint8_t* del = st_->del.data() + off_;
  if (st_->attrs.empty()) {
    std::size_t live = 0;
    for (std::size_t i = from; i < to; ++i) live += del[i] == 0 ? 1 : 0;
    return live * (kRecordHeadBytes + PLen(st_->common));
  }
  std::size_t bytes = 0;
  for (std::size_t i = from; i < to; ++i) bytes += del[i] == 0 ? kRecordHeadBytes + PLen(st_->attrs[off_ + i]) : 0;
  return bytes;
}

std::size_t BufferList::EncodeLive(std::size_t from, std::size_t to, std::string& out) const {
  if (to > n_) to = n_;
  if (from >= to) return 0;
  std::size_t written = 0;
  if (!st_->attrs.empty()) {
    std::uint8_t rec[6 + 255];
    for (std::size_t i = from; i < to; ++i) {
      if (st_->del[off_ + i] != 0) continue;
      out.append(reinterpret_cast<const char*>(rec), EncodeAt(i, rec));
      ++written;
    }
    return written;
  }
  // One set of attributes for all: the header bytes are the same but for
  // the deleted flag, which is always clear here.
  const std::uint32_t p = st_->common;
  const std::uint8_t len = PLen(p);
  std::uint8_t head[kRecordHeadBytes];
  WriteRecordHead(len, BufferMeta{PFs(p), PBin(p), PMul(p), PStyle(p)}, false, head);
  const std::size_t rec = kRecordHeadBytes + len;
  const std::size_t at = out.size();
  out.resize(at + (to - from) * rec);
  char* w = out.data() + at;
  const std::uint8_t* del = st_->del.data() + off_;
  const std::uint8_t* bytes = st_->bytes.data() + off_ * st_->stride;
  for (std::size_t i = from; i < to; ++i) {
    if (del[i] != 0) continue;
    std::memcpy(w, head, kRecordHeadBytes);
    if (len > 0) std::memcpy(w + kRecordHeadBytes, bytes + i * st_->stride, len);
    w += rec;
    ++written;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return written;
}

void BufferList::Restride(std::uint32_t ns) {
  Store& s = *st_;
  const std::uint32_t os = s.stride;
  if (ns <= os) return;
  EnsureCap(s.bytes, n_ * ns);
  s.bytes.resize(n_ * ns);
  std::uint8_t* b = s.bytes.data();
  for (std::size_t i = n_; i-- > 0;) {
    if (os > 0) std::memmove(b + i * ns, b + i * os, os);
    std::memset(b + i * ns + os, 0, ns - os);
  }
  s.stride = ns;
}

void BufferList::Normalize() {
  Store& s = *st_;
  if (n_ == 0) {
    s.attrs.clear();
    s.stride = 0;
    return;
  }
  std::uint32_t maxLen = 0;
  if (!s.attrs.empty()) {
    const std::uint32_t first = s.attrs[0];
    bool same = true;
    for (std::uint32_t p : s.attrs) {
      same = same && p == first;
      maxLen = std::max<std::uint32_t>(maxLen, PLen(p));
    }
    if (same) {
      s.common = first;
      std::vector<std::uint32_t>().swap(s.attrs);
    }
  } else {
    maxLen = PLen(s.common);
  }
  if (maxLen < s.stride) {
    const std::uint32_t os = s.stride;
    std::uint8_t* b = s.bytes.data();
    for (std::size_t i = 0; i < n_; ++i) {
      if (maxLen > 0) std::memmove(b + i * maxLen, b + i * os, maxLen);
    }
    s.bytes.resize(n_ * maxLen);
    s.stride = maxLen;
  }
}

void BufferList::AppendMany(std::span<const std::uint8_t> bytes, std::size_t len, const BufferMeta& m) {
  if (len == 0 || len > 255) {
    if (len > 255) throw std::length_error("a record holds at most 255 number bytes");
    return;
  }
  const std::size_t count = bytes.size() / len;
  if (count == 0) return;
  // Records taken from this very list would move under a reallocation.
  std::vector<std::uint8_t> copy;
  if (st_ != nullptr && !st_->bytes.empty() && bytes.data() < st_->bytes.data() + st_->bytes.size() &&
      bytes.data() + bytes.size() > st_->bytes.data()) {
    copy.assign(bytes.begin(), bytes.end());
    bytes = copy;
  }
  // The first record sets the list's shape; the rest go in at once when
  // they match it.
  Append(bytes.first(len), m);
  Store& s = W();
  if (count > 1 && len == s.stride && Pack(len, m) == s.common && s.attrs.empty()) {
    const auto rest = bytes.subspan(len, (count - 1) * len);
    EnsureCap(s.bytes, s.bytes.size() + rest.size());
    s.bytes.insert(s.bytes.end(), rest.begin(), rest.end());
    EnsureCap(s.del, s.del.size() + count - 1);
    s.del.resize(s.del.size() + count - 1, 0);
    n_ += count - 1;
    return;
  }
  for (std::size_t k = 1; k < count; ++k) Append(bytes.subspan(k * len, len), m);
}

void BufferList::Append(std::span<const std::uint8_t> numbers, const BufferMeta& m, bool del) {
  if (numbers.size() > 255) throw std::length_error("a record holds at most 255 number bytes");
  Store& s = W();
  // A record taken from this very list would move under a reallocation.
  std::uint8_t tmp[255];
  if (!numbers.empty() && !s.bytes.empty() && numbers.data() >= s.bytes.data() &&
      numbers.data() < s.bytes.data() + s.bytes.size()) {
    std::memcpy(tmp, numbers.data(), numbers.size());
    numbers = std::span<const std::uint8_t>(tmp, numbers.size());
  }
  const std::size_t len = numbers.size();
  const std::uint32_t pa = Pack(len, m);
  if (n_ > 0 && len == s.stride && pa == s.common && s.attrs.empty()) {
    // The common case: one more record like the others.
    EnsureCap(s.bytes, s.bytes.size() + len);
    s.bytes.insert(s.bytes.end(), numbers.begin(), numbers.end());
    EnsureCap(s.del, s.del.size() + 1);
    s.del.push_back(del ? 1 : 0);
    ++n_;
    return;
  }
  if (n_ == 0) {
    s.bytes.clear();
    s.del.clear();
    s.attrs.clear();
    s.common = pa;
    s.stride = static_cast<std::uint32_t>(len);
  } else {
    if (len > s.stride) Restride(static_cast<std::uint32_t>(len));
    if (s.attrs.empty() && pa != s.common) s.attrs.assign(n_, s.common);
  }
  const std::size_t o = s.bytes.size();
  EnsureCap(s.bytes, o + s.stride);
  s.bytes.resize(o + s.stride, 0);
  if (len > 0) std::memcpy(s.bytes.data() + o, numbers.data(), len);
  EnsureCap(s.del, s.del.size() + 1);
  s.del.push_back(del ? 1 : 0);
  if (!s.attrs.empty()) s.attrs.push_back(pa);
  ++n_;
}

void BufferList::Add(const ByteBuffer& r) { Append(r.B.view(), BufferMeta::Of(r), r.IsDel); }

void BufferList::AddAll(const BufferList& o) { AddRange(o, 0, o.n_); }

std::uint8_t* BufferList::AppendUnfilled(std::size_t count, std::size_t len) {
  if (len == 0 || len > 255) return nullptr;
  Store& s = W();
  const std::uint32_t pa = Pack(len, BufferMeta{});
  if (n_ == 0) {
    s.bytes.clear();
    s.del.clear();
    s.attrs.clear();
    s.common = pa;
    s.stride = static_cast<std::uint32_t>(len);
  } else if (!s.attrs.empty() || s.stride != len || s.common != pa) {
    return nullptr;
  }
  const std::size_t at = s.bytes.size();
  EnsureCap(s.bytes, at + count * len);
  s.bytes.resize(at + count * len);
  const std::size_t marks = s.del.size();
  EnsureCap(s.del, marks + count);
  s.del.resize(marks + count);
  // The marks of a large run are cleared on the workers: their fresh pages
  // fault in side by side.
  std::uint8_t* del = s.del.data() + marks;
  const std::size_t parts = count >= (std::size_t{1} << 20) ? static_cast<std::size_t>(Workers()) * kChunksPerWorker : 1;
  RunSpread(parts, [&](std::size_t p) {
    const std::size_t from = count * p / parts, to = count * (p + 1) / parts;
    std::memset(del + from, 0, to - from);
  });
  n_ += count;
  return s.bytes.data() + at;
}

void BufferList::AddRange(const BufferList& o, std::size_t from, std::size_t to) {
  if (to > o.n_) to = o.n_;
  if (from >= to) return;
  if (&o == this || (o.st_ != nullptr && o.st_ == st_)) {
    BufferList tmp;
    tmp.AddRange(o, from, to);
    AddRange(tmp, 0, tmp.n_);
    return;
  }
  const Store& os = *o.st_;
  const bool bulk = os.attrs.empty() &&
                    (n_ == 0 || (st_->attrs.empty() && st_->common == os.common && st_->stride == os.stride));
  if (!bulk) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t p = o.AttrAbs(o.off_ + i);
      Append(o.Numbers(i), BufferMeta{PFs(p), PBin(p), PMul(p), PStyle(p)}, o.IsDel(i));
    }
    return;
  }
  Store& s = W();
  if (n_ == 0) {
    s.bytes.clear();
    s.del.clear();
    s.attrs.clear();
    s.common = os.common;
    s.stride = os.stride;
  }
  const std::size_t cnt = to - from;
  const std::size_t a = o.off_ + from;
  EnsureCap(s.bytes, s.bytes.size() + cnt * s.stride);
  s.bytes.insert(s.bytes.end(), os.bytes.begin() + static_cast<std::ptrdiff_t>(a * os.stride),
                 os.bytes.begin() + static_cast<std::ptrdiff_t>((a + cnt) * os.stride));
  EnsureCap(s.del, s.del.size() + cnt);
  s.del.insert(s.del.end(), os.del.begin() + static_cast<std::ptrdiff_t>(a),
               os.del.begin() + static_cast<std::ptrdiff_t>(a + cnt));
  n_ += cnt;
}

void BufferList::Set(std::size_t i, const ByteBuffer& r) {
  const std::size_t len = r.B.size();
  if (len > 255) throw std::length_error("a record holds at most 255 number bytes");
  std::uint8_t tmp[255];
  if (len > 0) std::memcpy(tmp, r.B.data(), len);
  const std::uint32_t pa = Pack(len, BufferMeta::Of(r));
  Store& s = WV();
  if (view_) {
    if (len > s.stride || (s.attrs.empty() && pa != s.common)) {
      throw std::logic_error("a view of a record list cannot change its layout");
    }
  } else {
    if (len > s.stride) Restride(static_cast<std::uint32_t>(len));
    if (s.attrs.empty() && pa != s.common) s.attrs.assign(n_, s.common);
  }
  const std::size_t a = off_ + i;
  std::uint8_t* dst = s.bytes.data() + a * s.stride;
  if (len > 0) std::memcpy(dst, tmp, len);
  if (s.stride > len) std::memset(dst + len, 0, s.stride - len);
  s.del[a] = r.IsDel ? 1 : 0;
  if (!s.attrs.empty()) s.attrs[a] = pa;
}

void BufferList::SetDel(std::size_t i, bool v) { WV().del[off_ + i] = v ? 1 : 0; }

void BufferList::ClearDel(std::size_t from, std::size_t to) {
  if (to > n_) to = n_;
  if (from >= to) return;
  Store& s = WV();
  std::memset(s.del.data() + off_ + from, 0, to - from);
}

void BufferList::SetMul(std::size_t from, std::size_t to, std::uint8_t mul) {
  if (to > n_) to = n_;
  if (from >= to) return;
  RequireOwner("change attributes");
  Store& s = W();
  if (s.attrs.empty()) {
    if (WithMul(s.common, mul) == s.common) return;
    if (from == 0 && to == n_) {
      s.common = WithMul(s.common, mul);
      return;
    }
    s.attrs.assign(n_, s.common);
  }
  for (std::size_t a = from; a < to; ++a) s.attrs[a] = WithMul(s.attrs[a], mul);
}

void BufferList::Swap(std::size_t i, std::size_t j) {
  if (i == j) return;
  Store& s = WV();
  const std::size_t a = off_ + i;
  const std::size_t b = off_ + j;
  const std::uint32_t st = s.stride;
  if (st > 0) {
    std::uint8_t tmp[255];
    std::uint8_t* pa = s.bytes.data() + a * st;
    std::uint8_t* pb = s.bytes.data() + b * st;
    std::memcpy(tmp, pa, st);
    std::memcpy(pa, pb, st);
    std::memcpy(pb, tmp, st);
  }
  std::swap(s.del[a], s.del[b]);
  if (!s.attrs.empty()) std::swap(s.attrs[a], s.attrs[b]);
}

void BufferList::Erase(std::size_t i) { Erase(i, i + 1); }

void BufferList::Erase(std::size_t from, std::size_t to) {
  if (to > n_) to = n_;
  if (from >= to) return;
  Store& s = W();
  const std::uint32_t st = s.stride;
  s.bytes.erase(s.bytes.begin() + static_cast<std::ptrdiff_t>(from * st),
                s.bytes.begin() + static_cast<std::ptrdiff_t>(to * st));
  s.del.erase(s.del.begin() + static_cast<std::ptrdiff_t>(from), s.del.begin() + static_cast<std::ptrdiff_t>(to));
  if (!s.attrs.empty()) {
    s.attrs.erase(s.attrs.begin() + static_cast<std::ptrdiff_t>(from),
                  s.attrs.begin() + static_cast<std::ptrdiff_t>(to));
  }
  n_ -= to - from;
  if (n_ == 0) Normalize();
}

void BufferList::Keep(std::size_t from, std::size_t to) {
  if (to > n_) to = n_;
  if (from >= to) {
    Clear();
    return;
  }
  if (from == 0 && to == n_) return;
  Erase(to, n_);
  Erase(0, from);
}

void BufferList::Clear() {
  RequireOwner("be cleared");
  if (own_ && own_.use_count() > 1) {
    own_.reset();
    st_ = nullptr;
  } else if (st_ != nullptr) {
    st_->bytes.clear();
    st_->del.clear();
    st_->attrs.clear();
    st_->stride = 0;
  }
  n_ = 0;
}

std::size_t BufferList::Compact() {
  if (n_ == 0) return 0;
  Store& s = WV();
  const std::uint32_t st = s.stride;
  std::uint8_t* b = s.bytes.data();
  std::uint8_t* d = s.del.data();
  const bool per = !s.attrs.empty();
  const std::size_t end = off_ + n_;
  std::size_t w = off_;
  std::size_t i = off_;
  while (i < end) {
    while (i < end && d[i] != 0) ++i;
    std::size_t j = i;
    while (j < end && d[j] == 0) ++j;
    const std::size_t run = j - i;
    if (run > 0 && w != i) {
      if (st > 0) std::memmove(b + w * st, b + i * st, run * st);
      std::memset(d + w, 0, run);
      if (per) std::memmove(s.attrs.data() + w, s.attrs.data() + i, run * sizeof(std::uint32_t));
    }
    w += run;
    i = j;
  }
  const std::size_t removed = end - w;
  n_ = w - off_;
  if (!view_) {
    s.bytes.resize(n_ * st);
    s.del.resize(n_);
    if (per) s.attrs.resize(n_);
    Normalize();
  }
  return removed;
}

void BufferList::Reverse() {
  if (n_ < 2) return;
  for (std::size_t i = 0, j = n_ - 1; i < j; ++i, --j) Swap(i, j);
}

void BufferList::Permute(std::span<const std::uint32_t> order) {
  const std::size_t k = std::min(order.size(), n_);
  if (k < 2) return;
  Store& s = WV();
  const std::uint32_t st = s.stride;
  const bool per = !s.attrs.empty();
  // Scratch from the recycler: a large sort reorders without faulting in
  // fresh pages every time.
  detail::Bytes tb = detail::TakeLarge(k * st);
  tb.resize(k * st);
  // Records none of which is marked (a flushed set) keep their marks as
  // they are, with no scratch for them.
  const std::uint8_t* marks = s.del.data() + off_;
  const bool marked = std::find_if(marks, marks + k, [](std::uint8_t m) { return m != 0; }) != marks + k;
  detail::Bytes td = detail::TakeLarge(marked ? k : 0);
  td.resize(marked ? k : 0);
  std::vector<std::uint32_t> ta(per ? k : 0);
  // Large lists reorder on the workers, each gathering a range of places.
  const std::size_t parts = k >= (std::size_t{1} << 16) ? static_cast<std::size_t>(Workers()) * kChunksPerWorker : 1;
  RunSpread(parts, [&](std::size_t part) {
    const std::size_t from = k * part / parts, to = k * (part + 1) / parts;
    const std::uint8_t* src = s.bytes.data();
    std::uint8_t* dst = tb.data();
    for (std::size_t p = from; p < to; ++p) {
      const std::size_t a = off_ + order[p];
      if (st == 7) {
        std::memcpy(dst + p * 7, src + a * 7, 7);  // the two-zone singles: no call per record
      } else if (st > 0) {
        std::memcpy(dst + p * st, src + a * st, st);
      }
      if (marked) td[p] = s.del[a];
      if (per) ta[p] = s.attrs[a];
    }
  });
  RunSpread(parts, [&](std::size_t part) {
    const std::size_t from = k * part / parts, to = k * (part + 1) / parts;
    if (st > 0) std::memcpy(s.bytes.data() + (off_ + from) * st, tb.data() + from * st, (to - from) * st);
    if (marked) std::memcpy(s.del.data() + off_ + from, td.data() + from, to - from);
    if (per) std::memcpy(s.attrs.data() + off_ + from, ta.data() + from, (to - from) * sizeof(std::uint32_t));
  });
  detail::PutLarge(std::move(tb));
  detail::PutLarge(std::move(td));
}

void BufferList::Trim() {
  if (view_ || !own_ || own_.use_count() > 1) return;
  auto fit = [](detail::Bytes& v) {
    // A little slack stays: copying for it would cost more than it frees.
    if (v.capacity() - v.size() <= std::max<std::size_t>(v.size() / 16, std::size_t{64} << 10)) return;
    detail::Bytes exact;
    exact.reserve(v.size());
    exact.assign(v.begin(), v.end());
    detail::PutLarge(std::move(v));
    v = std::move(exact);
  };
  fit(st_->bytes);
  fit(st_->del);
  if (st_->attrs.capacity() > st_->attrs.size() + st_->attrs.size() / 16) st_->attrs.shrink_to_fit();
}

void BufferList::Reserve(std::size_t records, std::size_t len) {
  Store& s = W();
  const std::size_t st = n_ == 0 ? len : std::max<std::size_t>(s.stride, len);
  EnsureCap(s.bytes, records * st);
  EnsureCap(s.del, records);
}

BufferList BufferList::View(std::size_t from, std::size_t n) {
  RequireOwner("be viewed again");
  if (from > n_ || n > n_ - from) throw std::out_of_range("record list view out of range");
  BufferList v;
  if (n == 0) return v;
  v.st_ = &W();
  v.off_ = from;
  v.n_ = n;
  v.view_ = true;
  return v;
}

void BufferList::JoinViews(std::span<BufferList*> views) {
  RequireOwner("join views");
  std::size_t dest = 0;
  for (BufferList* v : views) {
    if (v->n_ == 0) {
      v->st_ = nullptr;
      v->off_ = 0;
      v->view_ = false;
      continue;
    }
    if (!v->view_ || v->st_ != st_ || v->off_ < dest) {
      throw std::logic_error("JoinViews needs the list's own views in increasing order");
    }
    Store& s = *st_;
    const std::uint32_t st = s.stride;
    if (v->off_ != dest) {
      if (st > 0) std::memmove(s.bytes.data() + dest * st, s.bytes.data() + v->off_ * st, v->n_ * st);
      std::memmove(s.del.data() + dest, s.del.data() + v->off_, v->n_);
      if (!s.attrs.empty()) {
        std::memmove(s.attrs.data() + dest, s.attrs.data() + v->off_, v->n_ * sizeof(std::uint32_t));
      }
    }
    dest += v->n_;
    v->st_ = nullptr;
    v->off_ = v->n_ = 0;
    v->view_ = false;
  }
  if (st_ == nullptr) {
    n_ = 0;
    return;
  }
  Store& s = *st_;
  s.bytes.resize(dest * s.stride);
  s.del.resize(dest);
  if (!s.attrs.empty()) s.attrs.resize(dest);
  n_ = dest;
  Normalize();
}

}  // namespace tw::filter::utils
