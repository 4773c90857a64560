/*
 * Judges a combination by how many numbers it shares with each line of a reference list, taken in
 * order, and by the runs of equal counts that result. BeforeExecute reads the request into a
 * config: the set and its codec are started first, then positions, limits and lines are read, and
 * Prepare packs the lines into words last. For each combination CheckHit gathers longest runs or
 * run counts, compares them with the limits and tallies the misses, stopping early in some
 * filters. Debug recomputes the same figures for all limits and reports them as JSON. The list
 * filters fill per-thread scratch vectors in CheckHit, so a config can be read from several
 * threads.
 */
#include "backend/filter/qxc/vertical.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "backend/filter/utils/codec.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/sources.h"

namespace tw::filter::qxc {

using jsonf::Member;

namespace {

// The format must hold exactly one %lld, which the cast matches whatever type std::int64_t is. A
// result over 63 bytes is cut off.
std::string Fmt(const char* f, std::int64_t a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, static_cast<long long>(a));
  return buf;
}

// The alias is consulted only when Member gives nothing for the first key, so a request carrying
// both is read by the first.
const boost::json::value* Either(const boost::json::value* p, const char* key, const char* alias) {
  const boost::json::value* v = Member(p, key);
  return v != nullptr ? v : Member(p, alias);
}

// Active items of a list; a malformed range fails with the range reader's
// message. None active: "未激活命中参数".
tw::Error ReadActive(const boost::json::value* v, std::vector<utils::HitValue>& out) {
  // The list is emptied first, so a second read does not add to the first. A missing value or one
  // that is not an array ends in the same message as a list with nothing active.
  out.clear();
  if (v != nullptr && v->is_array()) {
    for (const auto& e : v->get_array()) {
      utils::HitValue h;
      // Items are parsed before their active flag is looked at: a malformed item fails the request
      // even when it is switched off.
      if (auto err = h.Unmarshal(&e)) return err;
      if (h.Check) out.push_back(std::move(h));
    }
  }
  if (out.empty()) return tw::Error("未激活命中参数");
  return {};
}

// Both objects are built on the caller's storage. Boost.JSON can then move the inner object into
// the outer one; with different storage the move would become a copy.
boost::json::object ItemObject(const std::string& title, std::string f, boost::json::value v, bool k,
                               const boost::json::storage_ptr& sp) {
  boost::json::object o(sp);
  boost::json::object i(sp);
  i["t"] = title;
  o["i"] = std::move(i);
  o["f"] = std::move(f);
  o["v"] = std::move(v);
  o["k"] = k;
  return o;
}

// One vector per thread, so a combination costs no allocation once the vector has grown. The
// contents last until the next caller on the same thread, which is why comparing two lists needs a
// second vector, and why nothing called in between may fill the same one.
std::vector<ZxRun>& ScratchA() {
  thread_local std::vector<ZxRun> runs;
  return runs;
}
std::vector<ZxRun>& ScratchB() {
  thread_local std::vector<ZxRun> runs;
  return runs;
}

}  // namespace

// ---- shared pieces ----

tw::Error ZxPositions::Unmarshal(const boost::json::value* v, int positions) {
  // Everything is reset first, so a failed or repeated read leaves no positions of an earlier
  // request.
  Flags = {};
  Size = 0;
  All = false;
  std::vector<bool> flags;
  if (v != nullptr && v->is_array()) {
    auto read = jsonf::ToBoolArray(v->get_array());
    if (!read) return read.error();
    flags = std::move(*read);
  }
  bool any = false;
  bool all = true;
  for (bool f : flags) {
    any = any || f;
    all = all && f;
  }
  // This test must come before the use of all, which is still true for an empty list.
  if (!any) return tw::Error("未选择计算位置");
  All = all;
  // Flags and Size stay empty when everything is selected, so a reader has to ask All before
  // looking at them.
  if (All) return {};
  // The sign is checked before the cast, which would turn a negative length into a huge one. kMax
  // bounds the index into Flags below.
  if (positions < 0 || flags.size() != static_cast<std::size_t>(positions) || flags.size() > kMax) {
    return utils::ErrInvalidParamSettings();
  }
  for (std::size_t i = 0; i < flags.size(); ++i) Flags[i] = flags[i];
  Size = flags.size();
  return {};
}

