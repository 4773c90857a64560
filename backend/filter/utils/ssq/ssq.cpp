/*
 * Reads, prints, converts, counts, compares and splits seven-byte records of numbers in a front
 * and a back zone. Text passes through ScanZones into NewDs, which stores one number per byte in
 * the order read, or into NewFs, which sets one bit per number. IsFs and IsBin on the record tell
 * the later steps which layout the bytes have, so they must change together with the bytes. The
 * zone helpers take the pick sizes and limits as parameters, and the code methods supply this
 * game's values. Splitting has two routes, a callback walk in Split and a ranked walk in
 * ZoneSplitRange, and both must give the same order.
 */
#include "backend/filter/utils/ssq/ssq.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"

namespace tw::filter::utils::ssq {

namespace {

// Numbers are stored zero-based, so 1-8 share byte 0 and 9 opens byte 1; 33 gives (33 - 1) / 8 =
// 4. Entry 0 holds the same value as number 1, so callers check the range before they index.
template <int Max>
constexpr std::array<std::uint8_t, Max + 1> ByteTable() {
  std::array<std::uint8_t, Max + 1> t{};
  for (int n = 1; n <= Max; ++n) t[n] = static_cast<std::uint8_t>((n - 1) / 8);
  return t;
}

// The bit that goes with ByteTable: 1 gives 0x01, 8 gives 0x80 and 9 starts again at 0x01. Entry 0
// is an empty mask.
template <int Max>
constexpr std::array<std::uint8_t, Max + 1> BitTable() {
  std::array<std::uint8_t, Max + 1> t{};
  for (int n = 1; n <= Max; ++n) t[n] = static_cast<std::uint8_t>(1u << ((n - 1) % 8));
  return t;
}

constexpr std::array<std::uint8_t, 256> BitCountTable() {
  std::array<std::uint8_t, 256> t{};
  // v is an int because it has to reach 256 to end the loop; an eight-bit counter would wrap after
  // 255.
  for (int v = 0; v < 256; ++v) {
    int c = 0;
    for (int b = v; b != 0; b >>= 1) c += b & 1;
    t[v] = static_cast<std::uint8_t>(c);
  }
  return t;
}

// The leading zero matters: ScanZones pairs digits across blanks, so a lone '7' would join the
// first digit of the next number.
void Two(std::string& s, unsigned v) {
  s += static_cast<char>('0' + v / 10 % 10);
  s += static_cast<char>('0' + v % 10);
}

}  // namespace

// The initialisers are constant expressions, so the tables are ready before any dynamic
// initialisation in other translation units reads them.
const std::array<std::uint8_t, kFrontTableMax + 1> kFrontByte = ByteTable<kFrontTableMax>();
const std::array<std::uint8_t, kFrontTableMax + 1> kFrontBit = BitTable<kFrontTableMax>();
const std::array<std::uint8_t, kBackTableMax + 1> kBackByte = ByteTable<kBackTableMax>();
const std::array<std::uint8_t, kBackTableMax + 1> kBackBit = BitTable<kBackTableMax>();
const std::array<std::uint8_t, 256> kBitCount = BitCountTable();

// Goes from the low bit up, so the numbers ascend: mask 0x05 with offset 8 appends "09 11". Blanks
// go only between numbers of this byte; the caller joins the bytes.
void AppendBinCode(std::string& s, std::uint8_t mask, int offset) {
  bool first = true;
  for (int b = 0; b < 8; ++b) {
    if ((mask & (1u << b)) == 0) continue;
    if (!first) s += ' ';
    first = false;
    Two(s, static_cast<unsigned>(offset + b + 1));
  }
}

std::string GetBinCode(std::uint8_t mask, int offset) {
  std::string s;
  AppendBinCode(s, mask, offset);
  return s;
}

std::string BinString(const ByteBuffer& r) {
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  if (b.size() >= kLen) {
    for (int i = 0; i < kBackAt; ++i) {
      // An empty byte must add neither numbers nor a blank. The next line tests s and not i,
      // because the first bytes may all have been skipped.
      if (b[i] == 0) continue;
      if (!s.empty()) s += ' ';
      AppendBinCode(s, b[i], 8 * i);
    }
    s += '+';
    AppendBinCode(s, b[5], 0);
    // The blank is due only when both back bytes print something: 01 and 16 give "+01 16", while
    // 16 alone gives "+16".
    if (b[5] != 0 && b[6] != 0) s += ' ';
    AppendBinCode(s, b[6], 8);
  }
  // The text is copied out first, because the builder string is moved from when it is handed back.
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

// Reverses the tables: byte 4, bit 0 is 8 * 4 + 0 + 1 = 33. The back zone counts from 1 again, so
// byte 6, bit 7 is 16. A record that is too short yields two empty lists.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> BinNumbers(const ByteBuffer& r) {
  std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
  const auto b = r.Numbers();
  if (b.size() < kLen) return out;
  for (int i = 0; i < kBackAt; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if (b[i] & (1u << bit)) out.first.push_back(static_cast<std::uint8_t>(8 * i + bit + 1));
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if (b[kBackAt + i] & (1u << bit)) out.second.push_back(static_cast<std::uint8_t>(8 * i + bit + 1));
    }
  }
  return out;
}

