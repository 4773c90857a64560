// Omission statistics: for every key of a play (a number, a digit in one
// position, a pair, a sum value, a pattern...) how many draws have passed
// since it last came up, its longest gap and when, how often it came up, its
// mean gap and its runs of hits; and the hot/cold counts of the last N draws.
// Each play is described by a hit model that the game packages implement.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/codec.h"
#include "backend/lot/lot.h"
#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::filter::omit {

// One flag per key for a draw: 1 when the draw misses the key, 0 when it hits it.
using OmitBuffer = std::vector<int>;

// A list of n entries, every one 1, taken from the process-wide pool when it
// holds one (the pool is safe for concurrent use).
OmitBuffer GetOmitBuffer(std::size_t n);
// Hands a list back to the pool; the caller does not use it afterwards.
void PutOmitBuffer(OmitBuffer&& b);
// A pooled list of len flags with 0 at key k alone, for the dimensions that
// place a draw on one key; a k outside 0..len-1 leaves every key missed.
OmitBuffer OneKeyHit(int len, int k);

// The hit model of one play.
class Hit {
 public:
  virtual ~Hit() = default;

  // The play's storage name: short ASCII text, unique within its game; it
  // names the play in every store key.
  virtual std::string Bucket() const = 0;
  // The key's theoretical cycle: the mean number of draws between two hits.
  virtual double Cycle(int k) const = 0;
  // The model's `Hit` (a member cannot carry its class's name): Len() flags
  // for the draw's number bytes, taken with GetOmitBuffer. The calculators
  // hand the list back to the pool.
  virtual OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const = 0;
  // The decimal text of n (issues and the markers 0, -1 and -year pass through it).
  virtual std::string Key(std::int64_t n) const = 0;
  // Number of keys.
  virtual int Len() const = 0;
  // A per-key number of the play, copied into the statistics unchanged.
  virtual std::int64_t Num(int k) const = 0;
};

// One draw prepared for counting.
struct CodeItem {
  utils::ByteBuffer Value;  // the drawn numbers as the codec's single bet
  std::int64_t Issue = 0;
  std::int64_t Since = 0;  // the row's update stamp
};

// Omission statistics of one play at one point in the history: one entry
// per key in every list.
struct Item {
  std::vector<std::uint32_t> Count;   // "c1": draws that hit the key
  std::vector<double> Count2;         // "c2": expected number of hits
  std::vector<double> Rate;           // "r": hits per draw
  std::vector<double> Mean;           // "m": finished gaps' total over the hits
  std::vector<std::uint32_t> Max;     // "x": longest gap
  std::vector<std::uint32_t> Previous;  // "p": the gap that ended at the last hit
  std::vector<std::uint32_t> Value;   // "v": draws since the last hit
  std::vector<double> Preview;        // "pr": current gap over the mean gap
  std::vector<double> Cover;          // "c": (previous - current) over the cycle
  std::vector<std::string> Issue;     // "is": first~latest issue of the longest gap
  std::vector<std::int64_t> Num;      // "n"
  std::vector<double> Cycle;          // "cy"
  std::vector<std::uint16_t> LcMax;   // "lcx": longest run of consecutive hits
  std::vector<std::uint16_t> Lc;      // "lc": hits that followed a hit directly
  std::vector<std::uint16_t> LcN;     // "lcn": current run
  std::vector<std::uint32_t> HcMum;   // "hcm": finished gaps' total
  std::vector<std::uint32_t> HcI;     // "hci": first issue of the current gap
  std::vector<std::uint32_t> HcI2;    // "hci2": latest issue of the longest gap
  std::int64_t Since = 0;             // "s": stamp of the last draw counted

  // Every list with the model's Len() zero entries, Num and Cycle from the model.
  void Reset(const Hit& model);
  // Whether every list has the model's Len() entries.
  bool Fits(const Hit& model) const;