// Lines are appended in the order of the records, and that order matters because runs are formed
// along it. No list at all counts as success with nothing added, so callers test for an empty set
// themselves. A record without "c" is skipped, but a "c" of another type fails; lines added before
// a failure stay in the set.
tw::Error ZxRefs::AddCodeLines(const boost::json::value* files) {
  if (files == nullptr || !files->is_array()) return {};
  for (const auto& rec : files->get_array()) {
    const boost::json::value* c = Member(&rec, "c");
    if (c == nullptr) continue;
    if (!c->is_array()) return tw::Error("无效过滤参数");
    auto lines = jsonf::ToStringArray(c->get_array());
    if (!lines) return lines.error();
    if (auto err = Set.AddStrings(*lines)) return err;
  }
  return {};
}

// Takes the lines from utils::File records instead of a "c" list; otherwise the rules are the
// same, including success when there is nothing to read.
tw::Error ZxRefs::AddFiles(const boost::json::value* files) {
  if (files == nullptr || !files->is_array()) return {};
  for (const auto& rec : files->get_array()) {
    utils::File f;
    if (auto err = f.Unmarshal(&rec)) return err;
    auto [lines, err] = f.Read();
    if (err) return err;
    if (auto add = Set.AddStrings(lines)) return add;
  }
  return {};
}

// Has to run before the positions are read, since their expected number comes from this set's
// codec. Dropping the packed words and both flags keeps words of an earlier set from being used
// with the new one.
void ZxRefs::Start(utils::FCode set) {
  Set = std::move(set);
  lo_.clear();
  hi_.clear();
  plain_ = masked_ = false;
}

// Packs each record into two 64-bit words, so that shared numbers can be counted with AND and a
// bit count. It must run after the last line is added: later lines would be in the set but not in
// the words.
void ZxRefs::Prepare() {
  Set.ToBin();
  lo_.clear();
  hi_.clear();
  plain_ = masked_ = false;
  if (!Set.Code) return;
  // Only codecs whose counts are known to be plain shared bits qualify, by
  // their exact class (a derived codec may count otherwise); the names
  // stand for the classes because this kit links no game's codec.
  const std::string_view name = typeid(*Set.Code).name();
  // These are type names in the mangled form of the Itanium C++ ABI. If a class is renamed or
  // moved to another namespace its name no longer matches, and its sets simply stay unpacked.
  const bool p3 = name == "N2tw6filter5utils2p34codeE";
  const bool p5 = name == "N2tw6filter5utils2p54codeE";
  const bool qxc = name == "N2tw6filter5utils3qxc4codeE";  // its BinHit weighs the seventh position
  // Two separate permissions: plain for bit counts over whole records, masked for counts over
  // chosen positions. The qxc codec gets only the second.
  bool plain = p3 || p5;
  bool masked = p3 || p5 || qxc;
  if (!plain && !masked) return;
  lo_.reserve(static_cast<std::size_t>(Set.Count));
  hi_.reserve(static_cast<std::size_t>(Set.Count));
  Set.Loop([&](const utils::ByteBuffer& r) {
    const auto n = r.Numbers();
    // Two words hold 16 bytes. The return leaves only this call and the loop goes on, so shorter
    // records after it may still be pushed; the flags never turn true again, and the words are
    // dropped below.
    if (n.size() > 16) {
      plain = masked = false;
      return;
    }
    // A position counts only where both records hold its byte pair.
    if (n.size() % 2 != 0) masked = false;
    // Unused bytes stay 0 and so share no bit with anything. The words may be in either byte
    // order, because combinations are packed the same way and only bits are counted.
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, n.data(), n.size());
    std::uint64_t w[2];
    std::memcpy(w, bytes, sizeof w);
    lo_.push_back(w[0]);
    hi_.push_back(w[1]);
  });
  plain_ = plain;
  masked_ = masked;
  // Words pushed before a record ruled the set out are removed here, so no partial list remains.
  if (!plain_ && !masked_) {
    lo_ = {};
    hi_ = {};
  }
}

namespace {

// The popcount instruction where the processor has one: the build does not
// assume it, and without it a bit count is a library call per word.
__attribute__((target_clones("popcnt", "default"))) void CountShared(const std::uint64_t* lo,
                                                                     const std::uint64_t* hi, std::size_t n,
                                                                     std::uint64_t x0, std::uint64_t x1,
                                                                     std::uint8_t* out) {
  // The sum is at most 128 and fits a byte. For example 0110 against 0010 shares one bit and adds
  // 1.
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(__builtin_popcountll(lo[i] & x0) + __builtin_popcountll(hi[i] & x1));
  }
}

}  // namespace

