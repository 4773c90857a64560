/*
 * Turns texts of digit positions into byte records and back, and counts, splits and compares those
 * records. A text enters through NewDs or NewFs, which set the record's shape; Count and String
 * later choose their branch from the record's flags, so flags and bytes must stay in step. Split,
 * SplitSize and SplitRange all take their digit lists from ToDynByteArray and so work from the
 * same positions.
 */
#include "backend/filter/utils/p5/p5.h"

#include <algorithm>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"

namespace tw::filter::utils::p5 {

namespace {

using qxc::kBitCount;

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

tw::Error newError(int coLen, std::string_view text) {
  return tw::Errorf("无效排列%d号码: %.*s", coLen, static_cast<int>(text.size()), text.data());
}

std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r) {
  // A compound is always binary here, so the decimal branch follows CoLen.
  return qxc::PositionLists(r, kLen);
}

int Hit(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && i < kLen; ++i) n += a[i] == b[i];
  return n;
}

// Both records must be in the two-byte form, since the AND compares bits. 12345 against 12395
// differs only at the fourth position, where 4 is bit 4 of byte 6 and 9 is bit 1 of byte 7, so the
// result is 4.
std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  std::int64_t n = 0;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) n += kBitCount[x[i] & y[i]];
  return n;
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const { return ToDynByteArray(r); }

std::int64_t code::Count(const ByteBuffer& r) const { return r.IsFs ? qxc::CountPositions(r.Numbers(), kLen) : 1; }

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const { return qxc::HashPacked(numbers, kBinLen); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  // AllDigits accepts an empty text, so it is the length test that refuses one.
  if (line.size() != CoLen || !AllDigits(line)) return newError(CoLen, line);
  ByteBuffer r = GetBuffer(CoLen);
  for (std::size_t i = 0; i < CoLen; ++i) r.B[i] = static_cast<std::uint8_t>(line[i] - '0');
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  const auto [groups, fs] = qxc::Kh2Dh(line);
  if (groups.size() != CoLen) return newError(CoLen, line);
  if (fs) {
    ByteBuffer r = GetFsBuffer(2 * static_cast<std::size_t>(CoLen));
    for (std::size_t p = 0; p < CoLen; ++p) {
      for (char c : groups[p]) {
        const int d = c - '0';
        // Digits 0-7 go to the position's first byte, 8 and 9 to bits 0 and 1 of its second: 6789
        // at position 4 gives byte 8 = 0xC0 and byte 9 = 0x03.
        if (d < 8) {
          r.B[2 * p] = static_cast<std::uint8_t>(r.B[2 * p] | (1u << d));
        } else {
          r.B[2 * p + 1] = static_cast<std::uint8_t>(r.B[2 * p + 1] | (1u << (d - 8)));
        }
      }
    }
    return r;
  }
  ByteBuffer r = GetBuffer(CoLen);
  for (std::size_t p = 0; p < CoLen; ++p) r.B[p] = static_cast<std::uint8_t>(groups[p][0] - '0');
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const {
  const auto lists = ToDynByteArray(r);
  if (lists.size() != kLen) return;
  for (const auto& l : lists) {
    // One position without a digit leaves no complete single, so nothing is appended.
    if (l.empty()) return;
  }
  Comb5(lists, out.Sink());
}

// Split's order by index: the same lists, cut anywhere.
std::uint64_t code::SplitSize(const ByteBuffer& r) const {
  const auto lists = ToDynByteArray(r);
  return lists.size() == kLen ? CombFixedSize<5>(lists) : 0;
}

void code::SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const {
  const auto lists = ToDynByteArray(r);
  if (lists.size() == kLen) CombFixedRange<5>(lists, from, to, out);
}

std::string code::String(const ByteBuffer& r) const {
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  if (r.IsFs || r.IsBin) {
    for (std::size_t p = 0; 2 * p + 1 < b.size(); ++p) {
      // Only a compound gets commas; a binary single prints exactly like its decimal form.
      if (p > 0 && r.IsFs) s += ',';
      s += qxc::kLowText[b[2 * p]];
      s += qxc::kHighText[b[2 * p + 1]];
    }
  } else {
    for (std::uint8_t d : b) s += static_cast<char>('0' + d % 10);
  }
  // The text must be copied out before the builder is moved away.
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

bool code::CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const {
  if (style != 0) return false;
  // The lengths are the fixed five and ten, not CoLen, so a record read with CoLen 2 does not
  // pass.
  if (len == kLen) return !isFs && !isBin;
  return len == kBinLen && isBin;
}

std::shared_ptr<Code> New() {
  // Every caller shares this one codec; a function-local static is set up once even when the first
  // calls run concurrently.
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

FCode NewFCode() { return FCode(New()); }

std::shared_ptr<Code> Driver::NewCode() { return New(); }

void RegisterCodec() { RegisterCodeDriver(lot::kP5, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::p5
