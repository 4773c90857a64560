// A combination set (`FCode`): the ordered records of one game with that
// game's codec, its text form (one combination a line, comments, a remark
// line) and its binary form (the stored result file), the whole-set
// operations (splitting, merging, set algebra, wheels, shuffling, sorting),
// and the table of game codec drivers.
//
// The records live flat in `List` (buffer_list.h). Deleting is two-phase:
// Delete marks a record and counts it in `Del`, Flush compacts. A set has no
// lock and is used by one task at a time; parallel chunk tasks work on the
// views that SplitF hands out while the owner waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/buffer_list.h"
#include "backend/filter/utils/codec.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::utils {

struct Randomizer;
struct Range;

// A sort order: true when a sorts before b. The byte-wise and bet-count
// orders are known to the set, which sorts them without building records.
class By {
 public:
  using Func = std::function<bool(const ByteBuffer& a, const ByteBuffer& b)>;
  enum class Kind : std::uint8_t { kNone, kAsc, kDesc, kCountDesc, kCountAsc, kFunc };

  By() = default;
  explicit By(Func f) : kind_(Kind::kFunc), f_(std::move(f)) {}
  static By Of(Kind k, std::shared_ptr<const utils::Code> code = nullptr);

  bool operator()(const ByteBuffer& a, const ByteBuffer& b) const;
  explicit operator bool() const { return kind_ != Kind::kNone; }
  Kind kind() const { return kind_; }
  const utils::Code* code() const { return code_.get(); }

 private:
  Kind kind_ = Kind::kNone;
  Func f_;
  std::shared_ptr<const utils::Code> code_;
};

// Number bytes compared one by one, the first difference deciding (smaller
// first); on an equal prefix the shorter first. ByDesc is the mirror.
extern const By ByAsc;
extern const By ByDesc;
// The larger (smaller) codec bet count first.
By byCountDesc(std::shared_ptr<const utils::Code> code);
By byCountAsc(std::shared_ptr<const utils::Code> code);

class FCode {
 public:
  FCode() = default;
  explicit FCode(std::shared_ptr<utils::Code> code) : Code(std::move(code)) {}
  FCode(const FCode&) = delete;
  FCode& operator=(const FCode&) = delete;
  FCode(FCode&&) noexcept = default;
  FCode& operator=(FCode&&) noexcept = default;

  std::shared_ptr<utils::Code> Code;
  BufferList List;
  std::int64_t Del = 0;    // Delete marks not yet compacted
  std::int64_t Count = 0;  // entries; equals List.size() between operations

  // The order of Less, set by Sort and the merge operations.
  const By& Order() const { return by; }

  // ---- list operations ----
  void Add(const ByteBuffer& r);
  void Add(std::span<const ByteBuffer> rs);
  void Add(std::initializer_list<ByteBuffer> rs) { Add(std::span<const ByteBuffer>(rs.begin(), rs.size())); }
  // One line through the codec (NewFs when its IsFs says compound, else
  // NewDs); a parse error appends nothing.
  tw::Error AddStr(std::string_view line);
  // f(record) or f(index, record) for every entry below Count, marked or not.
  template <class F>
  void Loop(F&& f) const;
  // No entries; records are not returned anywhere.
  void Clear();
  // No entries, the storage kept for the next fill.
  void Empty();
  // Clears the deleted marks of the first Count records; Del 0.
  void Reset();
  void Delete(std::size_t i);
  void Remove(std::size_t i);
  // Drops the marked records (order kept) when Del is not 0.
  void Flush();
  // Same codec; shares the storage (copy-on-write) when Del is 0, else holds
  // the unmarked records.
  FCode Clone() const;
  // Same codec with copies of the unmarked records.
  FCode Copy() const;
  FCode New() const { return FCode(Code); }
  std::size_t Len() const { return List.size(); }
  void Swap(std::size_t i, std::size_t j) { List.Swap(i, j); }
  bool Less(std::size_t i, std::size_t j) const;
  // Stores the order and sorts the whole list (not stable).
  void Sort(const By& order);
  bool IsEmpty() const { return List.empty() || Count == 0; }
  void Cut(std::int64_t n);
  void RemoveRange(std::span<const std::int64_t> args);
  void RemoveRange(std::initializer_list<std::int64_t> args) {
    RemoveRange(std::span<const std::int64_t>(args.begin(), args.size()));
  }
  void ToBin();
  void ToDec();
  const ByteBuffer At(std::size_t i) const { return List.At(i); }