// Returns one count per packed record, or nullptr when the set, the positions or the combination
// do not allow the packed way and the caller must count otherwise. The buffer belongs to the
// thread and is shared by all sets: the next call overwrites it, and since it never shrinks, only
// the first lo_.size() entries are current.
const std::uint8_t* ZxRefs::FlatHits(const utils::ByteBuffer& b, const ZxPositions& p) const {
  std::uint64_t x[2];
  if (!Flat(p) || !Pack(b, p, x)) return nullptr;
  thread_local std::vector<std::uint8_t> hits;
  if (hits.size() < lo_.size()) hits.resize(lo_.size());
  CountShared(lo_.data(), hi_.data(), lo_.size(), x[0], x[1], hits.data());
  return hits.data();
}

bool ZxRefs::Pack(const utils::ByteBuffer& b, const ZxPositions& p, std::uint64_t x[2]) const {
  const auto n = b.Numbers();
  // Chosen positions are cut out as byte pairs, so an odd length is acceptable only when
  // everything is selected.
  if (n.size() > 16 || (!p.All && n.size() % 2 != 0)) return false;
  std::uint8_t bytes[16] = {};
  std::memcpy(bytes, n.data(), n.size());
  if (!p.All) {
    // Position q owns bytes 2q and 2q + 1. With flags true, false, true, bytes 0, 1, 4 and 5
    // survive and the rest become 0. Masking the combination alone is enough, since an AND with 0
    // is 0 whatever the record holds.
    for (std::size_t q = 0; q < 8; ++q) {
      if (q < p.Size && p.Flags[q]) continue;
      bytes[2 * q] = bytes[2 * q + 1] = 0;
    }
  }
  std::memcpy(x, bytes, 2 * sizeof(std::uint64_t));
  return true;
}

// Keeps the runs in list order and reuses the capacity of out, whose earlier contents are lost.
void CollectRuns(const ZxRefs& refs, const utils::ByteBuffer& c, const ZxPositions& p, std::vector<ZxRun>& out) {
  out.clear();
  refs.Runs(c, p, [&](std::int64_t v, std::int64_t n) { out.push_back(ZxRun{v, n}); });
}

// Counts whole runs and not lines: of the runs (2, 3), (0, 1) and (2, 1), given as value and
// length, h = 2 with lengths 2 to 5 finds one.
std::int64_t CountRuns(std::span<const ZxRun> runs, std::int64_t h, const utils::Range& lengths) {
  std::int64_t k = 0;
  for (const ZxRun& r : runs) k += r.Value == h && lengths.In(r.Length);
  return k;
}

// ---- "zxlx" ----

tw::Error ZxLxConfig::Unmarshal(const boost::json::value* p) {
  // Without parameters this succeeds and leaves the config as it was constructed.
  if (p == nullptr || p->is_null()) return {};
  if (auto err = Error.Unmarshal(Member(p, "e"))) return err;
  AllowError = Error.Allow();
  File.Start(NewFCode());
  if (auto err = Check.Unmarshal(Member(p, "c"), File.Set.Code->Len())) return err;
  if (auto err = ReadActive(Member(p, "h"), Hit)) return err;
  // Hit is used later as an index into the result of Longest without another check, so values
  // outside its slots are refused here.
  for (const auto& h : Hit) {
    if (h.Hit < 0 || h.Hit >= kSlots) return utils::ErrInvalidParamSettings();
  }
  if (auto err = File.AddFiles(Member(p, "f"))) return err;
  // AddFiles succeeds when there are no files, so the empty list has to be caught here.
  if (File.Empty()) return tw::Error("号码为空");
  File.Prepare();
  return {};
}

// Gives for each hit count the longest stretch of consecutive lines having it. Counts 1, 1, 0, 1
// give 2 for one hit and 1 for none; a count that never occurs keeps 0, which a range including 0
// accepts.
std::array<std::int64_t, ZxLxConfig::kSlots> ZxLxConfig::Longest(const utils::ByteBuffer& c) const {
  // The longest run of a value is the largest length its run reaches at any
  // line, so every line updates its slot without a branch (hit counts are
  // too irregular to predict); counts without a slot go to the last one.
  std::array<std::int64_t, kSlots + 1> slots{};
  // No hit count is -1, so the first line starts a run of length 1.
  std::int64_t value = -1;
  std::int64_t length = 0;
  File.Hits(c, Check, [&](std::int64_t h) {
    length = h == value ? length + 1 : 1;
    value = h;
    const std::size_t s = h >= 0 && h < kSlots ? static_cast<std::size_t>(h) : kSlots;
    // A negative d shifts to all ones and its complement clears the addition: slot 3 with length 1
    // stays 3. With length 4, d is 1 and the slot becomes 4.
    const std::int64_t d = length - slots[s];
    slots[s] += d & ~(d >> 63);  // the larger of the two, by arithmetic
  });
  std::array<std::int64_t, kSlots> out;
  // The extra last slot only absorbed counts out of range and is left behind.
  std::copy_n(slots.begin(), kSlots, out.begin());
  return out;
}

