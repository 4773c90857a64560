/*
 * Reads, prints, counts and splits records made of one main zone of numbers, with an optional
 * special zone behind it. The first group of functions takes the pick size and byte counts as
 * parameters and knows no game; the codec's methods below pass in this game's constants. Both
 * readers get their numbers from ssq::ScanZones through a callback whose false return stops the
 * scan. Bits and numbers are tied by n = 8 x byte + bit + 1, a rule that the readers, converters
 * and printers must all keep.
 */
#include "backend/filter/utils/qlc/qlc.h"

#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::utils::qlc {

using ssq::kBitCount;

namespace {

void Two(std::string& s, unsigned v) {
  s += static_cast<char>('0' + v / 10 % 10);
  s += static_cast<char>('0' + v % 10);
}

constexpr int kMainBytes = 5;  // bytes 0-4 hold the main zone

}  // namespace

std::vector<std::uint8_t> MainNumbers(std::span<const std::uint8_t> b, int mainBytes) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(mainBytes); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // Byte 0 bit 0 is number 1 and byte 3 bit 5 is 8 x 3 + 5 + 1 = 30; walking bytes and bits
      // upwards gives the ascending order.
      if (b[i] & (1u << bit)) out.push_back(static_cast<std::uint8_t>(8 * i + bit + 1));
    }
  }
  return out;
}

void MainToBin(ByteBuffer& r, int binLen) {
  if (r.IsFs || r.IsBin) return;
  // The map is built aside because the loop is still reading the numbers of r; the bytes, length
  // and flag then change together.
  NumberBytes m(static_cast<std::size_t>(binLen));
  for (std::uint8_t n : r.Numbers()) {
    // A number outside the bit map (a damaged record) sets no bit.
    if (n >= 1 && n <= 8 * std::min(binLen, kMainBytes)) m[(n - 1) / 8] |= static_cast<std::uint8_t>(1u << ((n - 1) % 8));
  }
  r.B = std::move(m);
  r.Len = static_cast<std::uint8_t>(binLen);
  r.IsBin = true;
}

void MainToDec(ByteBuffer& r, int mainBytes) {
  if (r.IsFs || !r.IsBin) return;
  const auto numbers = MainNumbers(r.Numbers(), mainBytes);
  r.B.assign(numbers);
  // Len follows the set bits, so a single that held a repeated number comes back shorter than it
  // was. The original text order is lost as well.
  r.Len = static_cast<std::uint8_t>(numbers.size());
  r.IsBin = false;
}

namespace {

// Collects the singles in runs and appends each run at once.
class RunSink {
 public:
  RunSink(BufferList& out, std::size_t len) : out_(out), len_(len) { run_.reserve(kRun * len); }
  // The last, partly filled run reaches the list only here, so the sink must be gone before the
  // list is read, and the list must outlive the sink.
  ~RunSink() { Flush(); }
  void Reserve(std::uint64_t records) { out_.Reserve(out_.size() + records, len_); }
  void operator()(std::span<const std::uint8_t> t) {
    run_.insert(run_.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(len_));
    // Each call adds exactly len_ bytes, so the size hits the limit exactly and the equality test
    // cannot be stepped over.
    if (run_.size() == kRun * len_) Flush();
  }

 private:
  static constexpr std::size_t kRun = 4096;
  void Flush() {
    if (!run_.empty()) out_.AppendMany(run_, len_);
    run_.clear();
  }
  BufferList& out_;
  std::size_t len_;
  std::vector<std::uint8_t> run_;
};

}  // namespace

void SplitMain(std::span<const std::uint8_t> numbers, int pick, BufferList& out) {
  // The sign is tested first, since a negative pick would turn into a huge size in the cast. Too
  // few numbers give no singles at all.
  if (pick < 1 || numbers.size() < static_cast<std::size_t>(pick)) return;
  RunSink sink(out, static_cast<std::size_t>(pick));
  Combinations(numbers, pick, sink);
}

void AppendMain(std::string& s, std::span<const std::uint8_t> b, int mainBytes) {
  for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(mainBytes); ++i) {
    // Empty bytes are skipped before the separator, or gaps between numbers would print as extra
    // blanks. The first separator depends on s being empty at the start.
    if (b[i] == 0) continue;
    if (!s.empty()) s += ' ';
    ssq::AppendBinCode(s, b[i], static_cast<int>(8 * i));
  }
}

void AppendSingle(std::string& s, std::span<const std::uint8_t> b, std::size_t n) {
  for (std::size_t i = 0; i < b.size() && i < n; ++i) {
    if (i > 0) s += ' ';
    Two(s, b[i]);
  }
}

int CountPairs(std::string_view text) {
  int pairs = 0;
  // Both zones count and no range is checked: seven numbers plus a special one make eight pairs,
  // which IsFs takes for a compound.
  ssq::ScanZones(text, [&](bool, int) {
    ++pairs;
    return true;
  });
  return pairs;
}