  // ---- text output ----
  std::string GetText(std::size_t i) const;
  std::vector<std::string> Slice() const;
  // The lines of the entries from position start (below 0 counts as 0) up
  // to, not including, the smaller of start + n and Count; n = 0 means all.
  // A start at or beyond Count gives no line. The page of the factory's
  // replies ("co" with "no" and "of").
  std::vector<std::string> Page(std::int64_t start, std::int64_t n) const;
  // Slice joined with "\n"; no remark line, no final newline.
  std::string String() const;
  // "//REMARK", a tab and the remark (when not empty), then one line per
  // unmarked record.
  tw::Error Save(std::ostream& w) const;
  std::string Text() const;
  tw::Result<std::string> MarshalText() const;
  // Creates or truncates the file (mode 0777 before the umask) and saves.
  tw::Error WriteFile(const std::string& path) const;

  // ---- text input ----
  // Appends the combinations of the text form; a line above 65,536 bytes,
  // a rejected line or a rejected remark ends the read (earlier lines stay).
  tw::Error Read(std::istream& r);
  tw::Error Load(std::istream& r);
  tw::Error LoadString(std::string_view text);
  tw::Error UnmarshalText(std::string_view text) { return LoadString(text); }
  tw::Error AddString(std::string_view text);
  // Load from a file; ".jsm", ".ymt" and ".zsm" files are GB18030 text.
  tw::Error ReadFile(const std::string& path);
  // The text-form rules over a list of lines; a remark line inside a comment
  // block is ignored here.
  tw::Error AddStrings(std::span<const std::string> lines);

