// The flat record list behind every combination set: the number bytes of all
// records back to back at one fixed stride, one deleted-mark byte per record,
// and the other attributes once for the whole list, or once per record only
// while they differ. A set of 17,721,088 two-zone singles of 7 bytes thus
// takes 8 bytes per combination. Records are handed out as light views
// (ByteBuffer borrowing the list's bytes), never as objects of their own.
//
// Copying an owning list shares its storage until either copy changes
// (copy-on-write). View() gives a write-through window onto a range of the
// same storage for the parallel chunk tasks: a task may read its records,
// mark them deleted and Compact() its own range; the owner must not change
// (or be copied) while its views are in use, and JoinViews() closes the gaps
// that the tasks left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backend/filter/utils/buffer.h"

namespace tw::filter::utils {

// A record's attributes besides its length and deleted mark.
struct BufferMeta {
  bool IsFs = false;
  bool IsBin = false;
  std::uint8_t Mul = 1;
  std::uint8_t Style = 0;

  static BufferMeta Of(const ByteBuffer& b) { return {b.IsFs, b.IsBin, b.Mul, b.Style}; }
  bool operator==(const BufferMeta&) const = default;
};

// The attribute bytes that lead each record in the stored form: length,
// compound, binary, deleted, multiple and style.
inline constexpr std::size_t kRecordHeadBytes = 6;
inline void WriteRecordHead(std::uint8_t len, const BufferMeta& m, bool deleted, std::uint8_t* out) {
  out[0] = len;
  out[1] = m.IsFs ? 1 : 0;
  out[2] = m.IsBin ? 1 : 0;
  out[3] = deleted ? 1 : 0;
  out[4] = m.Mul;
  out[5] = m.Style;
}

// The most records one block of a group's batch pass holds.
inline constexpr std::size_t kBlockRecords = 1024;

// A block of singles (IsFs clear) of one shape inside a set, as a group's
// batch pass hands it to its children: the number bytes of record i at
// Bytes + i * Stride, every record Len bytes long with the attributes Meta,
// none marked deleted.
struct RecordBlock {
  const std::uint8_t* Bytes = nullptr;
  std::uint32_t Stride = 0;
  std::uint8_t Len = 0;
  BufferMeta Meta;

  std::span<const std::uint8_t> NumbersAt(std::uint32_t i) const { return {Bytes + std::size_t{i} * Stride, Len}; }
  const ByteBuffer At(std::uint32_t i) const {
    return ByteBuffer(ByteBuffer::BorrowTag{}, Bytes + std::size_t{i} * Stride, Len, false, Meta.IsBin, false,
                      Meta.Mul, Meta.Style);
  }
};

class BufferList {
 public:
  BufferList() = default;
  BufferList(const BufferList& o);
  BufferList& operator=(const BufferList& o);
  BufferList(BufferList&& o) noexcept;
  BufferList& operator=(BufferList&& o) noexcept;
  ~BufferList() = default;

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  bool IsView() const { return view_; }
  // Bytes per record slot (the longest record's length).
  std::uint32_t Stride() const;
  // True while all records share one set of attributes.
  bool Uniform() const;
  // Heap bytes held by the storage (capacities), for memory accounting.
  std::size_t MemoryBytes() const;

  // ---- reading, i < size() ----
  std::span<const std::uint8_t> Numbers(std::size_t i) const;
  std::uint8_t LenAt(std::size_t i) const;
  BufferMeta MetaAt(std::size_t i) const;
  bool IsDel(std::size_t i) const;
  // A view of record i, valid until this list next changes its layout
  // (append, compaction, reorder) or is destroyed. It is handed out const,
  // so reading a temporary view never copies; a named copy of it may be
  // changed (its first write copies the bytes).
  const ByteBuffer At(std::size_t i) const;
  const ByteBuffer operator[](std::size_t i) const { return At(i); }
  // An owning copy of record i.
  ByteBuffer Get(std::size_t i) const;
  // The binary form of record i (6 attribute bytes, number bytes) into out,
  // which holds at least 6 + 255 bytes; returns its length. With noDel the
  // deleted byte is written as 0.
  std::size_t EncodeAt(std::size_t i, std::uint8_t* out, bool noDel = false) const;
  // Raw access for the batch passes: the number bytes of record 0 (record i
  // at Stride() bytes further on per record) and the deleted marks, one
  // byte per record (view-safe). Valid until the layout changes.
  const std::uint8_t* RecordBytes() const;
  std::uint8_t* DelMarks();
  // The size of what EncodeLive(from, to) appends.
  std::size_t LiveBytes(std::size_t from, std::size_t to) const;
  // Appends the binary form of every record of [from, to) that is not
  // marked deleted to out; returns how many were written.
  std::size_t EncodeLive(std::size_t from, std::size_t to, std::string& out) const;

