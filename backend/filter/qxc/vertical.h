// The vertical conditions: a candidate is scored against the lines of
// reference code files in their order (line after line), and the runs of
// equal hit counts judge it.
// - "zxlx": for each chosen hit count, the longest run must lie in a range;
// - "zxzs": for each chosen hit count, the number of runs of a length range;
// - "zxzsdb" / "zxzsdb.v2": such a run count on set A minus the one on set B.
// They are game-neutral: the game's table hands over the constructor of an
// empty set of its codec. Reference lines are parsed and put in binary form
// once, before the run; a test then costs one masked bit count per line.
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/hit.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

using NewSetFunc = std::function<utils::FCode()>;

// The positions that count as hits ("c" / "ck").
struct ZxPositions {
  static constexpr std::size_t kMax = 32;
  std::array<bool, kMax> Flags{};
  std::size_t Size = 0;
  bool All = false;

  // A missing value or one that is not a list reads as no flag; an entry
  // that is not a truth value fails with the JSON reader's error. No flag
  // true: "未选择计算位置". Unless all flags are true the list must hold
  // one flag per position of the game ("无效参数设置"), so no position is
  // counted or left out by accident.
  tw::Error Unmarshal(const boost::json::value* v, int positions);
  std::span<const bool> Span() const { return {Flags.data(), Size}; }
};

// A reference set in binary form and the hit sequence of candidates on it.
struct ZxRefs {
  utils::FCode Set;

  // The "c" lines of every record of the list files (records without "c"
  // add nothing); the codec's message for a refused line.
  tw::Error AddCodeLines(const boost::json::value* files);
  // Every line of every record: "c", else "v", else the file named by "f"
  // (confined to the service's folders).
  tw::Error AddFiles(const boost::json::value* files);
  // A new empty set; the flat copy of the old one is dropped with it.
  void Start(utils::FCode set);
  // Binary form once the set is complete, and the flat copy where the codec
  // allows one.
  void Prepare();
  bool Empty() const { return Set.Count == 0; }
  // Whether hits on positions p are counted on the flat copy instead of
  // through the codec (same values, one masked bit count per line).
  bool Flat(const ZxPositions& p) const { return p.All ? plain_ : masked_; }

  // f(hit) per reference line, in order. The candidate is scored in binary
  // form through a copy of its own, so the caller's record never changes.
  template <class F>
  void Hits(const utils::ByteBuffer& c, const ZxPositions& p, F&& f) const {
    // A condition without parameters never made its set: no lines, no codec.
    if (!Set.Code) return;
    utils::ByteBuffer b = c;
    if (!b.IsBin) Set.Code->ToBin(b);
    if (const std::uint8_t* hits = FlatHits(b, p)) {
      const std::size_t n = lo_.size();
      for (std::size_t i = 0; i < n; ++i) f(std::int64_t{hits[i]});
      return;
    }
    const utils::Code& code = *Set.Code;
    const std::span<const bool> flags = p.Span();
    Set.Loop([&](const utils::ByteBuffer& r) { f(p.All ? code.BinHit(b, r) : code.BinHitBy(b, r, flags)); });
  }
  // g(value, length) per run of equal consecutive hit counts, in order.
  template <class G>
  void Runs(const utils::ByteBuffer& c, const ZxPositions& p, G&& g) const {
    std::int64_t value = -1;
    std::int64_t length = 0;
    Hits(c, p, [&](std::int64_t h) {
      if (length > 0 && h == value) {
        ++length;
        return;
      }
      if (length > 0) g(value, length);
      value = h;
      length = 1;
    });
    if (length > 0) g(value, length);
  }

 private:
  // The candidate's bytes, zero padded and masked to p, as two words; false
  // where the flat copy cannot stand for the codec's count.
  bool Pack(const utils::ByteBuffer& b, const ZxPositions& p, std::uint64_t x[2]) const;
  // The hits of binary candidate b on every line, counted on the flat copy
  // into a buffer of the calling thread (good until its next call); null
  // where Pack refuses.
  const std::uint8_t* FlatHits(const utils::ByteBuffer& b, const ZxPositions& p) const;

  // Every line's bytes zero padded to 16: a missing byte then matches
  // nothing, as the codecs' counts stop at the shorter record.
  std::vector<std::uint64_t> lo_;
  std::vector<std::uint64_t> hi_;
  bool plain_ = false;   // BinHit is the shared bits over all bytes
  bool masked_ = false;  // BinHitBy is the shared bits over whole flagged positions
};

// One run of equal consecutive hit counts.
struct ZxRun {
  std::int64_t Value = 0;
  std::int64_t Length = 0;
};
// The runs of c on refs, into out (cleared first); callers keep out per
// thread, so a test allocates nothing once warm.
void CollectRuns(const ZxRefs& refs, const utils::ByteBuffer& c, const ZxPositions& p, std::vector<ZxRun>& out);
// The runs of value h whose length lies in lengths.
std::int64_t CountRuns(std::span<const ZxRun> runs, std::int64_t h, const utils::Range& lengths);