  // ---- binary form (the stored result file) ----
  // 27, u16 0, u32 LE remark length, remark, then per unmarked record its
  // six attribute bytes and number bytes. Any error gives count 0.
  std::pair<std::int64_t, tw::Error> WriteTo(std::ostream& w) const;
  std::pair<std::int64_t, tw::Error> WriteTo(std::string& out) const;  // appends
  // The binary form in pieces for a writer at offsets: its size, and the
  // form encoded on the workers, each piece (about 1 MiB, in reused
  // buffers) handed to write with its offset, from several threads at once.
  // Together the pieces are WriteTo's bytes; the first error ends it.
  using PieceWrite = std::function<tw::Error(std::uint64_t offset, std::string_view bytes)>;
  tw::Result<std::uint64_t> BinarySize() const;
  // The binary form's header: 27, u16 0, the remark's length and the remark.
  tw::Result<std::string> BinaryHeader() const;
  tw::Error WriteBinaryAt(const PieceWrite& write) const;
  // Replaces the content by a stored result file (or the older headerless
  // form). A record whose length the codec refuses (CheckLen) ends the read
  // with an error; records before it stay.
  std::pair<std::int64_t, tw::Error> ReadFrom(std::istream& r);
  std::pair<std::int64_t, tw::Error> ReadFrom(std::span<const std::uint8_t> data);
  std::pair<std::int64_t, tw::Error> ReadFrom(std::string_view data) {
    return ReadFrom(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }

  // ---- whole-set operations ----
  // Chunks of n entries (n <= 0 counts as 1), each a set viewing a range of
  // this set's storage: mark and Flush inside a chunk, never append to one,
  // and do not touch this set until JoinChunks.
  std::vector<FCode> SplitF(std::int64_t n);
  // The live entries of the chunks, in chunk order, become this set.
  void JoinChunks(std::vector<FCode>& chunks);
  // Compound and binary entries into singles: the untouched entries in order,
  // then each expanded entry's singles (with its multiple when 2 or more).
  // Refused with "注数过多: %d" when the singles would not fit in memory.
  tw::Error Split();
  // The refusals of Split without splitting.
  tw::Error SplitCheck() const;
  // A batch pass over a block of singles: keeps the indexes of the records
  // to keep at the front of sel, in order, and returns how many.
  using BlockSelect = std::function<std::size_t(const RecordBlock& b, std::uint32_t* sel, std::size_t n)>;
  // Split and a batch pass in one: the singles that Split would make, each
  // block of them narrowed by select as it is made (on the workers), kept
  // in Split's order; the full split is never stored. Only for a set whose
  // entries are all compound or binary, unmarked, of multiple 1, and split
  // by ranges (Code::SplitSize); for any other set nothing changes and the
  // answer is -1. Otherwise the number of singles before the pass; Split's
  // refusals as Split gives them.
  // With write, the result's binary form (WriteTo's bytes) also goes
  // through it while the pass runs: the header first, then each worker's
  // share of the kept singles as soon as all before it are known, in
  // pieces from several threads at once. The first error of write fails
  // the whole pass; without an error every byte of the form was written.
  tw::Result<std::int64_t> SplitSelect(const BlockSelect& select, const PieceWrite* write = nullptr);
  // As Split into de-duplicated singles; entries that are neither compound
  // nor binary are dropped; parallel above 100 entries.
  tw::Error SplitDedup();
  // The line of every single bet of the set, in no fixed order.
  tw::Error SplitToWriter(std::ostream& w) const;
  // Removes later duplicates; whether anything was compacted.
  bool Unique();
  void Merge();
  void MergeByCount(const Range& r);
  void Reverse() { List.Reverse(); }
  // A uniform random order of the first Count entries, seeded from the clock.
  void Shuffle();

  // Set algebra with other sets (read, never changed). Keys are the binary
  // form (deleted flag included) except for UnionF, which uses Equal.
  void MergeF(const std::vector<const FCode*>& others);
  void UnionF(const std::vector<const FCode*>& others);
  void DiffF(const std::vector<const FCode*>& others);
  void MinusF(const std::vector<const FCode*>& others);
  void MixedF(const std::vector<const FCode*>& others);
  void MixedRangeF(const Range& r, const std::vector<const FCode*>& others);

  // Split, then n times replace every entry by its codec extensions.
  tw::Error Extend(std::int64_t n);
  // Seeded shuffle, then greedy removal of every later entry whose hit score
  // against a kept one reaches k.
  FCode& Shrink(std::int64_t k, std::uint32_t seed);
  // As Shrink, each kept entry removing the later ones whose hit score
  // against it reaches threshold(kept). The kept list is the same as the
  // one sequential pass gives; long scans are shared out over the workers.
  FCode& ShrinkBy(const std::function<std::int64_t(const ByteBuffer& kept)>& threshold, std::uint32_t seed);
  // Greedy reduction into a new set; this set ends empty.
  FCode Shrink3(std::int64_t k);
  // Appends randomizer Count combinations drawn by the codec; nothing when
  // the randomizer is not usable or its Count is 0 or below.
  tw::Error Random(Randomizer& r);

 private:
  FCode(std::shared_ptr<utils::Code> code, BufferList list)
      : Code(std::move(code)), List(std::move(list)), Count(static_cast<std::int64_t>(List.size())) {}
  tw::Error SaveTo(const std::function<tw::Error(std::string_view)>& sink) const;
  std::pair<std::int64_t, tw::Error> WriteBin(const std::function<tw::Error(std::string_view)>& sink) const;
  tw::Error ReadLines(std::istream& r);
  tw::Error AddLine(std::string_view line, bool& inBlock);
  std::int64_t CheckedSingles(tw::Error& err) const;

  By by;
};

template <class F>
void FCode::Loop(F&& f) const {
  for (std::int64_t i = 0; i < Count; ++i) {
    const ByteBuffer r = List.At(static_cast<std::size_t>(i));
    if constexpr (std::is_invocable_v<F&, std::size_t, const ByteBuffer&>) {
      f(static_cast<std::size_t>(i), r);
    } else {
      f(r);
    }
  }
}

// The most single bets one split may hold: the memory available now (less a
// margin) over the peak one single costs a run that keeps everything, for
// records of bytesPerBet bytes each; SetSplitLimit fixes it (0 returns to
// the memory-based value).
inline constexpr std::int64_t kStoredFramingBytes = 5;
inline constexpr std::int64_t kSplitMarginBytes = std::int64_t{512} << 20;
std::int64_t SplitPeakBytes(std::size_t bytesPerBet);
std::int64_t SplitLimit(std::size_t bytesPerBet);
// The memory-based value for that much available memory.
std::int64_t SplitLimitFor(std::int64_t available, std::size_t bytesPerBet);
// MemAvailable of /proc/meminfo in bytes, -1 when the statistics cannot be
// read (the split limit then falls back to the free pages).
std::int64_t ReadMemAvailable();
// Replaces the reader of ReadMemAvailable (tests); null returns to
// /proc/meminfo.
void SetAvailableMemorySource(std::int64_t (*source)());
void SetSplitLimit(std::int64_t n);

// The factory of one game's codecs and empty sets.
class CodeDriver {
 public:
  virtual ~CodeDriver() = default;
  // Codecs without state may be one shared value.
  virtual std::shared_ptr<utils::Code> NewCode() = 0;
  virtual FCode NewFCode() { return FCode(NewCode()); }
};

// The driver table, filled by the codec packages while the process starts
// and only read afterwards; a later insert under an identifier replaces the
// earlier one.
std::unordered_map<lot::ID, std::shared_ptr<CodeDriver>>& CodeDrivers();
void RegisterCodeDriver(lot::ID id, std::shared_ptr<CodeDriver> driver);
// "暂时不支持的号码格式" for a game without a driver.
tw::Result<FCode> NewGameFCode(lot::ID id);
tw::Result<std::shared_ptr<utils::Code>> NewGameCode(lot::ID id);

}  // namespace tw::filter::utils
