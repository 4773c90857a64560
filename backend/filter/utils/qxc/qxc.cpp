/*
 * Holds the two-bytes-per-position bit arithmetic and the text reader that the digit codecs build
 * on. Lookup tables turn a byte into its bit count, its number or its text, and the bet and hit
 * counts are sums and products over them. Kh2Dh only cuts text into groups and says whether it
 * looks like a compound; the codec still has to check the number of groups and their values. ToBin
 * and ToDec convert a single in place and keep B, Len and IsBin in agreement.
 */
#include "backend/filter/utils/qxc/qxc.h"

#include <bit>

namespace tw::filter::utils::qxc {

namespace {

constexpr std::array<std::uint8_t, 256> BitCountTable() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(std::popcount(v));
  return t;
}

constexpr std::array<std::uint8_t, 256> DigitTable(int base, int bits) {
  std::array<std::uint8_t, 256> t{};
  // Only powers of two get an entry. The others stay 0, which in the low table is also the entry
  // for number 0, so a caller must look at the byte itself before using a 0.
  for (int k = 0; k < bits; ++k) t[1u << k] = static_cast<std::uint8_t>(base + k);
  return t;
}

std::array<std::string, 256> TextTable(int base) {
  std::array<std::string, 256> t;
  for (int v = 0; v < 256; ++v) {
    for (int k = 0; k < 8; ++k) {
      if (v & (1 << k)) t[v] += std::to_string(base + k);
    }
  }
  return t;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::array<std::uint8_t, 256> kBitCount = BitCountTable();
const std::array<std::uint8_t, 256> kLowDigit = DigitTable(0, 8);
const std::array<std::uint8_t, 256> kHighDigit = DigitTable(8, 7);
// Unlike the number tables above, these are filled while the program starts, so static objects in
// other source files must not read them during their own initialization.
const std::array<std::string, 256> kLowText = TextTable(0);
const std::array<std::string, 256> kHighText = TextTable(8);

std::vector<std::uint8_t> PositionDigits(std::uint8_t low, std::uint8_t high) {
  std::vector<std::uint8_t> out;
  for (int k = 0; k < 8; ++k) {
    if (low & (1u << k)) out.push_back(static_cast<std::uint8_t>(k));
  }
  for (int k = 0; k < 8; ++k) {
    if (high & (1u << k)) out.push_back(static_cast<std::uint8_t>(8 + k));
  }
  return out;
}

std::int64_t CountPositions(std::span<const std::uint8_t> b, std::size_t n) {
  if (b.size() < 2 * n) return 0;
  std::int64_t v = 1;
  for (std::size_t p = 0; p < n; ++p) v *= kBitCount[b[2 * p]] + kBitCount[b[2 * p + 1]];
  return v;
}

// Bytes overlap by 4 bits, so different records can share a hash: {0x10, 0} and {0, 0x01} both
// give 0x10. n may be at most 16, since a seventeenth byte would need a shift by 64.
std::uint64_t HashPacked(std::span<const std::uint8_t> b, std::size_t n) {
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < b.size() && i < n; ++i) h |= static_cast<std::uint64_t>(b[i]) << (4 * i);
  return h;
}

std::vector<std::vector<std::uint8_t>> PositionLists(const ByteBuffer& r, std::size_t n) {
  const auto b = r.Numbers();
  std::vector<std::vector<std::uint8_t>> out;
  if (r.IsBin || r.IsFs) {
    for (std::size_t p = 0; p < n && 2 * p + 1 < b.size(); ++p) out.push_back(PositionDigits(b[2 * p], b[2 * p + 1]));
  } else {
    // n does not limit this branch, so callers that need a fixed number of positions check the
    // list count.
    for (std::uint8_t d : b) out.push_back({d});
  }
  return out;
}

std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  if (x.size() < 14 || y.size() < 14) return 0;
  std::int64_t first = 0;
  for (std::size_t i = 0; i < 12; ++i) first += kBitCount[x[i] & y[i]];
  const std::int64_t last = kBitCount[x[12] & y[12]] + kBitCount[x[13] & y[13]];
  // Twelve bytes share at most 96 bits, so the first part stays below 256 and both parts can be
  // read back from the sum.
  return first + 256 * last;
}

