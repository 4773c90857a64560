// Whole-set operations: chunks, splitting, merging, set algebra, wheels,
// extension, random filling and shuffling.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <thread>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/random.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/record_set.h"

namespace tw::filter::utils {

namespace {

// Counts the processors this process may run on, so a process pinned to 2 of 16 gets 2. If the
// affinity call fails it falls back to the hardware count, and since that may be 0 when unknown,
// the result is at least 1.
int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// True for an entry that a split replaces by its singles. The counting, checking and splitting
// methods below share this test, so the count that is checked covers the same entries that are
// expanded.
bool Expands(const BufferList& l, std::size_t i) {
  const BufferMeta m = l.MetaAt(i);
  return m.IsFs || m.IsBin;
}

// The number of entries that loops may index. It takes the smaller of the list size and Count, and
// reads a negative Count as 0, so an index stays in range even while the two disagree.
std::size_t Live(const FCode& s) {
  return std::min(s.List.size(), static_cast<std::size_t>(std::max<std::int64_t>(s.Count, 0)));
}

// Adds without overflowing: a sum beyond the largest 64-bit value stays at that value and so still
// exceeds a smaller limit. A zero or negative b leaves a unchanged.
std::int64_t SatAdd(std::int64_t a, std::int64_t b) {
  if (b <= 0) return a;
  return a > INT64_MAX - b ? INT64_MAX : a + b;
}

tw::Error TooMany(std::int64_t n) { return tw::Errorf("注数过多: %lld", static_cast<long long>(n)); }

// Appends record j of src to out unless seen holds its key already.
void AddDistinct(BufferList& out, RecordSet& seen, const BufferList& src, std::size_t j) {
  // The key set looks records up by their index in out, so the record has to be in the list before
  // it can be tested. A duplicate is cut off the end again.
  out.AddRange(src, j, j + 1);
  if (!seen.Insert(out.size() - 1).second) out.Truncate(out.size() - 1);
}

// Runs f(k) for k in [0, n) on threads of their own; the first exception of
// a task is rethrown here once all have ended.
template <class F>
void RunTasks(std::size_t n, F&& f) {
  std::vector<std::thread> ts;
  // One slot per task, so the tasks can store their exceptions without a lock.
  std::vector<std::exception_ptr> errs(n);
  ts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    ts.emplace_back([&, k] {
      try {
        // An exception that left the thread function would end the whole program, so it is carried
        // over to the calling thread.
        f(k);
      } catch (...) {
        errs[k] = std::current_exception();
      }
    });
  }
  // All threads are joined before anything is rethrown, because they use f and errs by reference
  // and destroying a running std::thread terminates the program.
  for (auto& t : ts) t.join();
  for (auto& e : errs) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace

// The singles that splitting the first Count entries would make, refused
// above the memory-based limit.
std::int64_t FCode::CheckedSingles(tw::Error& err) const {
  std::int64_t total = 0;
  const std::size_t n = Live(*this);
  for (std::size_t i = 0; i < n; ++i) {
    if (Expands(List, i)) total = SatAdd(total, Code->Count(List.At(i)));
  }
  // The size passed on is the number bytes of a single plus one byte more. A codec length below 1
  // counts as 1.
  const std::int64_t limit = SplitLimit(static_cast<std::size_t>(std::max(Code->Len(), 1)) + 1);
  if (total > limit) err = TooMany(total);
  return total;
}

// ---- chunks ----

std::vector<FCode> FCode::SplitF(std::int64_t n) {
  // Chunks follow each other in list order and the last may be shorter: 1003 entries with n = 167
  // give six chunks of 167 and one of 1. An n of zero or less means one entry per chunk, and an
  // empty set gives no chunks.
  std::vector<FCode> out;
  const auto total = static_cast<std::int64_t>(Live(*this));
  if (total <= 0) return out;
  if (n <= 0) n = 1;
  if (n >= total) n = total;
  for (std::int64_t from = 0; from < total; from += n) {
    const std::int64_t cnt = std::min(n, total - from);
    out.push_back(FCode(Code, List.View(static_cast<std::size_t>(from), static_cast<std::size_t>(cnt))));
  }
  return out;
}

// Puts the chunks of SplitF back into this set, in the order of the vector, after their entries
// may have been thinned out. The chunks are left with zero counts, and Count is taken anew from
// the joined list.
void FCode::JoinChunks(std::vector<FCode>& chunks) {
  std::vector<BufferList*> views;
  views.reserve(chunks.size());
  for (FCode& c : chunks) {
    views.push_back(&c.List);
    c.Count = c.Del = 0;
  }
  List.JoinViews(views);
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

// ---- splitting ----

namespace {

// Below this many singles a compound splits on the calling thread.
constexpr std::uint64_t kWideSplit = std::uint64_t{1} << 16;

// The parts of a ranged split of total singles on the workers.
std::size_t SplitParts(std::uint64_t total) {
  // There are several parts per worker, so a slow part does not hold up the rest, but no more
  // parts than blocks of records. The block count is rounded up: kBlockRecords + 1 singles make
  // two blocks. The result is at least 1, which keeps the divisions by it valid.
  const auto parts = static_cast<std::uint64_t>(Workers()) * kChunksPerWorker;
  const std::uint64_t blocks = (total + kBlockRecords - 1) / kBlockRecords;
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min(parts, blocks)));
}

// A large compound split by ranges on the workers, straight into out;
// false when the codec offers no ranged split for it (or out holds records
// of another shape).
bool SplitWide(const Code& code, const ByteBuffer& r, BufferList& out) {
  const std::uint64_t total = code.SplitSize(r);
  const auto len = static_cast<std::size_t>(std::max(code.Len(), 0));
  // This has to come before the append, so that a false return leaves out as it was and the caller
  // can split the entry in the ordinary way.
  if (total < kWideSplit || len == 0) return false;
  std::uint8_t* dst = out.AppendUnfilled(static_cast<std::size_t>(total), len);
  if (dst == nullptr) return false;
  const std::size_t parts = SplitParts(total);
  RunSpread(parts, [&](std::size_t p) {
    // The end of one part is computed like the start of the next, so the parts meet without gap or
    // overlap. With 10 singles in 3 parts the bounds are 0, 3, 6 and 10.
    const std::uint64_t from = total * p / parts;
    const std::uint64_t to = total * (p + 1) / parts;
    // Each part writes its own stretch of dst, so the workers need no lock.
    code.SplitRange(r, from, to, dst + from * len);
  });
  return true;
}

// The records a worker keeps of its part of a split, in pieces that are
// never moved or grown; joined by one copy into the result.
class KeptRecords {
 public:
  // A piece holds as many whole records as fit in 64 KiB, for example 9362 records of 7 bytes, and
  // at least one however long the record is.
  explicit KeptRecords(std::size_t len) : len_(len), perPiece_(std::max<std::size_t>(1, kPieceBytes / len)) {}
  // Copies the record length and none of the records. The pieces have a single owner and cannot be
  // copied, yet filling a vector from a prototype needs a copy constructor.
  KeptRecords(const KeptRecords& o) : KeptRecords(o.len_) {}

