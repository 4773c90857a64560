/*
 * Reads, prints, converts, splits and draws codes whose numbers sit in a ByteBuffer, either as a
 * list of number bytes or as a 10-byte bit set. NewDs turns text into the list form with the pick
 * size in Style, and ToBin and ToDec switch between the forms in place. NumbersOf, MaskOf and
 * AppendNumbers branch on IsBin and so take both forms, while BinHit and BinHitBy combine the raw
 * bytes and need both codes converted first. Driver hands the same codec instance to every caller.
 */
#include "backend/filter/utils/kl8/kl8.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/random.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "backend/lot/lot.h"

namespace tw::filter::utils::kl8 {

using ssq::kBitCount;

namespace {

// "00" to "99", so printing never formats a number.
const std::array<std::array<char, 2>, 100> kTwo = [] {
  std::array<std::array<char, 2>, 100> t{};
  for (int i = 0; i < 100; ++i) t[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  return t;
}();

// Bits are walked from low to high, so the binary form prints ascending, while a list prints in
// its stored order. The blank goes in front of each number but the first, which leaves none at the
// end.
void AppendNumbers(std::string& s, const ByteBuffer& r) {
  bool first = true;
  auto put = [&](unsigned n) {
    if (!first) s += ' ';
    first = false;
    // The remainder keeps the index inside the table for any stored byte, up to 255.
    s.append(kTwo[n % 100].data(), 2);
  };
  const auto b = r.Numbers();
  if (r.IsBin) {
    for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(kBinLen); ++i) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (b[i] & (1u << bit)) put(static_cast<unsigned>(8 * i + bit + 1));
      }
    }
  } else {
    for (std::uint8_t n : b) put(n);
  }
}

// Prints without a leading zero: 5 gives "5|" and 10 gives "10|". NewDs reads both back, the first
// as a pending digit and the second as a completed number.
void AppendPick(std::string& s, unsigned pick) {
  if (pick >= 10) s += kTwo[pick % 100][0];
  s += kTwo[pick % 100][1];
  s += '|';
}

[[noreturn]] void NotOffered() { throw std::logic_error(ErrImplementMe().message()); }

}  // namespace

tw::Error newError(std::string_view text) {
  // The precision carries the length because a string_view need not end in a zero byte.
  return tw::Errorf("无效快乐8开奖号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::uint8_t> NumbersOf(const ByteBuffer& r) {
  const auto b = r.Numbers();
  if (!r.IsBin) return {b.begin(), b.end()};
  std::vector<std::uint8_t> out;
  // Stopping at kBinLen keeps the computed number at 8 * 9 + 7 + 1 = 80 or below, even if the
  // buffer is longer.
  for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(kBinLen); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      if (b[i] & (1u << bit)) out.push_back(static_cast<std::uint8_t>(8 * i + bit + 1));
    }
  }
  return out;
}

Mask MaskOf(const ByteBuffer& r) {
  Mask m;
  const auto b = r.Numbers();
  if (r.IsBin) {
    // Bytes 0-7 are numbers 1-64 in order; bytes 8-9 the rest.
    for (std::size_t i = 0; i < b.size() && i < static_cast<std::size_t>(kBinLen); ++i) {
      if (i < 8) {
        m.lo |= std::uint64_t{b[i]} << (8 * i);
      } else {
        m.hi |= std::uint64_t{b[i]} << (8 * (i - 8));
      }
    }
    return m;
  }
  for (std::uint8_t n : b) {
    // The range tests also keep the shift counts valid: 64 goes to bit 63 of lo, 65 to bit 0 of hi
    // and 80 to bit 15 of hi.
    if (n >= 1 && n <= 64) {
      m.lo |= std::uint64_t{1} << (n - 1);
    } else if (n > 64 && n <= kMax) {
      m.hi |= std::uint64_t{1} << (n - 65);
    }
  }
  return m;
}

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  const std::size_t n = std::min(x.size(), y.size());
  std::int64_t hits = 0;
  for (std::size_t i = 0; i < n; ++i) hits += kBitCount[x[i] & y[i]];
  return hits;
}