std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> mask) {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  std::int64_t n = 0;
  for (std::size_t p = 0; 2 * p + 1 < x.size() && 2 * p + 1 < y.size(); ++p) {
    if (p < mask.size() && mask[p]) n += kBitCount[x[2 * p] & y[2 * p]] + kBitCount[x[2 * p + 1] & y[2 * p + 1]];
  }
  return n;
}

std::pair<std::vector<std::string>, bool> Kh2Dh(std::string_view text) {
  if (text.find('(') != std::string_view::npos) return kh2Dh(text);
  std::vector<std::string> groups;
  std::string current;
  bool fs = false;
  bool plus = false;
  auto finish = [&] {
    groups.push_back(std::move(current));
    current.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '-' || c == '|') {
      if (!current.empty()) {
        if (!plus && current.size() > 1) fs = true;
        finish();
      }
    } else if (c == '+') {
      if (!current.empty()) {
        if (current.size() > 1) fs = true;
        finish();
      }
      plus = true;
    } else if (IsDigit(c)) {
      // From the seventh group on, each digit closes the one before it: "1,2,3,4,5,6,78" ends in
      // the groups "7" and "8". After a plus the digits stay together, which keeps "+14" whole.
      if (!plus && !current.empty() && groups.size() >= 6) finish();
      current += c;
    }
  }
  if (!current.empty()) {
    if (!plus && current.size() >= 2) fs = true;
    finish();
  }
  if (groups.size() > 7) fs = true;
  return {std::move(groups), fs};
}

std::pair<std::vector<std::string>, bool> kh2Dh(std::string_view text) {
  std::vector<std::string> groups;
  std::string current;
  bool fs = false;
  bool open = false;
  for (char c : text) {
    if (c == '(') {
      open = true;
    } else if (c == ')') {
      open = false;
      if (!current.empty()) {
        if (current.size() > 1) fs = true;
        groups.push_back(std::move(current));
        current.clear();
      }
    } else if (IsDigit(c)) {
      if (open && groups.size() < 6) {
        current += c;
      } else {
        groups.emplace_back(1, c);
      }
    }
  }
  if (groups.size() > 7) fs = true;
  return {std::move(groups), fs};
}

// True says only that the text has a separator: "1 2 3 4 5 6+7" passes too, though it reads as a
// single.
bool Qxc::IsFs(std::string_view line) const { return line.find_first_of(" \t,(-|+") != std::string_view::npos; }

void Qxc::ToBin(ByteBuffer& r) const {
  if (r.IsFs || r.IsBin) return;
  const auto d = r.Numbers();
  NumberBytes b(2 * d.size());
  for (std::size_t p = 0; p < d.size(); ++p) {
    const std::uint8_t v = d[p];
    if (v < 8) {
      b[2 * p] = static_cast<std::uint8_t>(1u << v);
    } else if (v < 16) {
      b[2 * p + 1] = static_cast<std::uint8_t>(1u << (v - 8));
    }
  }
  r.B = std::move(b);
  r.Len = static_cast<std::uint8_t>(r.B.size());
  r.IsBin = true;
}

void Qxc::ToDec(ByteBuffer& r) const {
  if (r.IsFs || !r.IsBin) return;
  const auto b = r.Numbers();
  const std::size_t n = b.size() / 2;
  NumberBytes d(n);
  // The low byte must be tested first: both tables give 0 for an empty byte, so 9, stored as the
  // bytes 0 and 2, has to come from the high table.
  for (std::size_t p = 0; p < n; ++p) d[p] = b[2 * p] != 0 ? kLowDigit[b[2 * p]] : kHighDigit[b[2 * p + 1]];
  r.B = std::move(d);
  r.Len = static_cast<std::uint8_t>(n);
  r.IsBin = false;
}

}  // namespace tw::filter::utils::qxc