  std::size_t Size() const { return size_; }
  // Appends the records sel[0..n) of a block of len-byte records.
  void Add(const std::uint8_t* block, const std::uint32_t* sel, std::size_t n) {
    switch (len_) {  // a constant length copies without a call per record
      case 7:
        return AddAs<7>(block, sel, n);
      case 5:
        return AddAs<5>(block, sel, n);
      case 3:
        return AddAs<3>(block, sel, n);
      default:
        return AddAs<0>(block, sel, n);
    }
  }
  // Their binary form (the attributes of a single before each record's
  // numbers) through write from offset on, in pieces of about 1 MiB.
  tw::Error Write(std::uint64_t offset, const FCode::PieceWrite& write) const {
    // One buffer per thread, kept for the next set: no fresh pages to fault in.
    thread_local std::string buf;
    constexpr std::size_t kOut = std::size_t{1} << 20;
    const std::size_t rec = kRecordHeadBytes + len_;
    const std::size_t perOut = kOut / rec;
    // The buffer grows when a record size needs more room and is not shrunk, so its size may
    // exceed perOut * rec. The code below therefore uses perOut, not buf.size(), as the bound.
    if (buf.size() < perOut * rec) buf.resize(perOut * rec);
    std::uint8_t head[kRecordHeadBytes];
    // One head serves all records, since each is a plain single with default attributes.
    WriteRecordHead(static_cast<std::uint8_t>(len_), BufferMeta{}, false, head);
    char* out = buf.data();
    std::size_t used = 0;  // records in buf
    std::size_t left = size_;
    for (const auto& piece : pieces_) {
      // Pieces are filled in turn, so all but the last hold perPiece_ records and the last holds
      // what is left.
      const std::size_t n = std::min(left, perPiece_);
      left -= n;
      const std::uint8_t* from = piece.get();
      for (std::size_t i = 0; i < n; ++i, from += len_) {
        if (used == perOut) {
          // The buffer is handed over when the next record no longer fits, and offset then moves
          // on by the bytes written. A failed write ends the loop at once.
          if (auto err = write(offset, std::string_view(out, used * rec))) return err;
          offset += used * rec;
          used = 0;
        }
        char* at = out + used * rec;
        std::memcpy(at, head, kRecordHeadBytes);
        std::memcpy(at + kRecordHeadBytes, from, len_);
        ++used;
      }
    }
    if (used > 0) return write(offset, std::string_view(out, used * rec));
    return {};
  }
  // Copies the records to dst and lets their pieces go.
  void MoveTo(std::uint8_t* dst) {
    // dst must have room for Size() records. Each piece is freed right after its copy, so the
    // memory held in pieces shrinks as the result fills.
    std::size_t left = size_;
    for (auto& piece : pieces_) {
      const std::size_t n = std::min(left, perPiece_);
      std::memcpy(dst, piece.get(), n * len_);
      piece.reset();
      dst += n * len_;
      left -= n;
    }
    pieces_.clear();
    size_ = 0;
    // With no room left, a later Add starts a new piece and does not write through at_, which
    // still points into freed memory.
    room_ = 0;
  }

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

