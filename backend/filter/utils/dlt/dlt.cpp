/*
 * Reads, counts, converts and expands number sets of a game with five fronts and two backs. Text
 * goes through the shared zone scanner into either a decimal single (NewDs) or a bit-set compound
 * (NewFs), both seven bytes long. Splitting first turns either form into a front list and a back
 * list, then combines five of the one with two of the other. The zone layout, bit tables and most
 * zone arithmetic come from ssq; the picks and ranges of this game are passed in. The codec itself
 * holds no state.
 */
#include "backend/filter/utils/dlt/dlt.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/lot/lot.h"

namespace tw::filter::utils::dlt {

namespace {

using ssq::kBackAt;
using ssq::kLen;

constexpr int kBackPlaceMax = 16;  // the two back bytes hold backs 1-16

// Indexes the tables unchecked, so the caller must have tested the range of n; the same goes for
// SetBack.
void SetFront(ByteBuffer& r, int n) {
  r.B[ssq::kFrontByte[n]] = static_cast<std::uint8_t>(r.B[ssq::kFrontByte[n]] | ssq::kFrontBit[n]);
}

void SetBack(ByteBuffer& r, int n) {
  const int at = kBackAt + ssq::kBackByte[n];
  r.B[at] = static_cast<std::uint8_t>(r.B[at] | ssq::kBackBit[n]);
}

}  // namespace

// The view need not end in a null byte, so its length is passed along with the pointer.
tw::Error newError(std::string_view text) {
  return tw::Errorf("无效大乐透号码: %.*s", static_cast<int>(text.size()), text.data());
}

// Gives Split and its relatives one view of both forms. A decimal buffer shorter than seven bytes
// yields two empty lists, which callers have to allow for.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r) {
  if (r.IsBin) return ssq::BinNumbers(r);
  std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
  const auto b = r.Numbers();
  if (b.size() < static_cast<std::size_t>(kLen)) return out;
  out.first.assign(b.begin(), b.begin() + kFrontPick);
  out.second.assign(b.begin() + kFrontPick, b.begin() + kLen);
  return out;
}

ByteBuffer NewRedFs(std::span<const std::uint8_t> fronts) {
  ByteBuffer r = GetFsBuffer(kLen);
  for (std::uint8_t n : fronts) {
    // The bound is the size of the bit table, not the 1-35 of the game; numbers outside it are
    // skipped without a sign to the caller.
    if (n >= 1 && n <= ssq::kFrontTableMax) SetFront(r, n);
  }
  return r;
}

ByteBuffer NewBlueFs(std::span<const std::uint8_t> backs) {
  ByteBuffer r = GetFsBuffer(kLen);
  for (std::uint8_t n : backs) {
    if (n >= 1 && n <= kBackPlaceMax) SetBack(r, n);
  }
  return r;
}

// Six fronts taken 5 at a time and three backs taken 2 at a time make 6 * 3 = 18 compounds, each
// added to the set.
tw::Result<FCode> Convert(std::span<const std::uint8_t> fronts, std::span<const std::uint8_t> backs, int a, int b) {
  if (std::ssize(fronts) < a || std::ssize(backs) < b) return tw::Error("号码选择有误无法转换");
  FCode set = Driver().NewFCode();
  // The back choices are built once as a list, since the inner loop runs through them again for
  // each choice of fronts.
  const auto backSets = Combinations(backs, b);
  Combinations(fronts, a, [&](std::span<const std::uint8_t> f) {
    const ByteBuffer front = NewRedFs(f);
    for (const auto& bs : backSets) {
      const ByteBuffer back = NewBlueFs(bs);
      ByteBuffer c = GetFsBuffer(kLen);
      // Each half has the other zone empty, so taking bytes 0-4 from one and 5-6 from the other
      // joins them without losing a bit.
      for (int i = 0; i < kBackAt; ++i) c.B[i] = front.B[i];
      c.B[5] = back.B[5];
      c.B[6] = back.B[6];
      set.Add(c);
    }
  });
  return set;
}

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const { return ssq::ZoneHit(a, b, {}, true); }