// A length outside the Error range is a miss, and outside the Super range as well it also counts
// as a super miss. With Error 2 to 4 and Super 1 to 6, length 5 adds one miss, while 7 adds one of
// each.
utils::FaultTally ZxLxConfig::Tally(const std::array<std::int64_t, kSlots>& runs, bool stopEarly) const {
  utils::FaultTally t;
  for (const auto& h : Hit) {
    const std::int64_t v = runs[static_cast<std::size_t>(h.Hit)];
    if (h.Range.Error.In(v)) continue;
    ++t.Miss;
    if (!h.Range.Super.In(v)) ++t.Super;
    // CheckHit needs only the verdict, so it may stop at the first miss when none is allowed, or
    // once the limits are exceeded. Debug passes false because it prints the full counts.
    if (stopEarly && (!AllowError || t.Over(Error.Error, Error.Super))) break;
  }
  return t;
}

bool ZxLxConfig::CheckHit(const utils::ByteBuffer& c) const {
  return Tally(Longest(c), true).Verdict(AllowError, Error.Error, Error.Super);
}

// Only the address of the condition is kept, so the condition must outlive the filter's use of
// Args.
tw::Error FilterZxLx::BeforeExecute(utils::Condition& c) {
  Args = &c;
  return limit.Unmarshal(c.Params);
}

utils::DebugResult FilterZxLx::Debug(const utils::ByteBuffer& b) {
  const auto runs = limit.Longest(b);
  boost::json::array items(Aa);
  for (const auto& h : limit.Hit) {
    const std::int64_t v = runs[static_cast<std::size_t>(h.Hit)];
    items.push_back(ItemObject(Fmt("命中%lld", h.Hit), "匹配=" + h.Range.String(), v, h.Range.Error.In(v), Aa));
  }
  const utils::FaultTally t = limit.Tally(runs, false);
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "=" + std::to_string(t.Miss) + "," + std::to_string(t.Super);
  return {std::move(o), t.Verdict(limit.AllowError, limit.Error.Error, limit.Error.Super)};
}

// ---- "zxzs" ----

tw::Error ZxZsConfig::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || p->is_null()) return {};
  // Older editors write "e" and "h" for "err" and "hit".
  if (auto err = Error.Unmarshal(Either(p, "err", "e"))) return err;
  if (auto err = ErrorSuper.Unmarshal(Member(p, "err1"))) return err;
  // Misses are allowed when at least one range has both ends other than 0: 1 to 2 allows them, 0
  // to 2 does not.
  AllowError = (Error.Min != 0 && Error.Max != 0) || (ErrorSuper.Min != 0 && ErrorSuper.Max != 0);
  File.Start(NewFCode());
  if (auto err = Check.Unmarshal(Member(p, "ck"), File.Set.Code->Len())) return err;
  if (auto err = ReadActive(Either(p, "hit", "h"), Hit)) return err;
  if (auto err = File.AddCodeLines(Member(p, "f"))) return err;
  // Records without "c" are skipped silently, so a list can be present and still give no lines.
  if (File.Empty()) return tw::Error("号码为空");
  File.Prepare();
  return {};
}

bool ZxZsConfig::CheckHit(const utils::ByteBuffer& c) const {
  std::vector<ZxRun>& runs = ScratchA();
  CollectRuns(File, c, Check, runs);
  utils::FaultTally t;
  for (const auto& h : Hit) {
    // The two ranges of an item have other roles here than in "zxlx": Error holds the accepted run
    // lengths and Super the accepted number of such runs. With lengths 2 to 3 and groups 1 to 2,
    // three runs of length 2 are a miss.
    if (h.Range.Super.In(CountRuns(runs, h.Hit, h.Range.Error))) continue;
    if (!AllowError) return false;
    ++t.Miss;
    if (t.Over(Error)) return false;
  }
  return t.Verdict(AllowError, Error);
}

tw::Error FilterZxZs::BeforeExecute(utils::Condition& c) {
  Args = &c;
  return limit.Unmarshal(c.Params);
}

