// The codec of the six-of-33 plus one game: six red numbers of 1-33 and one
// blue of 1-16, written '01 02 03 04 05 06+07'. A compound names more numbers
// in either zone and always lives in binary form.
//
// Shapes (seven bytes in every form): a decimal single holds the six reds in
// the order read, then the blue; the binary form holds red n at byte
// (n-1)/8, bit (n-1)%8 (bytes 0-4) and blue n at byte 5 + (n-1)/8 (bytes
// 5-6). Hit scores keep red hits in the low 8 bits and blue hits above them.
//
// The bit tables, the text scanner and GetBinCode are shared with the
// five-of-35 plus two codec, which has the same layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/lot/lot.h"

namespace tw::filter::utils::ssq {

// ---- shared by the two-zone codecs ----

inline constexpr int kLen = 7;     // number bytes in every form
inline constexpr int kBackAt = 5;  // first byte of the back zone
inline constexpr int kFrontTableMax = 40;
inline constexpr int kBackTableMax = 30;

// Byte and bit of a front-zone (back-zone) number in the binary form; the
// back byte is relative to kBackAt. Index 0 is unused.
extern const std::array<std::uint8_t, kFrontTableMax + 1> kFrontByte;
extern const std::array<std::uint8_t, kFrontTableMax + 1> kFrontBit;
extern const std::array<std::uint8_t, kBackTableMax + 1> kBackByte;
extern const std::array<std::uint8_t, kBackTableMax + 1> kBackBit;
// Set bits of every byte value.
extern const std::array<std::uint8_t, 256> kBitCount;

// Walks a code text: a tab, "+" or "|" switches to the back zone for the
// rest of the text; digits are taken in pairs, anything else is skipped
// without breaking a pair, and a lone digit at the end is ignored. f(back,
// number) is called for every pair and returns false to stop the walk.
template <class F>
void ScanZones(std::string_view text, F&& f) {
  bool back = false;
  int held = -1;
  // Multi-byte UTF-8 characters never contain ASCII bytes, so a byte walk
  // sees the same digits and separators as a walk over characters.
  for (char c : text) {
    if (c == '\t' || c == '+' || c == '|') {
      back = true;
    } else if (c >= '0' && c <= '9') {
      if (held < 0) {
        held = c - '0';
      } else {
        const int n = held * 10 + (c - '0');
        held = -1;
        if (!f(back, n)) return;
      }
    }
  }
}

// The numbers of the set bits of one mask byte, offset + bit + 1 each, as
// two digits separated by single spaces; empty for an empty mask.
std::string GetBinCode(std::uint8_t mask, int offset);
// Appends GetBinCode to s.
void AppendBinCode(std::string& s, std::uint8_t mask, int offset);
// The printed form of a binary record of either two-zone game.
std::string BinString(const ByteBuffer& r);
// The front and back numbers of a binary record, ascending.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> BinNumbers(const ByteBuffer& r);
// Front hits over bytes 0-4 + 256 x back hits over bytes 5-6; a front byte
// counts only when its flag is given and set, or always when all is true.
std::int64_t ZoneHit(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags, bool all);
// The printed form of any record of a two-zone game whose singles hold
// frontPick front numbers: a decimal single as '01 02 03 04 05 06+07', a
// binary record through BinString.
std::string ZoneString(const ByteBuffer& r, int frontPick);
// A decimal single into the binary form in place (other records unchanged);
// out-of-range bytes set no bit.
void ZonesToBin(ByteBuffer& r, int frontPick, int frontMax, int backMax);
// A binary record holding exactly one single back into its decimal form in
// place (other records unchanged).
void ZonesToDec(ByteBuffer& r, int frontPick, int backPick);
// Exact C(n, k) for the small sizes of the ball games (0 when n < k).
std::int64_t Choose(int n, int k);
// The order of a two-zone split: every frontPick-choice of front with every
// backPick-choice of back, both lexicographic by position, the back turning
// fastest; a single holds its front choice, then its back choice. Size: how
// many singles; Range: singles [from, to) back to back at out.
std::uint64_t ZoneSplitSize(std::span<const std::uint8_t> front, int frontPick, std::span<const std::uint8_t> back,
                            int backPick);
void ZoneSplitRange(std::span<const std::uint8_t> front, int frontPick, std::span<const std::uint8_t> back,
                    int backPick, std::uint64_t from, std::uint64_t to, std::uint8_t* out);
// Little-endian value of the first seven number bytes.
std::uint64_t Hash7(std::span<const std::uint8_t> numbers);

// ---- this game ----

inline constexpr int kRedMax = 33;
inline constexpr int kBlueMax = 16;
inline constexpr int kRedPick = 6;
inline constexpr int kBluePick = 1;

class code : public Code {
 public:
  std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const override;
  std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const override;
  tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const override;
  std::int64_t Count(const ByteBuffer& r) const override;
  std::uint64_t Hash(std::span<const std::uint8_t> numbers) const override { return Hash7(numbers); }
  bool IsFs(std::string_view line) const override;
  int Len() const override { return kLen; }
  // Not offered for this game: both throw std::logic_error("implement me").
  void Merge(FCode& set) const override;
  void MergeByCount(FCode& set, const Range& r) const override;
  tw::Result<ByteBuffer> NewDs(std::string_view line) const override;
  tw::Result<ByteBuffer> NewFs(std::string_view line) const override;
  void Split(const ByteBuffer& r, BufferList& out) const override;
  std::uint64_t SplitSize(const ByteBuffer& r) const override;
  void SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const override;
  std::string String(const ByteBuffer& r) const override;
  void ToBin(ByteBuffer& r) const override;
  void ToDec(ByteBuffer& r) const override;
};

class Driver : public CodeDriver {
 public:
  std::shared_ptr<Code> NewCode() override;
};

// The red list and the blue list: ascending for the binary form, as stored
// for a decimal single.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> ToDynByteArray(const ByteBuffer& r);

// "无效双色球号码: %s" with the whole text.
tw::Error newError(std::string_view text);

// Enters the driver under game 2.
void RegisterCodec();

}  // namespace tw::filter::utils::ssq