  // A kLen of 0 takes the record length from len_ at run time. Any other value must equal len_, as
  // the switch in Add ensures.
  template <std::size_t kLen>
  void AddAs(const std::uint8_t* block, const std::uint32_t* sel, std::size_t n) {
    const std::size_t len = kLen != 0 ? kLen : len_;
    for (std::size_t j = 0; j < n;) {
      if (room_ == 0) {
        // Unfilled storage: every byte is written before it is read.
        pieces_.emplace_back(new std::uint8_t[perPiece_ * len]);
        at_ = pieces_.back().get();
        room_ = perPiece_;
      }
      // Copies up to the end of the piece or of the selection, whichever comes first. With room
      // for 100 and 300 selected, 100 go into this piece and 200 into the next.
      const std::size_t take = std::min(room_, n - j);
      for (std::size_t k = 0; k < take; ++k, at_ += len) std::memcpy(at_, block + std::size_t{sel[j + k]} * len, len);
      j += take;
      room_ -= take;
      size_ += take;
    }
  }

  std::size_t len_;
  std::size_t perPiece_;
  // Growing this vector moves the pointers and not the records, so at_ stays valid.
  std::vector<std::unique_ptr<std::uint8_t[]>> pieces_;
  // Where the next record goes in the last piece. It is meaningful while room_ is above zero.
  std::uint8_t* at_ = nullptr;
  // Records that still fit into the last piece.
  std::size_t room_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

// Tells in advance whether Split would refuse this set, without changing it. A set with nothing to
// expand passes without its singles being counted.
tw::Error FCode::SplitCheck() const {
  if (!Code) return ErrNotSupportedFormat();
  const std::size_t n0 = Live(*this);
  bool any = false;
  for (std::size_t i = 0; i < n0 && !any; ++i) any = Expands(List, i);
  if (!any) return {};
  tw::Error err;
  (void)CheckedSingles(err);
  return err;
}

// Splits and filters in one go, so rejected singles never reach the result list. Returns the
// number of singles before the selection, while Count holds the survivors. A result of -1 means
// the set does not suit this path; it is returned before List changes and before anything is
// written, so the caller can still take another way.
tw::Result<std::int64_t> FCode::SplitSelect(const BlockSelect& select, const PieceWrite* write) {
  if (!Code) return ErrNotSupportedFormat();
  const std::size_t n0 = Live(*this);
  const auto len = static_cast<std::size_t>(std::max(Code->Len(), 0));
  // Entries beyond Count or missing from the list would not fit the offsets below, and the length
  // has to fit the one-byte Len of a record block.
  if (n0 == 0 || n0 != List.size() || len == 0 || len > 255) return -1;
  // Where each entry's singles start in the order of the whole split.
  std::vector<std::uint64_t> start(n0 + 1, 0);
  for (std::size_t i = 0; i < n0; ++i) {
    // Survivors are stored as bare numbers with default attributes, so a delete mark or a multiple
    // of 2 or more would be lost here.
    if (List.IsDel(i) || !Expands(List, i) || List.MetaAt(i).Mul >= 2) return -1;
    const std::uint64_t size = Code->SplitSize(List.At(i));
    if (size == 0) return -1;
    // Running totals: entries with 600 and 3 singles give start = {0, 600, 603}.
    start[i + 1] = start[i] + size;
  }
  tw::Error err;
  const std::int64_t singles = CheckedSingles(err);
  if (err) return err;
  const std::uint64_t total = start[n0];
  // The buffers and offsets rely on SplitSize, the limit on Count. If the two disagree, or the
  // checked sum was capped, this path is not taken.
  if (singles < 0 || static_cast<std::uint64_t>(singles) != total) return -1;

  // The stored form as the parts end: each part's place in it is known once
  // every part before it has ended.
  std::string header;
  if (write != nullptr) {
    auto h = BinaryHeader();
    if (!h) return h.error();
    header = std::move(*h);
    // The header goes to offset 0 before the workers start; its size shifts the place of all
    // records that follow.
    if (auto e = (*write)(0, header)) return e;
  }
  const std::size_t parts = SplitParts(total);
  std::vector<KeptRecords> kept(parts, KeptRecords(len));
  std::mutex placed;
  std::vector<std::uint8_t> ended(parts, 0);
  // The first part that has not ended yet. Parts below it have known sizes, so their place in the
  // output is settled.
  std::size_t frontier = 0;
  std::uint64_t before = 0;  // the singles kept by the parts below the frontier
  tw::Error writeErr;
  // Called by a worker when its part is complete. The worker that closes a gap also writes the
  // parts waiting behind it: if part 1 ends before part 0, nothing is ready, and when part 0 ends
  // both are, with part 1 starting after the singles part 0 kept.
  auto ended_part = [&](std::size_t p) {
    std::vector<std::pair<std::size_t, std::uint64_t>> ready;
    {
      // The lock covers the bookkeeping, not the writing, so write may run on several threads at
      // once at different offsets. Taking it also makes the finished records of other workers
      // visible to this one.
      std::lock_guard lk(placed);
      ended[p] = 1;
      for (; frontier < parts && ended[frontier] != 0; ++frontier) {
        ready.emplace_back(frontier, before);
        before += kept[frontier].Size();
      }
      if (writeErr) return;
    }
    for (const auto& [q, first] : ready) {
      if (auto e = kept[q].Write(header.size() + first * (kRecordHeadBytes + len), *write)) {
        std::lock_guard lk(placed);
        // The first error is the one reported; later calls see it and write nothing more.
        if (!writeErr) writeErr = std::move(e);
        return;
      }
    }
  };
  RunSpread(parts, [&](std::size_t p) {
    // Made a few blocks at a time (fewer codec calls), judged block by block.
    constexpr std::size_t kMade = 2 * kBlockRecords;
    std::vector<std::uint8_t> buf(kMade * len);
    std::uint32_t sel[kBlockRecords];
    RecordBlock block;
    block.Stride = static_cast<std::uint32_t>(len);
    block.Len = static_cast<std::uint8_t>(len);
    KeptRecords& out = kept[p];
    const std::uint64_t to = total * (p + 1) / parts;
    std::uint64_t o = total * p / parts;
    // Finds the entry that holds single o. With start = {0, 600, 603} and o = 600 the search stops
    // at 603, index 2, and one less gives entry 1.
    std::size_t e = static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), o) - start.begin()) - 1;
    while (o < to) {
      while (start[e + 1] <= o) ++e;
      const ByteBuffer r = List.At(e);
      // A batch ends at the buffer size, the end of the part or the end of the entry, whichever is
      // nearest, because one SplitRange call covers a single entry.
      const auto made = static_cast<std::size_t>(std::min<std::uint64_t>(kMade, std::min(to, start[e + 1]) - o));
      Code->SplitRange(r, o - start[e], o - start[e] + made, buf.data());
      for (std::size_t from = 0; from < made; from += kBlockRecords) {
        const std::size_t count = std::min(kBlockRecords, made - from);
        block.Bytes = buf.data() + from * len;
        // select gets the positions of the whole block and leaves the ones to keep at the front,
        // so the list has to be filled anew for each block.
        for (std::uint32_t k = 0; k < count; ++k) sel[k] = k;
        out.Add(block.Bytes, sel, select(block, sel, count));
      }
      o += made;
    }
    // This comes after the last Add, since from here on another worker may read the records of
    // this part.
    if (write != nullptr) ended_part(p);
  });
  // List has not been touched yet, so a failed write leaves the set as it was, though part of the
  // output may already be written.
  if (writeErr) return writeErr;
  // One block for the survivors, the parts copied into it side by side.
  std::vector<std::size_t> at(parts + 1, 0);
  // Running totals again: parts that kept 5, 0 and 2 singles start at 0, 5 and 5, and the total is
  // 7.
  for (std::size_t p = 0; p < parts; ++p) at[p + 1] = at[p] + kept[p].Size();
  BufferList result;
  if (at[parts] > 0) {
    // Each worker also frees the pieces it copied: tens of megabytes given
    // back on one thread would keep the run waiting.
    std::uint8_t* dst = result.AppendUnfilled(at[parts], len);
    RunSpread(parts, [&](std::size_t p) { kept[p].MoveTo(dst + at[p] * len); });
  }
  List = std::move(result);
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
  return singles;
}