std::string ZoneString(const ByteBuffer& r, int frontPick) {
  if (r.IsFs || r.IsBin) return BinString(r);
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(kLen); ++i) {
    // The plus takes the place of the blank before the first back number. Decimal bytes print in
    // stored order, so a single read as 06 05 04 03 02 01+07 prints that way.
    if (i == static_cast<std::size_t>(frontPick)) {
      s += '+';
    } else if (i > 0) {
      s += ' ';
    }
    Two(s, b[i]);
  }
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

// The order of reading is lost here: 06 05 04 03 02 01+09 becomes 3f 00 00 00 00 00 01, and
// ZonesToDec can only give it back ascending.
void ZonesToBin(ByteBuffer& r, int frontPick, int frontMax, int backMax) {
  if (r.IsFs || r.IsBin) return;
  const auto b = r.Numbers();
  if (b.size() < kLen) return;
  std::array<std::uint8_t, kLen> m{};
  // Out-of-range bytes (a damaged stored record) set no bit rather than one
  // outside the seven bytes; two backs may share a byte.
  for (int i = 0; i < frontPick; ++i) {
    if (b[i] >= 1 && b[i] <= frontMax) m[kFrontByte[b[i]]] |= kFrontBit[b[i]];
  }
  for (int i = frontPick; i < kLen; ++i) {
    if (b[i] >= 1 && b[i] <= backMax) m[kBackAt + kBackByte[b[i]]] |= kBackBit[b[i]];
  }
  r.B.assign(m);
  r.Len = kLen;
  r.IsBin = true;
}

void ZonesToDec(ByteBuffer& r, int frontPick, int backPick) {
  if (r.IsFs || !r.IsBin) return;
  const auto [front, back] = BinNumbers(r);
  // The counts must match exactly, or the numbers would not fill their places. A single that lost
  // an out-of-range number in ZonesToBin therefore stays binary.
  if (front.size() != static_cast<std::size_t>(frontPick) || back.size() != static_cast<std::size_t>(backPick)) {
    return;
  }
  // The two picks together must not exceed kLen, as d has no room beyond that.
  std::array<std::uint8_t, kLen> d{};
  std::copy(front.begin(), front.end(), d.begin());
  std::copy(back.begin(), back.end(), d.begin() + frontPick);
  r.B.assign(d);
  r.Len = kLen;
  r.IsBin = false;
}

// Both records must already be binary, since a hit is a bit set in both masks. Sharing five fronts
// and one back scores 5 + 256 = 261.
std::int64_t ZoneHit(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags, bool all) {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  if (x.size() < kLen || y.size() < kLen) return 0;
  std::int64_t front = 0;
  for (std::size_t i = 0; i < kBackAt; ++i) {
    // A short flag list leaves the missing bytes uncounted.
    if (all || (i < flags.size() && flags[i])) front += kBitCount[x[i] & y[i]];
  }
  const std::int64_t back = kBitCount[x[5] & y[5]] + kBitCount[x[6] & y[6]];
  // Five front bytes give at most 40 hits, so the front count never reaches into the back count.
  return front + 256 * back;
}

