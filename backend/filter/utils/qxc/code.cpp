/*
 * Reads, prints, counts and splits the codes of a seven-place number game. Seven bare digits are
 * taken directly by NewDs; other text goes to NewFs, which groups it with Kh2Dh and stores one
 * byte per position or, for a compound, two bytes of bits per position. Count, String and the
 * Split family tell these layouts apart by the record's flags, so bytes and flags must change
 * together. Split, SplitSize and SplitRange all start from ToDynByteArray, which keeps their
 * positions and numbers in step.
 */
#include "backend/filter/utils/qxc/code.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"

namespace tw::filter::utils::qxc {

namespace {

// The seventh position's numbers of one byte, blank-separated ("0 1 2",
// "8 10 14"), so printing formats no number.
std::array<std::string, 256> SpacedTable(int base, int bits) {
  std::array<std::string, 256> t;
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < bits; ++k) {
      if (!(v & (1 << k))) continue;
      if (!t[v].empty()) t[v] += ' ';
      t[v] += std::to_string(base + k);
    }
  }
  return t;
}

const std::array<std::string, 256> kLastLowText = SpacedTable(0, 8);
const std::array<std::string, 256> kLastHighText = SpacedTable(8, 7);

const std::array<std::string, kLastMax + 1> kName = [] {
  std::array<std::string, kLastMax + 1> t;
  for (int n = 0; n <= kLastMax; ++n) t[n] = std::to_string(n);
  return t;
}();

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// n must be 0 to 15: 14 sets bit 14 - 8 = 6 of the second byte. The bit is ORed in, so a number
// given twice counts once.
void SetNumber(std::uint8_t* pair, int n) {
  if (n < 8) {
    pair[0] = static_cast<std::uint8_t>(pair[0] | (1u << n));
  } else {
    pair[1] = static_cast<std::uint8_t>(pair[1] | (1u << (n - 8)));
  }
}

int Digit(char c) { return c - '0'; }

void AppendName(std::string& s, std::uint8_t n) {
  if (n <= kLastMax) {
    s += kName[n];
  } else {
    s += std::to_string(n);
  }
}

}  // namespace

tw::Error newError(std::string_view text) {
  return tw::Errorf("无效七星彩号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r) { return PositionLists(r, kLen); }

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const { return ToDynByteArray(r); }

std::int64_t code::Count(const ByteBuffer& r) const { return r.IsFs ? CountPositions(r.Numbers(), kLen) : 1; }

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const { return HashPacked(numbers, kBinLen); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  if (line.size() != kLen || !AllDigits(line)) return NewFs(line);
  ByteBuffer r = GetBuffer(kLen);
  for (std::size_t i = 0; i < kLen; ++i) r.B[i] = static_cast<std::uint8_t>(Digit(line[i]));
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  auto [read, fs] = Kh2Dh(line);
  std::vector<std::string> groups;
  if (read.size() >= 2 && read[0].size() == 6) {
    // A six-digit first group is positions 1-6 written together.
    for (char c : read[0]) groups.emplace_back(1, c);
    for (std::size_t i = 1; i < read.size(); ++i) groups.push_back(std::move(read[i]));
    // Kh2Dh marks a six-digit group as a compound, so the flag is worked out again: "123456+14"
    // gives 7 groups and is a single, "123456 7 8" gives 8 and is a compound.
    fs = read.size() != 2 && groups.size() > kLen;
  } else {
    groups = std::move(read);
  }
  if (groups.size() < kLen) return newError(line);
  if (fs) {
    ByteBuffer r = GetFsBuffer(kBinLen);
    for (std::size_t p = 0; p < 6; ++p) {
      for (char c : groups[p]) SetNumber(&r.B[2 * p], Digit(c));
    }
    // Every group from the seventh on adds one number to the last position, so "+0 1 2" arrives as
    // three groups.
    for (std::size_t g = 6; g < groups.size(); ++g) {
      const std::string& s = groups[g];
      const int n = s.size() == 2 ? 10 + Digit(s[1]) : Digit(s[0]);
      if (n > kLastMax) return newError(line);
      SetNumber(&r.B[12], n);
    }
    for (std::size_t p = 0; p < kLen; ++p) {
      if (r.B[2 * p] == 0 && r.B[2 * p + 1] == 0) return newError(line);
    }
    return r;
  }
  ByteBuffer r = GetBuffer(kLen);
  for (std::size_t p = 0; p < kLen; ++p) {
    const std::string& s = groups[p];
    // For 10 to 14 the digit sum plus 9 is the number itself, as 1 + 4 + 9 = 14; "78" gives 24 and
    // is refused.
    const int n = s.size() == 2 ? Digit(s[0]) + Digit(s[1]) + 9 : Digit(s[0]);
    if (n > kLastMax) return newError(line);
    r.B[p] = static_cast<std::uint8_t>(n);
  }
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const {
  const auto lists = ToDynByteArray(r);
  // A record without seven positions, or with an empty one, adds nothing to out. A decimal single
  // has seven lists of one number and so yields itself.
  if (lists.size() != kLen) return;
  for (const auto& l : lists) {
    if (l.empty()) return;
  }
  Comb7(lists, out.Sink());
}

// Split's order by index: the same lists, cut anywhere.
std::uint64_t code::SplitSize(const ByteBuffer& r) const {
  const auto lists = ToDynByteArray(r);
  return lists.size() == kLen ? CombFixedSize<7>(lists) : 0;
}

void code::SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const {
  const auto lists = ToDynByteArray(r);
  if (lists.size() == kLen) CombFixedRange<7>(lists, from, to, out);
}

std::string code::String(const ByteBuffer& r) const {
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  if (r.IsFs && b.size() >= kBinLen) {
    for (std::size_t p = 0; p < 6; ++p) {
      if (p > 0) s += ' ';
      s += kLowText[b[2 * p]];
      s += kHighText[b[2 * p + 1]];
    }
    s += '+';
    s += kLastLowText[b[12]];
    if (b[13] != 0) {
      // The blank goes in only when both bytes hold numbers: 7 and 8 print as "7 8", 8 alone as
      // "8".
      if (b[12] != 0) s += ' ';
      s += kLastHighText[b[13]];
    }
  } else {
    // ToDec changes its argument in place, so a binary single is converted in a copy and r keeps
    // its form.
    ByteBuffer d = r;
    if (r.IsBin) ToDec(d);
    const auto n = d.Numbers();
    for (std::size_t p = 0; p < n.size(); ++p) {
      if (p > 0) s += p + 1 == n.size() ? '+' : ' ';
      AppendName(s, n[p]);
    }
  }
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

bool code::CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const {
  if (style != 0) return false;
  if (len == kLen) return !isFs && !isBin;
  // Fourteen bytes must carry the binary flag, whether the record is a single in binary form or a
  // compound.
  return len == kBinLen && isBin;
}

std::shared_ptr<Code> New() {
  // Built on the first call; every later call hands out the same object.
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

FCode NewFCode() { return FCode(New()); }

std::shared_ptr<Code> Driver::NewCode() { return New(); }

void RegisterCodec() { RegisterCodeDriver(lot::kQxc, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::qxc