// Puts the untouched entries first and the singles of the compounds after them, in entry order.
// The result is built in a separate list, so a refusal by the limit leaves the set unchanged.
tw::Error FCode::Split() {
  if (!Code) return ErrNotSupportedFormat();
  const std::size_t n0 = Live(*this);
  bool any = false;
  for (std::size_t i = 0; i < n0 && !any; ++i) any = Expands(List, i);
  if (!any) {
    // Entries past Count are taken in, as in the full path below, before Flush drops the marked
    // ones.
    Count = static_cast<std::int64_t>(List.size());
    Flush();
    return {};
  }
  tw::Error err;
  const std::int64_t singles = CheckedSingles(err);
  if (err) return err;
  BufferList out;
  out.Reserve(List.size() + static_cast<std::size_t>(singles), static_cast<std::size_t>(std::max(Code->Len(), 0)));
  // Untouched entries keep their order, marked ones go (the flush of the
  // contract); entries past Count are untouched too.
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (List.IsDel(i) || (i < n0 && Expands(List, i))) continue;
    std::size_t j = i + 1;
    while (j < List.size() && !List.IsDel(j) && !(j < n0 && Expands(List, j))) ++j;
    // Neighbouring entries are copied as one range. Setting i to j - 1 lets the loop step continue
    // at j.
    out.AddRange(List, i, j);
    i = j - 1;
  }
  for (std::size_t i = 0; i < n0; ++i) {
    if (!Expands(List, i)) continue;
    const std::size_t from = out.size();
    const ByteBuffer r = List.At(i);
    // SplitWide leaves out untouched when it declines, so the ordinary split can append at the
    // same place.
    if (!SplitWide(*Code, r, out)) Code->Split(r, out);
    // Singles inherit the multiple of their compound. The range starts at from, so singles of
    // earlier entries keep theirs.
    if (r.Mul >= 2) out.SetMul(from, out.size(), r.Mul);
  }
  List = std::move(out);
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
  return {};
}