std::int64_t Choose(int n, int k) {
  if (k < 0 || n < k) return 0;
  const int j = k < n - k ? k : n - k;
  std::int64_t v = 1;
  // The division leaves no remainder, because v is itself a binomial after every step. C(10, 6)
  // uses j = 4 and runs 7, 28, 84, 210.
  for (int i = 1; i <= j; ++i) v = v * (n - j + i) / i;
  return v;
}

namespace {

// One k-choice of n positions, stepped in lexicographic order.
class Choice {
 public:
  // Starts at the choice with the given rank, which must be below C(n, k). For n = 7, k = 6, rank
  // 1 the first five places take 0-4; at the sixth, position 5 covers one choice, so rank drops to
  // 0 and position 6 is taken.
  Choice(int n, int k, std::uint64_t rank) : n_(n), k_(k) {
    int pos = 0;
    for (int i = 0; i < k; ++i) {
      for (;; ++pos) {
        // How many choices keep the places fixed so far and put pos at place i; a rank beyond them
        // skips the whole block.
        const auto below = static_cast<std::uint64_t>(Choose(n - pos - 1, k - i - 1));
        if (rank < below) break;
        rank -= below;
      }
      at_[i] = pos++;
    }
  }
  int operator[](int i) const { return at_[i]; }
  // The next choice; false (and back to the first) after the last.
  bool Next() {
    // Finds the rightmost place that can still move, place i being full at n - k + i. From 0 1 2 3
    // 4 6 of seven, place 5 is full, so place 4 moves to 5 and the rest follow: 0 1 2 3 5 6.
    int i = k_ - 1;
    while (i >= 0 && at_[i] == n_ - k_ + i) --i;
    const bool more = i >= 0;
    if (!more) i = 0;
    at_[i] = more ? at_[i] + 1 : 0;
    for (int j = i + 1; j < k_; ++j) at_[j] = at_[j - 1] + 1;
    return more;
  }

 private:
  int n_, k_;
  int at_[kFrontTableMax] = {};
};

}  // namespace

std::uint64_t ZoneSplitSize(std::span<const std::uint8_t> front, int frontPick, std::span<const std::uint8_t> back,
                            int backPick) {
  // Both lists are held to the number of places in Choice, which serves the back zone too.
  if (front.size() > static_cast<std::size_t>(kFrontTableMax) || back.size() > static_cast<std::size_t>(kFrontTableMax)) {
    return 0;
  }
  const int nf = static_cast<int>(front.size());
  const int nb = static_cast<int>(back.size());
  if (frontPick < 1 || backPick < 1 || nf < frontPick || nb < backPick) return 0;
  return static_cast<std::uint64_t>(Choose(nf, frontPick)) * static_cast<std::uint64_t>(Choose(nb, backPick));
}

