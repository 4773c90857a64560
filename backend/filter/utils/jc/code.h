// The ticket text of the single-match pools and of the fixed-odds match bet:
// "PLAY|KEY=OPT/OPT,KEY=OPT|X*Y|MUL", in a mixed ticket ("ZHH") each item
// "KEY-PLAY=OPT/OPT". Two readers with different rules: Unmarshal (all four
// fields, unknown plays read as 0) for general use, Scanner (one pass, the
// multiple may be absent, unknown plays refused) for the filter entries and
// codecs. Their differences are visible to users and are kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/utils/result.h"

namespace tw::filter::utils::jc {

// The play of a ticket or of one mixed item; 0 is no play.
enum CodeType : std::int64_t {
  kNone = 0,
  kSPF = 1,  // win/draw/loss
  kRSP = 2,  // handicap win/draw/loss
  kBQC = 3,  // half time/full time
  kCBF = 4,  // correct score
  kJQS = 5,  // total goals
  kSXP = 6,  // up/down odd/even
  kDXF = 7,
  kRSF = 8,
  kSFC = 9,
  kSF = 10,  // win/lose
  kZHH = 11, // mixed
  kLHH = 12,
};

// The pieces of text between every sep, empty pieces kept ("" gives one).
std::vector<std::string_view> Fields(std::string_view text, char sep);

// Exact, case-sensitive: any other text is kNone.
CodeType ParseCodeType(std::string_view name);
// The play name; "" for kNone, the decimal number outside 0..12.
std::string String(CodeType t);

// One match of a ticket.
struct Item {
  std::string Key;
  std::vector<std::string> Code;  // the options in written order
  CodeType Type = kNone;          // the item's own play; 0 or the ticket's play for a plain item

  // "KEY=OPT/OPT" or "KEY-PLAY=OPT/..."; "无效格式:%s" without "=". A plain
  // item keeps the Type the caller set.
  tw::Error Unmarshal(std::string_view text);
  // KEY["-"PLAY]"="OPT/OPT, the play written when Type is not 0.
  std::string String() const;
  // As String, the play written only when it differs from the given one.
  std::string Text(CodeType play) const;
  // The number after the key's first six characters (the match bet's
  // sequence number); 0 when there is none.
  std::int64_t ID() const;
  // The weekday (0 Sunday) of the date the key's first six characters give
  // in the current century (yymmdd); 0 when they give no date.
  int Weak() const;
  void Reset();
};

struct Pass {
  std::int64_t X = 1;  // matches per bet group
  std::int64_t Y = 1;  // bets per group

  // "X*Y" with two positive integers, blanks around each number allowed.
  // X and Y are 1 after any error.
  tw::Error Unmarshal(std::string_view text);
  std::string String() const;
  bool One() const { return Y == 1; }
  void Reset() { X = Y = 1; }
};

// Items come from a pool shared by every task; a ticket owns the items it
// holds and hands them back on Reset or destruction.
using ItemPtr = std::unique_ptr<Item>;
ItemPtr TakeItem();
void ReturnItem(ItemPtr item);

// A parsed ticket.
class Code {
 public:
  Code() = default;
  Code(Code&&) = default;
  Code& operator=(Code&&) = default;
  ~Code();

  std::vector<ItemPtr> Items;  // in ticket order
  jc::Pass Pass;
  std::int64_t Mul = 1;
  CodeType CType = kNone;
  // Match key to its items in ticket order; filled only by Scanner.
  std::unordered_map<std::string, std::vector<Item*>> Value;

  // The four fields; "无效号码格式:%s" with fewer. The failed item stays in
  // Items.
  tw::Error Unmarshal(std::string_view text);

  std::string String() const;
  std::string GetCode() const;
  // Per item the options run together, items joined by ",".
  std::string CodeSpf() const;
  // Per item the options joined by "/", items joined by ","; a lone item's
  // options are run together.
  std::string CodeWithDivider() const;
  // Every item's key in ticket order, repeats kept.
  std::vector<std::string> ID() const;
  // The distinct keys in order of first appearance.
  std::vector<std::string> IdJc() const;

  // Play 0, no items (returned to the pool), multiple 1, pass 1*1. Value is
  // emptied too: its entries pointed at the returned items.
  void Reset();
};

// The single-pass reader; the multiple may be absent (it then keeps its
// value). Appends to Items and Value.
tw::Error Scanner(Code& code, std::string_view text);

// Collects the match keys of pasted ticket lines per play; mixed items count
// under their own plays.
class PlayMarkerParser {
 public:
  void ParseLines(const std::vector<std::string>& lines);
  // Play name to its keys, sorted by bytes.
  std::map<std::string, std::vector<std::string>> ConvertToResult() const;

 private:
  void Add(std::string_view play, std::string_view key);
  std::map<std::string, std::set<std::string>, std::less<>> keys_;
};

}  // namespace tw::filter::utils::jc