// Leaves just the distinct singles that come out of compounds, in order of first appearance.
// Entries that are singles already are not carried over, so a set without compounds ends empty.
tw::Error FCode::SplitDedup() {
  if (!Code) return ErrNotSupportedFormat();
  const std::size_t n0 = Live(*this);
  tw::Error err;
  const std::int64_t singles = CheckedSingles(err);
  if (err) return err;
  const std::size_t want = static_cast<std::size_t>(std::max(Code->Len(), 0));

  // One range of entries into de-duplicated singles.
  auto expand = [this](std::size_t from, std::size_t to, BufferList& out) {
    RecordSet seen(out, KeyMode::kFull);
    BufferList scratch;
    for (std::size_t i = from; i < to; ++i) {
      if (!Expands(List, i)) continue;
      scratch.Clear();
      const ByteBuffer r = List.At(i);
      Code->Split(r, scratch);
      scratch.SetMul(0, scratch.size(), r.Mul);
      for (std::size_t j = 0; j < scratch.size(); ++j) AddDistinct(out, seen, scratch, j);
    }
  };

  BufferList result;
  if (n0 <= 100) {
    result.Reserve(static_cast<std::size_t>(singles), want);
    expand(0, n0, result);
  } else {
    const auto cnt = static_cast<std::int64_t>(n0);
    std::int64_t w = Processors() / 2;
    // Gives each worker about ten entries or more: with 32 processors and 150 entries, 16 workers
    // drop to 15.
    if (cnt < 10 * w) w = std::max<std::int64_t>(2, cnt / 10);
    // Half of a single processor is 0, which the next line would divide by.
    if (w < 1) w = 1;
    // Rounded up, so the last ranges may be short or empty. With 16 workers and 161 entries b is
    // 11, worker 14 takes 154 to 160, and worker 15 would start at 165 and does nothing.
    const std::int64_t b = (cnt + w - 1) / w;
    std::vector<BufferList> outs(static_cast<std::size_t>(w));
    RunTasks(outs.size(), [&](std::size_t k) {
      const std::int64_t from = static_cast<std::int64_t>(k) * b;
      const std::int64_t to = std::min(from + b, cnt);
      if (from < to) expand(static_cast<std::size_t>(from), static_cast<std::size_t>(to), outs[k]);
    });
    // Chunk order, so the result does not depend on which worker ends first.
    result.Reserve(static_cast<std::size_t>(singles), want);
    // A worker removes the duplicates within its own range, so this second pass is needed for
    // those that occur in two ranges.
    RecordSet seen(result, KeyMode::kFull, static_cast<std::size_t>(singles));
    for (BufferList& o : outs) {
      for (std::size_t j = 0; j < o.size(); ++j) AddDistinct(result, seen, o, j);
      // Frees the list of the worker as soon as it is copied, to keep the memory peak down.
      o = BufferList();
    }
  }
  List = std::move(result);
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
  return {};
}