void ZoneSplitRange(std::span<const std::uint8_t> front, int frontPick, std::span<const std::uint8_t> back,
                    int backPick, std::uint64_t from, std::uint64_t to, std::uint8_t* out) {
  const std::uint64_t total = ZoneSplitSize(front, frontPick, back, backPick);
  if (to > total) to = total;
  // This also catches a total of zero, so backs is at least 1 in the divisions below.
  if (from >= to) return;
  const int nf = static_cast<int>(front.size());
  const int nb = static_cast<int>(back.size());
  const auto backs = static_cast<std::uint64_t>(Choose(nb, backPick));
  const int len = frontPick + backPick;
  constexpr std::uint64_t kWordBacks = 1024;
  // The word route needs a single of at most eight bytes, a back table that fits on the stack and
  // a byte order that stores the low byte first. Anything else is written byte by byte.
  if (len > 8 || backs > kWordBacks || std::endian::native != std::endian::little) {
    // Single o has front rank o / backs and back rank o % backs: with two backs, single 5 is front
    // choice 2 with back choice 1.
    Choice f(nf, frontPick, from / backs);
    Choice b(nb, backPick, from % backs);
    for (std::uint64_t o = from; o < to; ++o) {
      for (int i = 0; i < frontPick; ++i) *out++ = front[static_cast<std::size_t>(f[i])];
      for (int i = 0; i < backPick; ++i) *out++ = back[static_cast<std::size_t>(b[i])];
      // Next returns false when the backs wrap to their first choice, which is when the front has
      // to step.
      if (!b.Next()) f.Next();
    }
    return;
  }
  // A single fits in one 64-bit word (byte i at bits 8i): the back choices
  // as words once, then one store per single. Each store writes 8 bytes,
  // the surplus landing on the next single's place before that is written;
  // the last single of the range is written byte by byte.
  std::uint64_t backWord[kWordBacks];
  {
    Choice b(nb, backPick, 0);
    for (std::uint64_t j = 0; j < backs; ++j, b.Next()) {
      std::uint64_t w = 0;
      for (int i = 0; i < backPick; ++i) w |= std::uint64_t{back[static_cast<std::size_t>(b[i])]} << (8 * (frontPick + i));
      backWord[j] = w;
    }
  }
  Choice f(nf, frontPick, from / backs);
  std::uint64_t j = from % backs;
  for (std::uint64_t o = from; o < to; j = 0, f.Next()) {
    std::uint64_t fw = 0;
    for (int i = 0; i < frontPick; ++i) fw |= std::uint64_t{front[static_cast<std::size_t>(f[i])]} << (8 * i);
    // The singles left for this front choice, cut at the end of the range. Only the first pass can
    // start inside the backs; later ones begin at j = 0.
    const std::uint64_t rows = std::min(backs - j, to - o);
    const bool last = o + rows == to;
    const std::uint64_t whole = last ? rows - 1 : rows;
    for (std::uint64_t r = 0; r < whole; ++r, out += len) {
      const std::uint64_t w = fw | backWord[j + r];
      std::memcpy(out, &w, sizeof w);
    }
    if (last) {
      const std::uint64_t w = fw | backWord[j + rows - 1];
      for (int i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(w >> (8 * i));
      out += len;
    }
    o += rows;
  }
}

// Seven bytes fit below bit 56, so different full records of one form never collide. The decimal
// and binary forms of a single are different bytes and so are not comparable by hash.
std::uint64_t Hash7(std::span<const std::uint8_t> numbers) {
  std::uint64_t h = 0;
  for (std::size_t k = 0; k < numbers.size() && k < kLen; ++k) h |= static_cast<std::uint64_t>(numbers[k]) << (8 * k);
  return h;
}

tw::Error newError(std::string_view text) {
  // A string_view need not end in a zero byte, so the length is passed along.
  return tw::Errorf("无效双色球号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r) {
  if (r.IsBin) return BinNumbers(r);
  std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> out;
  const auto b = r.Numbers();
  if (b.size() < kLen) return out;
  out.first.assign(b.begin(), b.begin() + kRedPick);
  out.second.push_back(b[6]);
  return out;
}

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const { return ZoneHit(a, b, {}, true); }

std::int64_t code::BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const {
  return ZoneHit(a, b, flags, false);
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const {
  auto [red, blue] = ToDynByteArray(r);
  return std::vector<std::vector<std::uint8_t>>{std::move(red), std::move(blue)};
}

std::int64_t code::Count(const ByteBuffer& r) const {
  // Anything not marked compound counts as one bet, without a look at its bytes.
  if (!r.IsFs) return 1;
  const auto b = r.Numbers();
  if (b.size() < kLen) return 0;
  int reds = 0;
  for (int i = 0; i < kBackAt; ++i) reds += kBitCount[b[i]];
  const int blues = kBitCount[b[5]] + kBitCount[b[6]];
  // One blue is bet at a time, so each blue multiplies the red choices: ten reds and three blues
  // give 210 * 3 = 630.
  return Choose(reds, kRedPick) * blues;
}

// Counts pairs without judging them, so repeats and out-of-range numbers count too; refusing those
// is left to the readers.
bool code::IsFs(std::string_view line) const {
  int reds = 0;
  int blues = 0;
  ScanZones(line, [&](bool back, int) {
    ++(back ? blues : reds);
    return true;
  });
  return reds > kRedPick || blues > kBluePick;
}

void code::Merge(FCode&) const { throw std::logic_error(ErrImplementMe().message()); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  ByteBuffer r = GetBuffer(kLen);
  int reds = 0;
  int blues = 0;
  bool bad = false;
  std::uint64_t seenRed = 0;
  ScanZones(line, [&](bool back, int n) {
    // A single has exactly six red and one blue place: more numbers, a
    // number out of range or a repeat is refused, never stored.
    if (!back) {
      // The range test comes first, which keeps the shift below 64. The assignment in the return
      // notes the refusal and yields false, which ends the scan.
      if (n < 1 || n > kRedMax || reds >= kRedPick || (seenRed & (1ull << n))) return !(bad = true);
      seenRed |= 1ull << n;
      r.B[reds++] = static_cast<std::uint8_t>(n);
    } else {
      if (n < 1 || n > kBlueMax || blues >= kBluePick) return !(bad = true);
      r.B[kRedPick + blues++] = static_cast<std::uint8_t>(n);
    }
    return true;
  });
  // The counts alone are not enough: an extra number after six reds and one blue leaves both
  // counts full, and only bad tells.
  if (bad || reds < kRedPick || blues < kBluePick) return newError(line);
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  ByteBuffer r = GetFsBuffer(kLen);
  int reds = 0;
  int blues = 0;
  bool bad = false;
  ScanZones(line, [&](bool back, int n) {
    const int max = back ? kBlueMax : kRedMax;
    // A pair can be as high as 99, so this must come before the table lookups.
    if (n < 1 || n > max) return !(bad = true);
    const int at = back ? kBackAt + kBackByte[n] : kFrontByte[n];
    const std::uint8_t bit = back ? kBackBit[n] : kFrontBit[n];
    // A repeated number would make the bet count disagree with the text.
    if (r.B[at] & bit) return !(bad = true);
    r.B[at] = static_cast<std::uint8_t>(r.B[at] | bit);
    ++(back ? blues : reds);
    return true;
  });
  if (bad || reds < kRedPick || blues < kBluePick) return newError(line);
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const {
  const auto [red, blue] = ToDynByteArray(r);
  if (red.size() < static_cast<std::size_t>(kRedPick) || blue.empty()) return;
  // One run of singles per choice of reds, one single per blue.
  std::vector<std::uint8_t> run(blue.size() * kLen);
  Combinations(red, kRedPick, [&](std::span<const std::uint8_t> t) {
    std::uint8_t* rec = run.data();
    for (std::uint8_t b : blue) {
      std::copy(t.begin(), t.begin() + kRedPick, rec);
      rec[6] = b;
      rec += kLen;
    }
    out.AppendMany(run, kLen);
  });
}

std::uint64_t code::SplitSize(const ByteBuffer& r) const {
  const auto [red, blue] = ToDynByteArray(r);
  return ZoneSplitSize(red, kRedPick, blue, kBluePick);
}

void code::SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const {
  const auto [red, blue] = ToDynByteArray(r);
  ZoneSplitRange(red, kRedPick, blue, kBluePick, from, to, out);
}

std::string code::String(const ByteBuffer& r) const { return ZoneString(r, kRedPick); }

void code::ToBin(ByteBuffer& r) const { ZonesToBin(r, kRedPick, kRedMax, kBlueMax); }

void code::ToDec(ByteBuffer& r) const { ZonesToDec(r, kRedPick, kBluePick); }

std::shared_ptr<Code> Driver::NewCode() {
  // Every caller shares this one object; a local static is initialised once even when threads race
  // for it.
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

void RegisterCodec() { RegisterCodeDriver(lot::kSsq, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::ssq