  // A MessagePack map with the keys above in field order.
  std::string Encode() const;
  // Reads the map; keys in any order, unknown keys passed over, nil lists empty.
  tw::Error Decode(std::string_view bytes);
  void WriteJSON(json::Writer& w) const;
};

// Hot/cold counts.
struct HotItem {
  std::vector<std::uint32_t> Count;  // "c1": draws of the window that hit the key
  std::int64_t Since = 0;            // "s"

  std::string Encode() const;
  tw::Error Decode(std::string_view bytes);
  void WriteJSON(json::Writer& w) const;
};

// The two lists that the omission conditions need.
struct Value {
  std::vector<std::uint32_t> Value;    // "v": current gap
  std::vector<std::int64_t> Previous;  // "p": previous gap

  std::string Encode() const;
  // Reads "v" and "p" of a stored Item (or of a Value), passing over the rest.
  tw::Error Decode(std::string_view bytes);
  void WriteJSON(json::Writer& w) const;
};

// A computed answer kept in the omission database.
struct Cache {
  std::int64_t Since = 0;  // "s"
  std::string Tag;         // "t"
  std::string Value;       // "v"

  std::string Encode() const;
  tw::Error Decode(std::string_view bytes);
};

// How the expected number of hits follows from the draw's position i: i over
// the key's cycle (the calculators here) or i over the number of keys (the
// stored records of the omission database).
enum class Expected { kByCycle, kByLen };

// Counts one draw into the record (whose lists fit the model); i is the
// draw's position in the list being counted, 1 for the first. The flag list
// goes back to the pool and Since becomes the draw's.
void Update(Item& s, const Hit& model, const CodeItem& draw, std::int64_t i, Expected how);

// Decodes each row's number text with the codec's single-bet reader; rows
// that do not decode are skipped. The draws keep the order of the rows.
tw::Result<std::vector<CodeItem>> ToCodeItem(const std::vector<db::Item>& rows, const utils::Code& codec);
// The game's drawn rows dated from..to.
tw::Result<std::vector<CodeItem>> LoadCode(lot::ID game, const db::Time& from, const db::Time& to, bool desc,
                                           const utils::Code& codec);
// The n drawn rows before the issue, newest first (the n newest for issue
// 0); n of 0 or below means 100.
tw::Result<std::vector<CodeItem>> LoadCodeTop100(lot::ID game, std::int64_t issue, std::int64_t n,
                                                 const utils::Code& codec);
// The newest drawn row; "无效开奖数据" when there is none or it does not decode.
tw::Result<CodeItem> LoadLastCode(lot::ID game, const utils::Code& codec);
// The update stamp of the issue's row: 0 when there is no such row, -1 when
// the game's history cannot be had or the lookup fails.
std::int64_t GetIssueSince(lot::ID game, std::int64_t issue);
// 1 January of the current local year, 00:00:00 and one nanosecond, in UTC.
db::Time LastYear();
// The zero time (1 January of year 1, UTC): the start of every history.
db::Time ZeroTime();

// The statistics after the draws (oldest first). The working lists LcN,
// HcMum, HcI and HcI2 stay empty; no draws give empty lists and Since 0.
tw::Result<Item> CalcOmitByCode(const std::vector<CodeItem>& draws, const Hit& model);
// Per key, the draws that hit it; Since of the last draw.
tw::Result<HotItem> CalcHotByCode(const std::vector<CodeItem>& draws, const Hit& model);
// The hot/cold counts of the n draws before the issue, kept in the byte
// cache while the stamp of the issue's row stays the same.
tw::Result<HotItem> QueryCodeHot(lot::ID game, const Hit& model, std::int64_t issue, std::int64_t n,
                                 const utils::Code& codec);
// The byte-cache key of QueryCodeHot.
std::string HotCacheKey(lot::ID game, const Hit& model, std::int64_t issue, std::int64_t n);

}  // namespace tw::filter::omit