  // ---- writing (owning lists; the view-safe ones say so) ----
  // Appends a copy of r; its length is B's size (Len is taken to match).
  void Add(const ByteBuffer& r);
  void Append(std::span<const std::uint8_t> numbers, const BufferMeta& m = {}, bool del = false);
  // Appends bytes.size() / len records of len bytes each, all with the
  // attributes m: the codecs' splits add their singles in runs this way.
  void AppendMany(std::span<const std::uint8_t> bytes, std::size_t len, const BufferMeta& m = {});
  // Appends count records of len bytes with the default attributes and
  // returns where the first one's number bytes start (the others follow at
  // len bytes each) for the caller to write every one of, also from several
  // threads on separate records: the bytes are not zeroed first, so a large
  // list is not written twice and its fresh pages are first touched by the
  // threads that fill them. nullptr, appending nothing, when the list holds
  // records of another shape.
  std::uint8_t* AppendUnfilled(std::size_t count, std::size_t len);
  // Appends records [from, to) of o (all of o by default).
  void AddAll(const BufferList& o);
  void AddRange(const BufferList& o, std::size_t from, std::size_t to);
  // Replaces record i (view-safe when the length fits the stride and the
  // attributes need no per-record storage).
  void Set(std::size_t i, const ByteBuffer& r);
  // View-safe.
  void SetDel(std::size_t i, bool v = true);
  void ClearDel(std::size_t from, std::size_t to);
  // Gives records [from, to) the multiple mul.
  void SetMul(std::size_t from, std::size_t to, std::uint8_t mul);
  // View-safe.
  void Swap(std::size_t i, std::size_t j);
  void Erase(std::size_t i);
  void Erase(std::size_t from, std::size_t to);
  // Keeps only records [from, to).
  void Keep(std::size_t from, std::size_t to);
  void Truncate(std::size_t n) { Keep(0, n < n_ ? n : n_); }
  // No records; the storage is kept for the next fill.
  void Clear();
  // Drops the marked records, keeping the order of the others; returns how
  // many were dropped. View-safe: a view compacts inside its own range.
  std::size_t Compact();
  // View-safe.
  void Reverse();
  // Reorders the first order.size() records: position p gets the record
  // that was at order[p]. order must be a permutation of 0..order.size()-1.
  void Permute(std::span<const std::uint32_t> order);
  // Gives back the storage beyond the records (to the recycler, for the
  // next large list) when it is a sizeable share; an owning list whose
  // storage no copy shares only.
  void Trim();
  // Room for this many records of len bytes without reallocation.
  void Reserve(std::size_t records, std::size_t len);

  // A write-through window onto records [from, from + n).
  BufferList View(std::size_t from, std::size_t n);
  // Makes the live records of the views, views in the given order, the whole
  // content of this list. The views must be windows onto this list in
  // increasing order; they are emptied.
  void JoinViews(std::span<BufferList*> views);

  // A sink for the combinatorics enumerators: each span becomes one record
  // with the given attributes; a Reserve call is honoured on the first record.
  class Appender {
   public:
    Appender(BufferList& l, const BufferMeta& m) : l_(&l), m_(m) {}
    void Reserve(std::uint64_t records) { pending_ = records; }
    void operator()(std::span<const std::uint8_t> b) {
      if (pending_ != 0) {
        l_->Reserve(l_->size() + pending_, b.size());
        pending_ = 0;
      }
      l_->Append(b, m_);
    }

   private:
    BufferList* l_;
    BufferMeta m_;
    std::uint64_t pending_ = 0;
  };
  Appender Sink(const BufferMeta& m = {}) { return Appender(*this, m); }

 private:
  struct Store;
  Store& W();                   // writable storage of an owning list (made, or unshared)
  Store& WV();                  // writable storage, views included
  void Restride(std::uint32_t stride);
  void Normalize();             // per-record attributes and stride back to the minimum
  void RequireOwner(const char* what) const;
  std::uint32_t AttrAbs(std::size_t a) const;

  std::shared_ptr<Store> own_;  // null for a view or an empty list
  Store* st_ = nullptr;
  std::size_t off_ = 0;         // first record of this list inside st_
  std::size_t n_ = 0;
  bool view_ = false;
};

namespace detail {
// An allocator whose value-less construction leaves bytes as they are, so
// that growing a storage vector does not write it before its owner does.
template <class T>
struct Unfilled : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Unfilled<U>;
  };
  Unfilled() = default;
  template <class U>
  Unfilled(const Unfilled<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
// The byte storage of the lists: resize(n) leaves new bytes unwritten,
// resize(n, 0) zeroes them.
using Bytes = std::vector<std::uint8_t, Unfilled<std::uint8_t>>;

// The recycler of large storage vectors (1 MiB and more): a few are kept so
// that loading a set of the size of the previous one allocates nothing.
Bytes TakeLarge(std::size_t capacity);
void PutLarge(Bytes&& v);
// Gives the oldest kept vectors back to the system until the recycler holds
// at most bytes, and the heap's free pages with them; both in the
// background, the call returns at once.
void KeepLarge(std::size_t bytes);
}  // namespace detail

}  // namespace tw::filter::utils