// A flag switches one byte, hence eight numbers at once: flags[2] covers 17 to 24. The shortest of
// the three spans sets how many bytes are compared.
std::int64_t code::BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  const std::size_t n = std::min({x.size(), y.size(), flags.size()});
  std::int64_t hits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (flags[i]) hits += kBitCount[x[i] & y[i]];
  }
  return hits;
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const {
  const auto b = r.Numbers();
  // The bytes are passed on as stored in a single group, so they are numbers only for the list
  // form.
  return std::vector<std::vector<std::uint8_t>>{{b.begin(), b.end()}};
}

std::int64_t code::Count(const ByteBuffer&) const { return 1; }

tw::Result<std::string> code::FormatString(const BufferList& records, std::string_view format) const {
  if (records.empty()) return tw::Error("号码为空");
  if (format != "NoPrefix") return std::string();
  std::string s = GetBuilder();
  for (std::size_t i = 0; i < records.size(); ++i) {
    AppendNumbers(s, records.At(i));
    s += "\r\n";
  }
  // The text is copied out first, because the builder itself is moved back by PutBuilder.
  std::string text(s);
  PutBuilder(std::move(s));
  return text;
}

std::uint64_t code::Hash(std::span<const std::uint8_t>) const { NotOffered(); }

bool code::IsFs(std::string_view) const { return false; }

void code::Merge(FCode&) const { NotOffered(); }

void code::MergeByCount(FCode&, const Range&) const { NotOffered(); }

// Two digits make a number, whatever stands between them. In "10|01 02" the 10 is first stored as
// a number; the bar then moves it to pick and sets count back to 0, so the bet starts afresh with
// 01.
tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  std::array<std::uint8_t, kMax> numbers{};
  std::size_t count = 0;
  int pending = -1;  // the first digit of a number, -1 when none
  int pick = 0;
  for (char ch : line) {
    if (ch >= '0' && ch <= '9') {
      const int d = ch - '0';
      if (pending < 0) {
        pending = d;
        continue;
      }
      const int n = 10 * pending + d;
      pending = -1;
      // The length is one byte and a bet has at most 80 distinct numbers.
      if (n < 1 || n > kMax || count == numbers.size()) return newError(line);
      numbers[count++] = static_cast<std::uint8_t>(n);
    } else if (ch == '|') {
      // A one-digit prefix is still pending when the bar comes, as in "5|". With two or more
      // numbers read, as in "01 02|03", neither branch applies and the bar changes nothing.
      if (count == 0 && pending >= 1) {
        pick = pending;
        pending = -1;
      } else if (count == 1) {
        pick = numbers[0];
        count = 0;
        pending = -1;
      }
    }
    // Any other byte (blanks, separators, the bytes of other characters)
    // leaves a pending digit as it is.
  }
  // A digit left pending at the end is dropped, so "7" has no number and is refused, while "01 02
  // 3" yields two.
  if (count == 0) return newError(line);
  ByteBuffer r = GetBuffer(count);
  std::copy_n(numbers.begin(), count, r.B.begin());
  r.Style = static_cast<std::uint8_t>(pick);
  // Compound means more numbers than the pick size: "10|" with 12 numbers is, "3|01 02" is not.
  r.IsFs = pick != 0 && static_cast<std::size_t>(pick) < count;
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view) const { return ErrImplementMe(); }

