// The trend and omission tables as the front end draws them: columns of rows
// of cells, one header per column, and the column passes that mark patterns
// between neighbouring cells, compute per-position omission statistics and
// append the five footer rows.
//
// A table of a few thousand draws holds millions of cells, so a cell is a
// compact record (state mask, short inline text, miss and count) and the
// table writes its JSON itself instead of through a value tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/help/help.h"
#include "backend/filter/utils/buffer.h"
#include "libs/utils/result.h"

namespace tw::filter::chart {

using help::FtCellStat;

class FtCell {
 public:
  FtCell() = default;
  FtCell(const FtCell& o);
  FtCell(FtCell&& o) noexcept;
  FtCell& operator=(const FtCell& o);
  FtCell& operator=(FtCell&& o) noexcept;
  ~FtCell() { Free(); }

  // ---- reading ----
  std::string_view Text() const;
  std::string_view Tooltip() const;
  std::string_view ID() const;
  std::int32_t Miss() const { return miss_; }
  std::int32_t Count() const { return count_; }
  bool Hit() const { return count_ != 0; }
  // Whether the cell has a state set (possibly emptied again).
  bool HasStats() const { return (stat_ & (kStatMask | kHasSet)) != 0; }
  bool Has(FtCellStat s) const { return s >= 0 && s <= help::kLastStat && (stat_ & (1u << s)) != 0; }
  // The state numbers as bits 0 to 16.
  std::uint32_t Stats() const { return stat_ & kStatMask; }

  // ---- setters ----
  void SetText(std::string_view text);
  void SetByteValue(std::uint8_t v);
  void SetValue(std::int64_t v);
  void SetLgcText(std::string_view text);
  void SetLgc(std::uint8_t v);
  // Only on a cell with a state set: 14 goes (Count back to 0 when it was
  // there), then the text and Count + 1. Other cells stay as they are.
  void SetLgcValue(std::string_view text);
  void SetPreText(std::int64_t column, std::int64_t position, std::string_view text);
  void SetBlueText(std::string_view text);
  void SetMiss(std::int64_t v);
  // Miss alone, without the statistics state (the running omission of a draw cell).
  void SetMissValue(std::int64_t v) { miss_ = static_cast<std::int32_t>(v); }
  void MissLayer() { AddStat(help::tsYl); }
  void SetStatsText(std::string_view text);
  void SetStats(FtCellStat s) { AddStat(s); }
  void SetOmitText(std::string_view text);
  void SetTooltip(std::string_view text);
  void SetCount(std::int32_t c) { count_ = c; }
  void AddStat(FtCellStat s);
  // Adds the states of the set bits of m at once.
  void AddStats(std::uint32_t m) { stat_ |= kHasSet | (m & kStatMask); }
  void RemoveStat(FtCellStat s);

  // {"s":{"n":true,…},"t","d","id","m","c"}, each member left out when
  // empty; state numbers in the order of their decimal texts.
  void WriteJSON(std::string& out) const;
  // The same into p, which has room for kMaxFast bytes; nothing (and
  // nothing written) for a cell that needs the escaping writer.
  char* WriteFast(char* p) const;
  static constexpr std::size_t kMaxFast = 256;
  // The number of bytes WriteFast writes, worked out without writing them;
  // 0 for a cell that needs the escaping writer.
  std::size_t FastSize() const;

 private:
  static constexpr std::uint32_t kStatMask = (1u << (help::kLastStat + 1)) - 1;
  static constexpr std::uint32_t kHasSet = 1u << 31;  // the set exists, even when emptied
  static constexpr std::uint32_t kLong = 1u << 30;  // buf_ holds a pointer to Extra
  // The inline text needs escaping: worked out once when it is set, not at
  // every writing.
  static constexpr std::uint32_t kEscape = 1u << 29;
  static constexpr std::size_t kInline = 7;        // text bytes kept in the cell; buf_[7] is their count

