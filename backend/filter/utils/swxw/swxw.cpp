#include "backend/filter/utils/swxw/swxw.h"

#include <stdexcept>

#include "backend/filter/utils/qlc/qlc.h"
#include "backend/filter/utils/ssq/ssq.h"

namespace tw::filter::utils::swxw {

using ssq::kBitCount;

namespace {

constexpr int kMainBytes = 2;

}  // namespace

tw::Error newError(std::string_view text) {
  return tw::Errorf("无效15选5号码: %.*s", static_cast<int>(text.size()), text.data());
}

std::vector<std::uint8_t> ToDynByteArray(const ByteBuffer& r) { return qlc::PickList(r, kLen, kMainBytes); }

std::int64_t code::BinHit(const ByteBuffer& a, const ByteBuffer& b) const {
  const auto x = a.Numbers();
  const auto y = b.Numbers();
  std::int64_t n = 0;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) n += kBitCount[x[i] & y[i]];
  return n;
}

std::int64_t code::BinHitBy(const ByteBuffer&, const ByteBuffer&, std::span<const bool>) const {
  throw std::logic_error(ErrImplementMe().message());
}

std::int64_t code::Count(const ByteBuffer& r) const { return qlc::MainCount(r, kLen, kMainBytes); }

std::uint64_t code::Hash(std::span<const std::uint8_t> numbers) const {
  if (numbers.size() < 2) return numbers.empty() ? 0 : numbers[0];
  return numbers[0] | (static_cast<std::uint64_t>(numbers[1]) << 8);
}

bool code::IsFs(std::string_view line) const { return qlc::CountPairs(line) > kLen; }

void code::Merge(FCode&) const { throw std::logic_error(ErrImplementMe().message()); }

void code::MergeByCount(FCode&, const Range&) const { throw std::logic_error(ErrImplementMe().message()); }

tw::Result<ByteBuffer> code::NewDs(std::string_view line) const {
  ByteBuffer r = GetBuffer(kLen);
  int count = 0;
  bool bad = false;
  ssq::ScanZones(line, [&](bool, int n) {
    // A sixth number, like one out of range, is refused, never stored.
    if (n < 1 || n > kMax || count >= kLen) return !(bad = true);
    r.B[count++] = static_cast<std::uint8_t>(n);
    return true;
  });
  if (bad || count < kLen) return newError(line);
  return r;
}

tw::Result<ByteBuffer> code::NewFs(std::string_view line) const {
  ByteBuffer r = GetFsBuffer(kLen);
  int count = 0;
  bool bad = false;
  ssq::ScanZones(line, [&](bool, int n) {
    if (n < 1 || n > kMax) return !(bad = true);
    r.B[(n - 1) / 8] = static_cast<std::uint8_t>(r.B[(n - 1) / 8] | (1u << ((n - 1) % 8)));
    ++count;
    return true;
  });
  if (bad || count < kLen) return newError(line);
  return r;
}

void code::Split(const ByteBuffer& r, BufferList& out) const { qlc::SplitMain(ToDynByteArray(r), kLen, out); }

std::string code::String(const ByteBuffer& r) const {
  std::string s = GetBuilder();
  if (r.IsFs || r.IsBin) {
    qlc::AppendMain(s, r.Numbers(), kMainBytes);
  } else {
    qlc::AppendSingle(s, r.Numbers(), kLen);
  }
  std::string line(s);
  PutBuilder(std::move(s));
  return line;
}

void code::ToBin(ByteBuffer& r) const { qlc::MainToBin(r, kLen); }

void code::ToDec(ByteBuffer& r) const { qlc::MainToDec(r, kMainBytes); }

std::shared_ptr<Code> Driver::NewCode() {
  static const std::shared_ptr<Code> shared = std::make_shared<code>();
  return shared;
}

void RegisterCodec() { RegisterCodeDriver(lot::k15x5, std::make_shared<Driver>()); }

}  // namespace tw::filter::utils::swxw