tw::Error newError(std::string_view text) {
  return tw::Errorf("无效七乐彩号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::uint8_t> PickList(const ByteBuffer& r, int pick, int mainBytes) {
  if (r.IsBin) return MainNumbers(r.Numbers(), mainBytes);
  // The list has a fixed length for singles: missing numbers stay 0, and the eighth byte of a draw
  // is cut off.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pick), 0);
  const auto b = r.Numbers();
  for (std::size_t i = 0; i < b.size() && i < out.size(); ++i) out[i] = b[i];
  return out;
}

std::int64_t MainCount(const ByteBuffer& r, int pick, int mainBytes) {
  if (!r.IsFs) return 1;
  const auto b = r.Numbers();
  int n = 0;
  for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(mainBytes); ++i) n += kBitCount[b[i]];
  // Nine distinct main numbers give C(9, 7) = 36. Repeated numbers share one bit, so a compound
  // can end up with fewer than pick and count 0 bets.
  return ssq::Choose(n, pick);
}

std::vector<std::uint8_t> ToDynByteArray(const ByteBuffer& r) { return PickList(r, kLen, kMainBytes); }

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  std::int64_t main = 0;
  for (std::size_t i = 0; i < 4 && i < x.size() && i < y.size(); ++i) main += kBitCount[x[i] & y[i]];
  std::int64_t special = 0;
  // The special bytes 5-8 of a are laid over the main bytes 0-3 of b, so the arguments cannot be
  // swapped.
  for (std::size_t i = kSpecialAt; i < x.size() && i - kSpecialAt < y.size(); ++i) {
    special += kBitCount[x[i] & y[i - kSpecialAt]];
  }
  // Four bytes hold at most 32 main hits, so the two counts never run into each other: three main
  // hits and one special give 259.
  return main + 256 * special;
}

std::int64_t code::BinHitBy(const ByteBuffer&, const ByteBuffer&, std::span<const bool>) const {
  throw std::logic_error(ErrImplementMe().message());
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const {
  return std::vector<std::vector<std::uint8_t>>{ToDynByteArray(r)};
}

std::int64_t code::Count(const ByteBuffer& r) const { return MainCount(r, kLen, kMainBytes); }

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const { return ssq::Hash7(numbers); }

bool code::IsFs(std::string_view line) const { return CountPairs(line) > kLen; }

void code::Merge(FCode&) const { throw std::logic_error(ErrImplementMe().message()); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  ByteBuffer r = GetBuffer(kLen);
  int count = 0;
  bool bad = false;
  ssq::ScanZones(line, [&](bool, int n) {
    // The assignment records the failure and its negation returns false, which ends the scan at
    // once.
    if (n < 1 || n > kMax) return !(bad = true);
    r.B[count++] = static_cast<std::uint8_t>(n);
    // This stop also keeps count inside the seven places of the buffer.
    return count < kLen;  // the seventh number ends the read
  });
  if (bad || count < kLen) return newError(line);
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  ByteBuffer r = GetFsBuffer(kBinLen);
  int main = 0;
  bool bad = false;
  ssq::ScanZones(line, [&](bool special, int n) {
    if (n < 1 || n > kMax) return !(bad = true);
    // Special 30 goes to byte 5 + 29 / 8 = 8, the last of the nine, so the range check above is
    // what keeps the write inside the buffer.
    const std::size_t at = (special ? kSpecialAt : 0) + static_cast<std::size_t>((n - 1) / 8);
    r.B[at] = static_cast<std::uint8_t>(r.B[at] | (1u << ((n - 1) % 8)));
    if (!special) ++main;
    return true;
  });
  // main counts numbers as read, not distinct ones; special numbers do not help to reach seven.
  if (bad || main < kLen) return newError(line);
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const { SplitMain(ToDynByteArray(r), kLen, out); }

std::string code::String(const ByteBuffer& r) const {
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  if (r.IsFs || r.IsBin) {
    AppendMain(s, b, kMainBytes);
    bool first = true;
    for (std::size_t i = kSpecialAt; i < b.size(); ++i) {
      if (b[i] == 0) continue;
      // Only the first special byte in use gets the plus; later ones follow a blank, as in +08 09,
      // whose numbers lie in bytes 5 and 6.
      s += first ? '+' : ' ';
      first = false;
      ssq::AppendBinCode(s, b[i], static_cast<int>(8 * (i - kSpecialAt)));
    }
  } else {
    AppendSingle(s, b, kLen);
    if (b.size() > static_cast<std::size_t>(kLen) && b[kLen] != 0) {
      s += '+';
      Two(s, b[kLen]);
    }
  }
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

void code::ToBin(ByteBuffer& r) const { MainToBin(r, kBinLen); }

void code::ToDec(ByteBuffer& r) const { MainToDec(r, kMainBytes); }

bool code::CheckLen(std::uint8_t len, bool, bool isBin, std::uint8_t) const {
  // Eight bytes are accepted for a decimal draw, whose last byte is the special number. A compound
  // comes with isBin set and needs nine.
  return isBin ? len == kBinLen : (len == kLen || len == kLen + 1);
}

std::shared_ptr<Code> Driver::NewCode() {
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

void RegisterCodec() { RegisterCodeDriver(lot::kQlc, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::qlc