  struct Extra {
    std::string text, tooltip, id;
  };
  bool IsLong() const { return (stat_ & kLong) != 0; }
  Extra* extra() const {
    Extra* e;
    std::memcpy(&e, buf_, sizeof e);
    return e;
  }
  // Moves the cell to the long form.
  Extra& Long();
  void Free();
  void SetTextOnly(std::string_view text);
  // WriteFast for a cell with more than an omission.
  char* WriteMembers(char* p) const;

  // 20 bytes: a table of thousands of draws holds millions of cells.
  std::uint32_t stat_ = 0;
  std::int32_t miss_ = 0;
  std::int32_t count_ = 0;
  char buf_[8] = {};
};

using FtRow = std::vector<FtCell>;
using FtColumn = std::vector<FtRow>;

// The cell at i, or nothing when i lies outside the row: builders write
// every computed position through it, so a value outside its row leaves the
// row as it was.
inline FtCell* At(FtRow& row, std::int64_t i) {
  return i >= 0 && static_cast<std::uint64_t>(i) < row.size() ? &row[static_cast<std::size_t>(i)] : nullptr;
}

// One decoded draw of a table.
struct Code {
  utils::ByteBuffer Value;
  std::int64_t Index = 0;  // position in the table's history, from 0
  std::int64_t Issue = 0;
  db::Time Date;
};

struct FtStats {
  std::int64_t Count = 0;
  std::int64_t Min = 0;  // "r":{"n","x"}
  std::int64_t Max = 0;
};

struct BarSales {
  std::string Label;
  std::uint32_t Value = 0;
};

// The footer rows of a column, in order.
inline constexpr int kFooterRows = 5;

// The issue column's header, shared by every table.
const help::ChartItem& IssueHeader();

class FtTable {
 public:
  std::optional<FtStats> Stats;                                // "s"
  std::vector<FtColumn> Column;                                // "c"
  std::vector<std::vector<FtRow>> Footer;                      // per column, until appended
  std::map<std::string, std::vector<chart::BarSales>> BarSales;  // "v"
  std::vector<help::ChartItem> Header;                         // "h"

  // n + 1 empty columns, and the issue header.
  void Init(std::size_t n);
  // A copy of each key's header, in order; "not found" for a key without one.
  tw::Error InitHeader(const std::vector<std::string>& keys,
                       const std::unordered_map<std::string, help::ChartItem>& headers);
  tw::Error InitHeader(const std::vector<std::string>& keys,
                       const std::unordered_map<std::string, std::optional<help::ChartItem>>& headers);

  // The issue row: "24-001" for 2024001 (an issue shorter than four digits
  // as it is), hover text the draw date.
  static FtRow CtIssue(const chart::Code& code);

  void InitFooter(std::size_t column);
  void CalcColumn(std::size_t column);
  void CalcMissLayer(std::size_t column);
  void CalcLh(std::size_t column);
  void CalcCh(std::size_t column);
  void AppendFooter();
  // Every pass on every column in order, then AppendFooter.
  void Finish();

  // {"s","c","v","h"}: "s" and "v" left out when empty. HTML-safe, as the
  // service's serialiser writes.
  void WriteJSON(std::string& out) const;
  std::string JSON() const;

 private:
  const help::ChartItem* HeaderOf(std::size_t column) const {
    return column < Header.size() ? &Header[column] : nullptr;
  }
  std::size_t Cells(std::size_t column) const;
  // The hits of a column as one bit mask per row (words per row: cells / 64
  // rounded up), as the run pass reads them.
  using HitMask = std::vector<std::uint64_t>;
  // CalcColumn, filling mask on the way when it is given (one sweep over
  // the cells instead of two), with the marks of CalcLh in the same sweep
  // when lh is set.
  void CalcColumn(std::size_t column, HitMask* mask, bool lh);
  void CalcLh(std::size_t column, HitMask* mask);
  // The columns of a large table into out, on the given number of
  // threads; estimate is about their length.
  void WriteLarge(std::string& out, std::size_t estimate, std::size_t threads) const;
};

}  // namespace tw::filter::chart
