#include "backend/filter/utils/p3/p3.h"

#include <algorithm>
#include <stdexcept>

#include "backend/filter/utils/combinatorics.h"

namespace tw::filter::utils::p3 {

namespace {

using qxc::kBitCount;

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Sets the bit of every digit of the text in both bytes of one position.
void SetDigits(std::uint8_t* pair, std::string_view digits) {
  for (char c : digits) {
    const int d = c - '0';
    if (d < 8) {
      pair[0] = static_cast<std::uint8_t>(pair[0] | (1u << d));
    } else {
      pair[1] = static_cast<std::uint8_t>(pair[1] | (1u << (d - 8)));
    }
  }
}

std::int64_t Choose3(std::int64_t n) {
  if (n < 3) return 0;
  if (n == 3) return 1;
  const std::int64_t k = std::min<std::int64_t>(3, n - 3);
  std::int64_t v = 1;
  for (std::int64_t i = 1; i <= k; ++i) v = v * (n - k + i) / i;
  return v;
}

void AppendPosition(std::string& s, std::span<const std::uint8_t> b, std::size_t p) {
  s += qxc::kLowText[b[2 * p]];
  s += qxc::kHighText[b[2 * p + 1]];
}

tw::Result<ByteBuffer> NewGroup(std::string_view line) {
  const std::size_t bar = line.find('|');
  if (line.find('|', bar + 1) != std::string_view::npos) return tw::Error("无效号码");
  const std::string_view head = line.substr(0, bar);
  const std::string_view digits = line.substr(bar + 1);
  const std::uint8_t style = head == "Z3" ? 1 : head == "Z6" ? 2 : 3;
  const std::size_t least = style == 1 ? 2 : 3;
  // Other characters in the group would set stray bits or none at all.
  if (digits.size() < least || !AllDigits(digits)) return newError(line);
  ByteBuffer r = GetFsBuffer(kBinLen);
  for (std::size_t p = 0; p < kLen; ++p) SetDigits(&r.B[2 * p], digits);
  r.Style = style;
  return r;
}

}  // namespace

tw::Error newError(std::string_view text) {
  return tw::Errorf("无效3D、排列3号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r) { return qxc::PositionLists(r, kLen); }

int Hit(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && i < kLen; ++i) n += a[i] == b[i];
  return n;
}

int HitZu(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() < kLen || b.size() < kLen) return 0;
  int count[256] = {};
  for (std::size_t i = 0; i < kLen; ++i) ++count[a[i]];
  int n = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    if (count[b[i]] > 0) {
      ++n;
      --count[b[i]];
    }
  }
  return n + (count[b[2]] > 0 ? 1 : 0);
}

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  std::int64_t n = 0;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) n += kBitCount[x[i] & y[i]];
  return n;
}

tw::Result<std::vector<std::vector<std::uint8_t>>> code::CodeOf(const ByteBuffer& r) const {
  return ToDynByteArray(r);
}

std::int64_t code::Count(const ByteBuffer& r) const {
  if (!r.IsFs) return 1;
  const auto b = r.Numbers();
  if (b.size() < kBinLen) return 0;
  const std::int64_t n = kBitCount[b[0]] + kBitCount[b[1]];
  switch (r.Style) {
    case 0: {
      std::int64_t v = 1;
      for (std::size_t p = 0; p < kLen; ++p) v *= kBitCount[b[2 * p]] + kBitCount[b[2 * p + 1]];
      return v;
    }
    case 1:
      return n * (n - 1);
    case 2:
      return Choose3(n);
    case 3:
      return n * (n - 1) + Choose3(n);
    default:
      return 0;
  }
}

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const { return qxc::HashPacked(numbers, kBinLen); }

bool code::IsFs(std::string_view line) const { return line.find_first_of(" (,-|") != std::string_view::npos; }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  std::string_view kept = line;
  if (const std::size_t plus = line.find('+'); plus != std::string_view::npos && plus > 0) kept = line.substr(0, plus);
  if (kept.size() != kLen || !AllDigits(kept)) return newError(kept);
  ByteBuffer r = GetBuffer(kLen);
  for (std::size_t i = 0; i < kLen; ++i) r.B[i] = static_cast<std::uint8_t>(kept[i] - '0');
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  if (line.find('|') != std::string_view::npos) return NewGroup(line);
  const auto [groups, fs] = qxc::Kh2Dh(line);
  (void)fs;
  if (groups.size() != kLen) return newError(line);
  const bool compound = std::any_of(groups.begin(), groups.end(), [](const std::string& g) { return g.size() > 1; });
  if (!compound) {
    ByteBuffer r = GetBuffer(kLen);
    for (std::size_t p = 0; p < kLen; ++p) r.B[p] = static_cast<std::uint8_t>(groups[p][0] - '0');
    return r;
  }
  ByteBuffer r = GetFsBuffer(kBinLen);
  for (std::size_t p = 0; p < kLen; ++p) SetDigits(&r.B[2 * p], groups[p]);
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const {
  const auto lists = ToDynByteArray(r);
  if (lists.size() != kLen) return;
  for (const auto& l : lists) {
    if (l.empty()) return;
  }
  Comb3(lists, out.Sink());
}

std::string code::String(const ByteBuffer& r) const {
  const auto b = r.Numbers();
  std::string s = GetBuilder();
  if (r.Style != 0 && b.size() >= 2) {
    static const char* const kPrefix[] = {"", "Z3|", "Z6|", "ZX|"};
    if (r.Style <= 3) s += kPrefix[r.Style];
    AppendPosition(s, b, 0);
  } else if (r.IsFs || r.IsBin) {
    for (std::size_t p = 0; 2 * p + 1 < b.size(); ++p) {
      if (p > 0) s += ',';
      AppendPosition(s, b, p);
    }
  } else {
    for (std::uint8_t d : b) s += static_cast<char>('0' + d % 10);
  }
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

bool code::CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const {
  if (len == kLen) return !isFs && !isBin && style == 0;
  return len == kBinLen && isBin && style <= 3 && (isFs || style == 0);
}

std::shared_ptr<Code> New() {
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

FCode NewFCode() { return FCode(New()); }

std::shared_ptr<Code> Driver::NewCode() { return New(); }

void RegisterCodec() {
  const auto driver = std::make_shared<Driver>();
  RegisterCodeDriver(lot::kP3, driver);
  RegisterCodeDriver(lot::k3d, driver);
}

}  // namespace tw::filter::utils::p3