tw::Result<ByteBuffer> code::Random(Randomizer& r) const {
  const int n = r.Len;
  // Checked before a buffer is taken, so an unfillable pick never hands
  // back stale bytes.
  if (n < 1 || n > kMax) return tw::Errorf("选号个数有误: %d", n);
  std::array<std::uint8_t, kMax> picked{};
  const std::span<std::uint8_t> dest(picked.data(), static_cast<std::size_t>(n));
  if (r.Value.empty()) {
    if (auto err = r.R.RandomizerDan(kMax, dest, r.Dan, 1)) return err;
  } else {
    std::array<bool, 256> taken{};
    // This branch copies the bankers into the result itself, so their range and repeats are
    // checked here, before anything is drawn.
    for (std::uint8_t d : r.Dan) {
      if (d < 1 || d > kMax) return tw::Errorf("胆码%u超出号码范围", static_cast<unsigned>(d));
      if (taken[d]) return tw::Errorf("胆码%u重复", static_cast<unsigned>(d));
      taken[d] = true;
    }
    // Must come before the subtraction below, which is unsigned and would wrap with more bankers
    // than places.
    if (r.Dan.size() > dest.size()) return tw::Errorf("胆码个数不能超过%zu个", dest.size());
    for (std::uint8_t v : r.Value) {
      if (v < 1 || v > kMax) return tw::Errorf("号码%u超出号码范围", static_cast<unsigned>(v));
    }
    const std::size_t need = dest.size() - r.Dan.size();
    std::array<std::uint8_t, kMax> idx{};
    // Draws positions in Value, not numbers. With Len 4, one banker and five candidates, three
    // positions are drawn and looked up below.
    if (auto err = r.R.Randomizer(static_cast<std::uint32_t>(r.Value.size()), std::span(idx.data(), need), 0)) {
      return err;
    }
    std::copy(r.Dan.begin(), r.Dan.end(), dest.begin());
    for (std::size_t j = 0; j < need; ++j) dest[r.Dan.size() + j] = r.Value[idx[j]];
  }
  std::sort(dest.begin(), dest.end());
  ByteBuffer out = GetBuffer(dest.size());
  std::copy(dest.begin(), dest.end(), out.B.begin());
  out.Style = static_cast<std::uint8_t>(n);
  return out;
}

void code::Split(const ByteBuffer& r, BufferList& out) const {
  // NumbersOf makes both forms splittable. Twelve numbers with Style 10 give 66 singles, each
  // carrying the Mul and Style of the source.
  const std::vector<std::uint8_t> numbers = NumbersOf(r);
  const BufferMeta meta{false, false, r.Mul, r.Style};
  if (r.Style == 0 || r.Style >= numbers.size()) {
    if (!numbers.empty()) out.Append(numbers, meta);
    return;
  }
  Combinations(numbers, r.Style, out.Sink(meta));
}

std::string code::String(const ByteBuffer& r) const {
  std::string s = GetBuilder();
  if (r.Style != 0) AppendPick(s, r.Style);
  AppendNumbers(s, r);
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

void code::ToBin(ByteBuffer& r) const {
  if (r.IsBin) return;
  // The bits are gathered in a buffer of their own, since the loop is still reading the list held
  // by r. Number 20 sets bit 3 of byte 2. Order and repeats are lost here; Style is not touched.
  NumberBytes m(static_cast<std::size_t>(kBinLen));
  for (std::uint8_t n : r.Numbers()) {
    // A number outside 1-80 (a damaged record) sets no bit.
    if (n >= 1 && n <= kMax) m[(n - 1) / 8] |= static_cast<std::uint8_t>(1u << ((n - 1) % 8));
  }
  r.B = std::move(m);
  r.Len = kBinLen;
  r.IsBin = true;
}

void code::ToDec(ByteBuffer& r) const {
  if (!r.IsBin) return;
  // The numbers have to be taken before B is replaced and IsBin cleared, as NumbersOf decodes by
  // that flag.
  const std::vector<std::uint8_t> numbers = NumbersOf(r);
  r.B.assign(numbers);
  r.Len = static_cast<std::uint8_t>(numbers.size());
  r.IsBin = false;
}

bool code::CheckLen(std::uint8_t len, bool, bool isBin, std::uint8_t) const {
  return isBin ? len == kBinLen : (len >= 1 && len <= kMax);
}

std::shared_ptr<Code> Driver::NewCode() {
  // A function-local static is built once, on the first call, even when several threads arrive
  // together.
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

FCode NewFCode() { return FCode(Driver().NewCode()); }

void RegisterCodec() { RegisterCodeDriver(lot::kKl8, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::kl8