// Workers split entries and turn them into lines, and the calling thread alone writes to the
// stream. The order of the lines depends on how the workers run. The singles are never held all
// together, so the limit applies to each compound and not to their sum.
tw::Error FCode::SplitToWriter(std::ostream& w) const {
  if (!Code) return ErrNotSupportedFormat();
  const std::size_t n0 = Live(*this);
  const std::int64_t limit = SplitLimit(static_cast<std::size_t>(std::max(Code->Len(), 1)) + 1);
  for (std::size_t i = 0; i < n0; ++i) {
    if (List.IsDel(i) || !Expands(List, i)) continue;
    const std::int64_t c = Code->Count(List.At(i));
    if (c > limit) return TooMany(c);
  }

  constexpr std::size_t kBlock = 65536;
  const std::size_t workers = static_cast<std::size_t>(std::max(1, Processors() / 2));
  // Bounds the text waiting in memory: when the stream is slower than the workers, they wait in
  // push.
  const std::size_t maxQueued = 2 * workers;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> queue;
  std::size_t active = workers;
  bool failed = false;
  std::atomic<std::size_t> next{0};

  auto push = [&](std::string& block) {
    std::unique_lock lock(mu);
    // A failed write also ends the wait; otherwise workers could hang on a full queue that nobody
    // empties. Their text is dropped then.
    cv.wait(lock, [&] { return failed || queue.size() < maxQueued; });
    if (!failed) queue.push_back(std::move(block));
    // A moved-from string has unspecified content, so it is cleared before the worker appends to
    // it again.
    block.clear();
    cv.notify_all();
  };
  auto stopped = [&] {
    std::lock_guard lock(mu);
    return failed;
  };

  std::vector<std::thread> ts;
  std::vector<std::exception_ptr> errs(workers);
  for (std::size_t k = 0; k < workers; ++k) {
    ts.emplace_back([&, k] {
      try {
        BufferList scratch;
        std::string block;
        for (;;) {
          const std::size_t i = next.fetch_add(1);
          if (i >= n0 || stopped()) break;
          if (List.IsDel(i)) continue;
          const ByteBuffer r = List.At(i);
          if (r.IsFs || r.IsBin) {
            scratch.Clear();
            Code->Split(r, scratch);
            if (r.Mul >= 2) scratch.SetMul(0, scratch.size(), r.Mul);
            for (std::size_t j = 0; j < scratch.size(); ++j) {
              if (scratch.IsDel(j)) continue;
              block += Code->String(scratch.At(j));
              block += '\n';
              if (block.size() >= kBlock) push(block);
            }
          } else {
            block += Code->String(r);
            block += '\n';
            if (block.size() >= kBlock) push(block);
          }
        }
        if (!block.empty()) push(block);
      } catch (...) {
        errs[k] = std::current_exception();
      }
      // Reached after an exception too. Without this the writing loop would wait forever for a
      // worker that has ended.
      std::lock_guard lock(mu);
      --active;
      cv.notify_all();
    });
  }

  tw::Error err;
  for (;;) {
    std::string block;
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return !queue.empty() || active == 0; });
      // Having been woken with an empty queue means that no worker is active, so no more text can
      // come.
      if (queue.empty()) break;
      block = std::move(queue.front());
      queue.pop_front();
      cv.notify_all();
    }
    // After a failure the loop goes on without writing until the workers have ended, since they
    // use the locals of this call.
    if (!err && !w.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      err = tw::Error("write failed");
      std::lock_guard lock(mu);
      failed = true;
      queue.clear();
      cv.notify_all();
    }
  }
  for (auto& t : ts) t.join();
  for (auto& e : errs) {
    if (e) std::rethrow_exception(e);
  }
  // The stream may buffer, so an error can show up as late as the flush.
  if (!err && !w.flush()) err = tw::Error("write failed");
  return err;
}

// Keeps the first record of each key and the order of the rest. Delete just marks, so the indexes
// held by the key set stay valid until Flush. Returns true if marks were flushed, including marks
// set before the call.
bool FCode::Unique() {
  const std::size_t n = Live(*this);
  RecordSet seen(List, KeyMode::kFull, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen.Insert(i).second) Delete(i);
  }
  if (Del > 0) {
    Flush();
    return true;
  }
  return false;
}

// ---- merging and ordering ----

void FCode::Merge() {
  if (!Code) return;
  Code->Merge(*this);
  Sort(byCountDesc(Code));
}

void FCode::MergeByCount(const Range& r) {
  if (!Code) return;
  Code->MergeByCount(*this, r);
  Sort(byCountDesc(Code));
}

void FCode::Shuffle() {
  const std::size_t n = Live(*this);
  if (n < 2) return;
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // Seeded from the clock, so the order differs from run to run, unlike the seeded shuffle in
  // ShrinkBy.
  std::mt19937_64 gen(seed);
  std::shuffle(order.begin(), order.end(), gen);
  List.Permute(order);
}

// ---- set algebra ----

void FCode::MergeF(const std::vector<const FCode*>& others) {
  // Appends the other lists as they are, duplicates and marked entries included.
  for (const FCode* o : others) {
    const std::size_t n = o->List.size();
    List.AddAll(o->List);
    Count += static_cast<std::int64_t>(n);
  }
}

