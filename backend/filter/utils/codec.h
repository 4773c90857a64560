// The contract between the engine and a game's codec. The engine never reads
// number bytes itself: every game brings a `Code` that parses, prints, counts,
// splits, merges and compares its combinations, and a `CodeDriver` (fcode.h)
// that makes codecs and empty sets of the game.
//
// Codecs are called concurrently by parallel workers, each on its own
// records, so every operation except SetRemark is const and keeps no
// mutable state outside the records it is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/buffer_list.h"
#include "libs/utils/result.h"

namespace tw::filter::utils {

class FCode;
struct Randomizer;
struct Range;

// "暂时不支持的号码格式": a game without a codec.
tw::Error ErrNotSupportedFormat();
// "无效过滤参数": a missing or null parameter object, throughout the engine.
tw::Error ErrInvalidFilterParams();
// "无效参数设置": condition parameter readers of the games.
tw::Error ErrInvalidParamSettings();
// "implement me": an operation that the game's codec does not offer.
tw::Error ErrImplementMe();

class Code {
 public:
  virtual ~Code() = default;

  // Hit score of a against b, both in binary form; larger means more in
  // common (a two-zone game keeps the zones in separate 8-bit ranges).
  virtual std::int64_t BinHit(const ByteBuffer& a, const ByteBuffer& b) const = 0;
  // As BinHit, counting only the positions or zones whose flag is true.
  virtual std::int64_t BinHitBy(const ByteBuffer& a, const ByteBuffer& b, std::span<const bool> flags) const = 0;
  // The contract's `Code`: the values the record holds per position or zone
  // (a member cannot carry its class's name).
  virtual tw::Result<std::vector<std::vector<std::uint8_t>>> CodeOf(const ByteBuffer& r) const;
  // Single bets the record stands for: 1 for a single.
  virtual std::int64_t Count(const ByteBuffer& r) const = 0;
  // Appends the game's neighbouring variants of the record to out.
  virtual tw::Error Extend(const ByteBuffer& r, BufferList& out) const;
  // The records rendered in a user-chosen layout.
  virtual tw::Result<std::string> FormatString(const BufferList& records, std::string_view format) const;
  // The codec's own state, stored with a set; empty for a codec without one.
  virtual tw::Result<std::string> GetRemark() const { return std::string(); }
  // A key of the number bytes for de-duplication maps (64-bit FNV-1a here).
  virtual std::uint64_t Hash(std::span<const std::uint8_t> numbers) const;
  // Whether the line is a compound bet (NewFs) rather than a single (NewDs).
  virtual bool IsFs(std::string_view line) const = 0;
  // Number bytes of a decimal single of this game.
  virtual int Len() const = 0;
  // Merges the set's singles into compounds, in place.
  virtual void Merge(FCode& set) const = 0;
  // As Merge, building only compounds whose bet count lies in the range.
  virtual void MergeByCount(FCode& set, const Range& r) const = 0;
  virtual tw::Result<ByteBuffer> New(std::string_view line) const { return IsFs(line) ? NewFs(line) : NewDs(line); }
  // A single bet in decimal form; invalid text fails with the game's message.
  virtual tw::Result<ByteBuffer> NewDs(std::string_view line) const = 0;
  // A compound bet (GetFsBuffer: compound, binary form).
  virtual tw::Result<ByteBuffer> NewFs(std::string_view line) const = 0;
  // One random combination drawn with the randomizer's generator.
  virtual tw::Result<ByteBuffer> Random(Randomizer& r) const;
  // Restores the state that GetRemark gave; codecs without state ignore it.
  virtual tw::Error SetRemark(std::string_view remark) {
    (void)remark;
    return {};
  }
  // Appends every single bet that a compound or binary-form record stands
  // for; the record itself is left unchanged.
  virtual void Split(const ByteBuffer& r, BufferList& out) const = 0;
  // Ranged splitting, for codecs that can make the singles of a record from
  // any point of Split's order (so that one large compound splits on many
  // workers): how many singles Split appends for r, 0 when the codec offers
  // no ranged split for it (the default); and singles [from, to) of that
  // order as Len()-byte records back to back at out, each with the default
  // attributes (single, decimal form, multiple 1, style 0).
  virtual std::uint64_t SplitSize(const ByteBuffer& r) const {
    (void)r;
    return 0;
  }
  virtual void SplitRange(const ByteBuffer& r, std::uint64_t from, std::uint64_t to, std::uint8_t* out) const {
    (void)r;
    (void)from;
    (void)to;
    (void)out;
  }
  // The record as one line that New reads back.
  virtual std::string String(const ByteBuffer& r) const = 0;
  // A decimal single to binary form in place (IsBin set); compounds unchanged.
  virtual void ToBin(ByteBuffer& r) const = 0;
  // A binary-form single back to decimal form in place (IsBin cleared).
  virtual void ToDec(ByteBuffer& r) const = 0;

  // Whether a record of this shape, read from a stored set, is one this
  // codec can handle; a stored set holding any other is refused, so no codec
  // operation ever sees a record shorter or longer than it expects. The
  // default accepts exactly Len() number bytes: a codec that stores binary or
  // compound records of another length (or singles of several lengths) must
  // say so here.
  virtual bool CheckLen(std::uint8_t len, bool isFs, bool isBin, std::uint8_t style) const {
    (void)isFs;
    (void)isBin;
    (void)style;
    return len == Len();
  }
};

// The pool of text builders that codecs format records with: GetBuilder
// hands out an empty string (with the capacity of an earlier use), and
// PutBuilder takes it back.
std::string GetBuilder();
void PutBuilder(std::string&& s);

}  // namespace tw::filter::utils