// ---- "zxlx" ----

struct ZxLxConfig {
  static constexpr std::int64_t kSlots = 16;

  utils::ErrorRange Error;  // "e"
  ZxPositions Check;        // "c"
  bool AllowError = false;
  ZxRefs File;                          // "f"
  std::vector<utils::HitValue> Hit;     // "h", active items only
  NewSetFunc NewFCode;

  // An item "id" outside 0-15 has no slot in the run table: "无效参数设置".
  tw::Error Unmarshal(const boost::json::value* p);
  // Slot h = the longest run of lines with exactly h hits.
  std::array<std::int64_t, kSlots> Longest(const utils::ByteBuffer& c) const;
  utils::FaultTally Tally(const std::array<std::int64_t, kSlots>& runs, bool stopEarly) const;
  bool CheckHit(const utils::ByteBuffer& c) const;
};

class FilterZxLx : public utils::Params {
 public:
  explicit FilterZxLx(NewSetFunc f) { limit.NewFCode = std::move(f); }
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.CheckHit(b); }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  ZxLxConfig limit;
};

// ---- "zxzs" ----

struct ZxZsConfig {
  utils::Range Error;       // "err" (also read from "e")
  utils::Range ErrorSuper;  // "err1"
  ZxPositions Check;        // "ck"
  bool AllowError = false;
  ZxRefs File;                       // "f": "c" lines only
  std::vector<utils::HitValue> Hit;  // "hit" (also read from "h"), active items only
  NewSetFunc NewFCode;

  tw::Error Unmarshal(const boost::json::value* p);
  bool CheckHit(const utils::ByteBuffer& c) const;
};

class FilterZxZs : public utils::Params {
 public:
  explicit FilterZxZs(NewSetFunc f) { limit.NewFCode = std::move(f); }
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.CheckHit(b); }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  ZxZsConfig limit;
};

// ---- "zxzsdb" and "zxzsdb.v2" ----

// One side of a "zxzsdb.v2" item: {"h": hit count, "r": run-length range}.
struct HitValueDiff {
  std::int64_t Hit = 0;
  utils::Range Range;

  tw::Error Unmarshal(const boost::json::value* v);
  // "中4=2~2".
  std::string String() const;
};

// {"a", "b", "r": range of count A minus count B}.
struct HitValueV2 {
  utils::Range Range;
  HitValueDiff RangeA;
  HitValueDiff RangeB;

  tw::Error Unmarshal(const boost::json::value* v);
  // "A(中4=2~2) - B(中0=1~1)\n差值(0~0)".
  std::string String() const;
};

// What both comparison conditions share: tolerance, positions, A and B.
struct ZxDiffBase {
  utils::Range Error;  // "e"
  ZxPositions Check;   // "c"
  bool AllowError = false;
  ZxRefs FileA;  // "fa"
  ZxRefs FileB;  // "fb"
  NewSetFunc NewFCode;

  // "e", "c", then the caller's items (readItems), then both sets.
  tw::Error Read(const boost::json::value* p, const std::function<tw::Error()>& readItems);
  // The verdict over each item's "holds", with the one fault rule.
  template <class F>
  bool Judge(std::size_t items, F&& holds) const {
    utils::FaultTally t;
    for (std::size_t i = 0; i < items; ++i) {
      if (holds(i)) continue;
      if (!AllowError) return false;
      ++t.Miss;
      if (t.Over(Error)) return false;
    }
    return t.Verdict(AllowError, Error);
  }
};

struct ZxDiffConfig : ZxDiffBase {
  std::vector<utils::HitValue> Hit;  // "h", active items only
  tw::Error Unmarshal(const boost::json::value* p);
  bool CheckHit(const utils::ByteBuffer& c) const;
};

struct ZxDiffConfigV2 : ZxDiffBase {
  std::vector<HitValueV2> Hit;  // "h", every item
  tw::Error Unmarshal(const boost::json::value* p);
  bool CheckHit(const utils::ByteBuffer& c) const;
};

class FilterZxCz : public utils::Params {
 public:
  explicit FilterZxCz(NewSetFunc f) { limit.NewFCode = std::move(f); }
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.CheckHit(b); }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  ZxDiffConfig limit;
};

class FilterZxCzV2 : public utils::Params {
 public:
  explicit FilterZxCzV2(NewSetFunc f) { limit.NewFCode = std::move(f); }
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.CheckHit(b); }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  ZxDiffConfigV2 limit;
};

utils::ModuleNew FilterZxLxNew(NewSetFunc f);
utils::ModuleNew FilterZxZsNew(NewSetFunc f);
utils::ModuleNew FilterZxCzNew(NewSetFunc f);
utils::ModuleNew FilterZxCzV2New(NewSetFunc f);

}  // namespace tw::filter::qxc