// The others go in first and this set last, so of equal keys the record from the others stays.
// Without others nothing changes, and even duplicates within this set remain.
void FCode::UnionF(const std::vector<const FCode*>& others) {
  if (others.empty()) return;
  BufferList out;
  RecordSet seen(out, KeyMode::kNoDel, List.size());
  for (const FCode* o : others) {
    for (std::size_t j = 0; j < o->List.size(); ++j) AddDistinct(out, seen, o->List, j);
  }
  for (std::size_t j = 0; j < List.size(); ++j) AddDistinct(out, seen, List, j);
  List = std::move(out);
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

namespace {

// Occurrence counts per distinct key over lists, with the first record of
// each key in `first`.
struct Counter {
  BufferList first;
  // Bound to first, which therefore has to be declared before it.
  RecordSet seen{first, KeyMode::kFull};
  // counts[k] belongs to record k of first; Take appends to both together to keep them in step.
  std::vector<std::int64_t> counts;

  // Counts every occurrence; with onlyNew a key already present is skipped.
  void Take(const BufferList& l, bool onlyNew) {
    for (std::size_t j = 0; j < l.size(); ++j) {
      const std::size_t at = seen.Find(l, j);
      if (at == RecordSet::npos) {
        first.AddRange(l, j, j + 1);
        seen.Insert(first.size() - 1);
        counts.push_back(1);
      } else if (!onlyNew) {
        ++counts[at];
      }
    }
  }

  // Returns one record for each key whose count passes keep, in order of first appearance.
  template <class Keep>
  BufferList Select(Keep&& keep) const {
    BufferList out;
    for (std::size_t k = 0; k < first.size(); ++k) {
      if (keep(counts[k])) out.AddRange(first, k, k + 1);
    }
    return out;
  }
};

}  // namespace

// Keeps the keys counted exactly once, where the others add at most one per key and this set adds
// each occurrence. With x, x, y here and y, z there, y reaches 2 and x reaches 2, so z alone
// remains. A duplicate within this set thus removes itself.
void FCode::DiffF(const std::vector<const FCode*>& others) {
  Counter c;
  for (const FCode* o : others) c.Take(o->List, true);
  c.Take(List, false);
  List = c.Select([](std::int64_t n) { return n == 1; });
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

// Removes the entries whose key occurs in one of the others. What stays keeps its order and its
// own duplicates.
void FCode::MinusF(const std::vector<const FCode*>& others) {
  BufferList keys;
  RecordSet ks(keys, KeyMode::kFull);
  for (const FCode* o : others) {
    for (std::size_t j = 0; j < o->List.size(); ++j) {
      if (ks.Find(o->List, j) == RecordSet::npos) {
        keys.AddRange(o->List, j, j + 1);
        ks.Insert(keys.size() - 1);
      }
    }
  }
  const std::size_t n = Live(*this);
  for (std::size_t i = 0; i < n; ++i) {
    if (ks.Find(List, i) != RecordSet::npos) Delete(i);
  }
  Flush();
}

// Keeps one record of each key that occurs more than once over all sets together. Two equal
// records within one set are enough.
void FCode::MixedF(const std::vector<const FCode*>& others) {
  Counter c;
  for (const FCode* o : others) c.Take(o->List, false);
  c.Take(List, false);
  List = c.Select([](std::int64_t n) { return n > 1; });
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

// Like MixedF, with both bounds included. For the range 2 to 2, a key found in this set and two
// others has count 3 and is left out.
void FCode::MixedRangeF(const Range& r, const std::vector<const FCode*>& others) {
  Counter c;
  for (const FCode* o : others) c.Take(o->List, false);
  c.Take(List, false);
  List = c.Select([&r](std::int64_t n) { return r.Min <= n && n <= r.Max; });
  Count = static_cast<std::int64_t>(List.size());
  Del = 0;
}

// ---- reductions and filling ----

tw::Error FCode::Extend(std::int64_t n) {
  // The rounds below work on singles. Split also returns an error when there is no codec, so Code
  // can be used from here on.
  if (auto err = Split()) return err;
  const std::int64_t limit = SplitLimit(static_cast<std::size_t>(std::max(Code->Len(), 1)) + 1);
  BufferList ext;
  for (std::int64_t rep = 0; rep < n; ++rep) {
    const std::size_t n0 = Live(*this);
    RecordSet seen(List, KeyMode::kNumbers);
    // n0 is fixed before the round, so records appended in it are not extended until the next one.
    // The key set starts empty, hence an extension equal to an old entry is still added.
    for (std::size_t i = 0; i < n0; ++i) {
      if (List.IsDel(i)) continue;
      ext.Clear();
      if (auto err = Code->Extend(List.At(i), ext)) return err;
      for (std::size_t j = 0; j < ext.size(); ++j) {
        List.AddRange(ext, j, j + 1);
        if (!seen.Insert(List.size() - 1).second) List.Truncate(List.size() - 1);
      }
      // The old entry is marked and not removed, because the key set refers to records by index.
      // The Flush after the loop drops it.
      Delete(i);
      if (static_cast<std::int64_t>(List.size() - n0) > limit) {
        const auto made = static_cast<std::int64_t>(List.size() - n0);
        // Count has to take in the new records before Flush, also when the call ends with an
        // error.
        Count = static_cast<std::int64_t>(List.size());
        Flush();
        return TooMany(made);
      }
    }
    Count = static_cast<std::int64_t>(List.size());
    Flush();
  }
  return {};
}

FCode& FCode::Shrink(std::int64_t k, std::uint32_t seed) {
  return ShrinkBy([k](const ByteBuffer&) { return k; }, seed);
}

// Thins the set greedily: after a seeded shuffle, each entry that is reached stays and removes the
// later ones whose BinHit with it is at least the threshold for that kept entry. The same seed on
// the same set gives the same result.
FCode& FCode::ShrinkBy(const std::function<std::int64_t(const ByteBuffer& kept)>& threshold, std::uint32_t seed) {
  if (!Code || Count <= 1) return *this;
  Rand rnd;
  rnd.Seed(seed);
  const std::size_t n = Live(*this);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Swaps indexes alone; the records move once, in Permute.
  rnd.Shuffle(static_cast<std::int64_t>(n), [&order](std::int64_t a, std::int64_t b) {
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
  });
  List.Permute(order);
  // The marks of one pass do not depend on each other, so a long pass is
  // split over the workers; each writes only its own range of marks.
  constexpr std::size_t kParallelFrom = 1 << 15;
  const std::size_t workers = static_cast<std::size_t>(std::max(Processors(), 1));
  // One byte per mark: the packed bits of a vector of bool would let two workers write to the same
  // byte.
  std::vector<std::uint8_t> marks;
  std::size_t i = 0;
  // The size is read again in each round because Flush shrinks the set.
  while (i < Live(*this)) {
    const ByteBuffer kept = List.Get(i);
    const std::int64_t k = threshold(kept);
    ++i;
    const std::size_t cnt = Live(*this);
    if (i >= cnt) break;
    const utils::Code* code = Code.get();
    auto mark = [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) marks[j - i] = code->BinHit(kept, List.At(j)) >= k;
    };
    marks.assign(cnt - i, 0);
    if (cnt - i >= kParallelFrom && workers > 1) {
      // Rounded up: 100000 remaining entries on 8 workers make ranges of 12500.
      const std::size_t per = (cnt - i + workers - 1) / workers;
      RunTasks(workers, [&](std::size_t w) {
        const std::size_t from = i + w * per;
        if (from < cnt) mark(from, std::min(cnt, from + per));
      });
    } else {
      mark(i, cnt);
    }
    bool any = false;
    for (std::size_t j = i; j < cnt; ++j) {
      if (marks[j - i]) {
        // Deleting is done on this thread after the workers have ended, as it changes state of the
        // whole set.
        Delete(j);
        any = true;
      }
    }
    if (any) Flush();
  }
  return *this;
}

// Builds a wheel in a fixed, repeatable order without a seed. Each round moves one entry to the
// result and drops the rest that hit it k times or more by BinHit. This set is used up and ends
// empty, except with fewer than two entries, where a copy is returned.
FCode FCode::Shrink3(std::int64_t k) {
  if (!Code || Count < 2) return Clone();
  Sort(ByDesc);
  ToBin();
  FCode result(Code);
  while (Count > 0) {
    const std::int64_t c = Count;
    // The position follows from the remaining count: 600 gives 88, 512 gives 0, and 100 would give
    // 100, one past the end, so it is cut to 99.
    const auto p = static_cast<std::size_t>(std::min(c % 512, c - 1));
    const ByteBuffer picked = List.Get(p);
    result.Add(picked);
    Remove(p);
    for (std::size_t j = Live(*this); j-- > 0;) {
      if (Code->BinHit(picked, List.At(j)) >= k) Delete(j);
    }
    // Flushing in each round matters, since the next position is computed from Count.
    Flush();
  }
  Clear();
  result.ToDec();
  return result;
}

tw::Error FCode::Random(Randomizer& r) {
  if (!Code) return ErrNotSupportedFormat();
  // A randomizer that is not usable, or a count of zero or less, is not an error: the set stays as
  // it is.
  if (!r.Ok() || r.Count <= 0) return {};
  const std::int64_t limit = SplitLimit(static_cast<std::size_t>(std::max(Code->Len(), 1)) + 1);
  if (r.Count > limit) return TooMany(r.Count);
  for (std::int64_t k = 0; k < r.Count; ++k) {
    auto rec = Code->Random(r);
    // Records added before a failure stay in the set.
    if (!rec) return rec.error();
    Add(*rec);
  }
  return {};
}

}  // namespace tw::filter::utils