std::int64_t code::BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const {
  return ssq::ZoneHit(a, b, flags, false);
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const {
  auto [front, back] = ToDynByteArray(r);
  return std::vector<std::vector<std::uint8_t>>{std::move(front), std::move(back)};
}

// A single is one bet. A compound counts the bits of each zone: 6 fronts and 3 backs are C(6,5) *
// C(3,2) = 6 * 3 = 18 bets. A compound of fewer than seven bytes counts 0.
std::int64_t code::Count(const ByteBuffer& r) const {
  if (!r.IsFs) return 1;
  const auto b = r.Numbers();
  if (b.size() < static_cast<std::size_t>(kLen)) return 0;
  int fronts = 0;
  for (int i = 0; i < kBackAt; ++i) fronts += ssq::kBitCount[b[i]];
  const int backs = ssq::kBitCount[b[5]] + ssq::kBitCount[b[6]];
  return ssq::Choose(fronts, kFrontPick) * ssq::Choose(backs, kBackPick);
}

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const { return ssq::Hash7(numbers); }

// Decides by amount alone, more than five fronts or more than two backs. Ranges and repeats are
// not looked at here; NewDs and NewFs refuse those.
bool code::IsFs(std::string_view line) const {
  int fronts = 0;
  int backs = 0;
  ssq::ScanZones(line, [&](bool back, int) {
    ++(back ? backs : fronts);
    return true;
  });
  return fronts > kFrontPick || backs > kBackPick;
}

int code::Len() const { return kLen; }

void code::Merge(FCode&) const { throw std::logic_error(ErrImplementMe().message()); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  ByteBuffer r = GetBuffer(kLen);
  int fronts = 0;
  int backs = 0;
  bool bad = false;
  // Fronts go up to 35, past what 32 bits can mark; backs stop at 12 and fit the smaller mask.
  std::uint64_t seenFront = 0;
  std::uint32_t seenBack = 0;
  ssq::ScanZones(line, [&](bool back, int n) {
    // Five front and two back places: more numbers, a number out of range
    // or a repeat is refused, never stored.
    if (!back) {
      // The range test must come first, as the shift needs a small non-negative n, and the count
      // test keeps the write below inside the five front places. !(bad = true) records the failure
      // and hands false to the scanner in one step.
      if (n < 1 || n > kFrontMax || fronts >= kFrontPick || (seenFront & (1ull << n))) return !(bad = true);
      seenFront |= 1ull << n;
      r.B[fronts++] = static_cast<std::uint8_t>(n);
    } else {
      if (n < 1 || n > kBackMax || backs >= kBackPick || (seenBack & (1u << n))) return !(bad = true);
      seenBack |= 1u << n;
      // Backs start at index 5, right after the fronts, in the order read.
      r.B[kFrontPick + backs++] = static_cast<std::uint8_t>(n);
    }
    return true;
  });
  // Too many numbers were caught during the scan; too few can be seen only once it is over.
  if (bad || fronts < kFrontPick || backs < kBackPick) return newError(line);
  return r;
}

// Sets one bit per number, so unlike NewDs it has no upper limit on how many are given, and the
// order of the text is lost. Exactly five fronts and two backs are accepted too.
tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  ByteBuffer r = GetFsBuffer(kLen);
  int fronts = 0;
  int backs = 0;
  bool bad = false;
  ssq::ScanZones(line, [&](bool back, int n) {
    // Has to precede the table lookups, which use n as an index.
    if (n < 1 || n > (back ? kBackMax : kFrontMax)) return !(bad = true);
    const int at = back ? kBackAt + ssq::kBackByte[n] : ssq::kFrontByte[n];
    const std::uint8_t bit = back ? ssq::kBackBit[n] : ssq::kFrontBit[n];
    // A repeated number would make the bet count disagree with the text.
    if (r.B[at] & bit) return !(bad = true);
    r.B[at] = static_cast<std::uint8_t>(r.B[at] | bit);
    ++(back ? backs : fronts);
    return true;
  });
  if (bad || fronts < kFrontPick || backs < kBackPick) return newError(line);
  return r;
}

// Appends the singles of r to out as seven-byte records, fronts varying slowest. A buffer with
// fewer than five fronts or two backs adds nothing.
void code::Split(const ByteBuffer& r, BufferList& out) const {
  const auto [front, back] = ToDynByteArray(r);
  if (front.size() < static_cast<std::size_t>(kFrontPick) || back.size() < static_cast<std::size_t>(kBackPick)) return;
  const auto backPairs = Combinations(back, kBackPick);
  // One run of singles per choice of fronts, one single per pair of backs.
  std::vector<std::uint8_t> run(backPairs.size() * kLen);
  // The run is refilled from its start for each choice of fronts. With three backs it holds 3
  // records, 21 bytes, so six fronts append 6 runs, 18 singles.
  Combinations(front, kFrontPick, [&](std::span<const std::uint8_t> f) {
    std::uint8_t* rec = run.data();
    for (const auto& p : backPairs) {
      std::copy(f.begin(), f.begin() + kFrontPick, rec);
      rec[5] = p[0];
      rec[6] = p[1];
      rec += kLen;
    }
    out.AppendMany(run, kLen);
  });
}

// Uses the same lists and picks as SplitRange, so a caller can size its output and address the
// singles by position without calling Split.
std::uint64_t code::SplitSize(const ByteBuffer& r) const {
  const auto [front, back] = ToDynByteArray(r);
  return ssq::ZoneSplitSize(front, kFrontPick, back, kBackPick);
}

void code::SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const {
  const auto [front, back] = ToDynByteArray(r);
  ssq::ZoneSplitRange(front, kFrontPick, back, kBackPick, from, to, out);
}

std::string code::String(const ByteBuffer& r) const { return ssq::ZoneString(r, kFrontPick); }

void code::ToBin(ByteBuffer& r) const { ssq::ZonesToBin(r, kFrontPick, kFrontMax, kBackMax); }

void code::ToDec(ByteBuffer& r) const { ssq::ZonesToDec(r, kFrontPick, kBackPick); }

std::shared_ptr<Code> Driver::NewCode() {
  // The codec has no data members, so one instance serves all callers; it is created on the first
  // call, and the language makes that initialisation happen once even across threads.
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

void RegisterCodec() { RegisterCodeDriver(lot::kDlt, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::dlt