// Follows CheckHit but goes through every item without stopping, so each one gets its line and the
// miss count is complete. It fills its own vector and leaves the thread's scratch alone.
utils::DebugResult FilterZxZs::Debug(const utils::ByteBuffer& b) {
  std::vector<ZxRun> runs;
  CollectRuns(limit.File, b, limit.Check, runs);
  boost::json::array items(Aa);
  utils::FaultTally t;
  for (const auto& h : limit.Hit) {
    const std::int64_t k = CountRuns(runs, h.Hit, h.Range.Error);
    const bool in = h.Range.Super.In(k);
    t.Miss += !in;
    items.push_back(ItemObject(Fmt("命中%lld", h.Hit),
                               "连续=" + h.Range.Error.String() + ",组数=" + h.Range.Super.String(), k, in, Aa));
  }
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "=" + std::to_string(t.Miss);
  return {std::move(o), t.Verdict(limit.AllowError, limit.Error)};
}

// ---- "zxzsdb" and "zxzsdb.v2" ----

tw::Error HitValueDiff::Unmarshal(const boost::json::value* v) {
  // A missing "h" means zero hits. A present one must be a JSON integer; 2.0 is refused.
  Hit = 0;
  if (const auto* h = Member(v, "h"); h != nullptr) {
    if (!h->is_int64()) return utils::ErrInvalidParamSettings();
    Hit = h->get_int64();
  }
  return Range.Unmarshal(Member(v, "r"));
}

std::string HitValueDiff::String() const { return Fmt("中%lld=", Hit) + Range.String(); }

// Each side carries its own hit count and run lengths, so different hit counts can be compared;
// Range applies to the difference alone.
tw::Error HitValueV2::Unmarshal(const boost::json::value* v) {
  if (auto err = RangeA.Unmarshal(Member(v, "a"))) return err;
  if (auto err = RangeB.Unmarshal(Member(v, "b"))) return err;
  return Range.Unmarshal(Member(v, "r"));
}

std::string HitValueV2::String() const {
  return "A(" + RangeA.String() + ") - B(" + RangeB.String() + ")\n差值(" + Range.String() + ")";
}

// The common reading of both comparison filters; readItems supplies the part that differs. It runs
// before the lines are read, so a request without limits fails with the item's message even when
// its lists are empty too. The number of positions is taken from list A's codec and one Check
// serves both lists.
tw::Error ZxDiffBase::Read(const boost::json::value* p, const std::function<tw::Error()>& readItems) {
  if (auto err = Error.Unmarshal(Member(p, "e"))) return err;
  AllowError = Error.Min != 0 && Error.Max != 0;
  FileA.Start(NewFCode());
  FileB.Start(NewFCode());
  if (auto err = Check.Unmarshal(Member(p, "c"), FileA.Set.Code->Len())) return err;
  if (auto err = readItems()) return err;
  if (auto err = FileA.AddCodeLines(Member(p, "fa"))) return err;
  if (auto err = FileB.AddCodeLines(Member(p, "fb"))) return err;
  // Both lists must have lines, because a difference against an empty one would only repeat the
  // other's count.
  if (FileA.Empty() || FileB.Empty()) return tw::Error("对比号码为空");
  FileA.Prepare();
  FileB.Prepare();
  return {};
}

tw::Error ZxDiffConfig::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || p->is_null()) return {};
  return Read(p, [&] { return ReadActive(Member(p, "h"), Hit); });
}

// Both run lists have to exist at the same time, hence the two scratch vectors. An item's Error
// range selects run lengths in both lists, and its Super range has to contain A's count less B's.
// Three runs in A against five in B give -2, so the range must reach below 0 to accept that.
bool ZxDiffConfig::CheckHit(const utils::ByteBuffer& c) const {
  std::vector<ZxRun>& a = ScratchA();
  std::vector<ZxRun>& b = ScratchB();
  CollectRuns(FileA, c, Check, a);
  CollectRuns(FileB, c, Check, b);
  return Judge(Hit.size(), [&](std::size_t i) {
    const auto& h = Hit[i];
    return h.Range.Super.In(CountRuns(a, h.Hit, h.Range.Error) - CountRuns(b, h.Hit, h.Range.Error));
  });
}

tw::Error ZxDiffConfigV2::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || p->is_null()) return {};
  // These items have no active flag: each entry of "h" takes part, unlike in ReadActive. An empty
  // or missing list still gives the same message.
  return Read(p, [&]() -> tw::Error {
    Hit.clear();
    if (const auto* h = Member(p, "h"); h != nullptr && h->is_array()) {
      for (const auto& e : h->get_array()) {
        HitValueV2 item;
        if (auto err = item.Unmarshal(&e)) return err;
        Hit.push_back(std::move(item));
      }
    }
    if (Hit.empty()) return tw::Error("未激活命中参数");
    return {};
  });
}

bool ZxDiffConfigV2::CheckHit(const utils::ByteBuffer& c) const {
  std::vector<ZxRun>& a = ScratchA();
  std::vector<ZxRun>& b = ScratchB();
  CollectRuns(FileA, c, Check, a);
  CollectRuns(FileB, c, Check, b);
  return Judge(Hit.size(), [&](std::size_t i) {
    const auto& h = Hit[i];
    // A and B are each counted with their own hit count and lengths before the subtraction, whose
    // sign is kept.
    return h.Range.In(CountRuns(a, h.RangeA.Hit, h.RangeA.Range) - CountRuns(b, h.RangeB.Hit, h.RangeB.Range));
  });
}

namespace {

// "0" without a miss, else the count and a blank, as the editors show it.
std::string MissText(std::int64_t j) { return j == 0 ? std::string("0") : std::to_string(j) + " "; }

}  // namespace

tw::Error FilterZxCz::BeforeExecute(utils::Condition& c) {
  Args = &c;
  return limit.Unmarshal(c.Params);
}

// Gathers the runs of both lists once and reuses them for every item; the verdict comes from the
// full tally.
utils::DebugResult FilterZxCz::Debug(const utils::ByteBuffer& b) {
  std::vector<ZxRun> ra;
  std::vector<ZxRun> rb;
  CollectRuns(limit.FileA, b, limit.Check, ra);
  CollectRuns(limit.FileB, b, limit.Check, rb);
  boost::json::array items(Aa);
  utils::FaultTally t;
  for (const auto& h : limit.Hit) {
    const std::int64_t ka = CountRuns(ra, h.Hit, h.Range.Error);
    const bool in = h.Range.Super.In(ka - CountRuns(rb, h.Hit, h.Range.Error));
    t.Miss += !in;
    items.push_back(ItemObject(Fmt("命中%lld", h.Hit),
                               "个数=" + h.Range.Error.String() + ",差值=" + h.Range.Super.String(), ka, in, Aa));
  }
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "," + limit.Error.String() + "=" + MissText(t.Miss);
  return {std::move(o), t.Verdict(limit.AllowError, limit.Error)};
}

tw::Error FilterZxCzV2::BeforeExecute(utils::Condition& c) {
  Args = &c;
  return limit.Unmarshal(c.Params);
}

// Each item shows its subtraction in full, for instance "3-5=-2", and reports the difference as
// its value.
utils::DebugResult FilterZxCzV2::Debug(const utils::ByteBuffer& b) {
  std::vector<ZxRun> ra;
  std::vector<ZxRun> rb;
  CollectRuns(limit.FileA, b, limit.Check, ra);
  CollectRuns(limit.FileB, b, limit.Check, rb);
  boost::json::array items(Aa);
  utils::FaultTally t;
  for (const auto& h : limit.Hit) {
    const std::int64_t ka = CountRuns(ra, h.RangeA.Hit, h.RangeA.Range);
    const std::int64_t kb = CountRuns(rb, h.RangeB.Hit, h.RangeB.Range);
    const bool in = h.Range.In(ka - kb);
    t.Miss += !in;
    items.push_back(ItemObject(h.String(),
                               std::to_string(ka) + "-" + std::to_string(kb) + "=" + std::to_string(ka - kb),
                               ka - kb, in, Aa));
  }
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "=" + MissText(t.Miss);
  return {std::move(o), t.Verdict(limit.AllowError, limit.Error)};
}

// This and the three functions after it copy f into the returned function, which builds a new
// filter on each call; conditions therefore never share a parsed config.
utils::ModuleNew FilterZxLxNew(NewSetFunc f) {
  return [f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZxLx>(f); };
}
utils::ModuleNew FilterZxZsNew(NewSetFunc f) {
  return [f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZxZs>(f); };
}
utils::ModuleNew FilterZxCzNew(NewSetFunc f) {
  return [f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZxCz>(f); };
}
utils::ModuleNew FilterZxCzV2New(NewSetFunc f) {
  return [f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZxCzV2>(f); };
}

}  // namespace tw::filter::qxc
