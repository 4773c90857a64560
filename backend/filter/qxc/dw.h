// The position grid condition: the user ticks cells of a grid of rows and
// columns, a grid function of the game reduces a combination and the grid to
// one count, and the combination passes when that count lies in the hit
// range ("d" inverts). One module type serves the number match by position
// ("s.dw"), the route counts ("hm012lu") and the big/middle/small counts
// ("dzx"); the module table gives grid size and function.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// Row x Col tick flags in one flat block. Every lookup outside the grid
// reads as not ticked, so a stray number, position or count can never index
// past it.
struct Grid {
  int Row = 0;
  int Col = 0;
  std::vector<std::uint8_t> Flags;  // row-major, 1 when ticked

  Grid() = default;
  // All cells clear; negative sizes count as 0.
  Grid(int row, int col);

  // 1 when the cell is ticked, 0 when not or outside the grid.
  std::int64_t At(std::int64_t row, std::int64_t col) const {
    if (row < 0 || row >= Row || col < 0 || col >= Col) return 0;
    return Flags[static_cast<std::size_t>(row * Col + col)];
  }
  // Ticks a cell; cells outside the grid are ignored.
  void Set(std::int64_t row, std::int64_t col) {
    if (row < 0 || row >= Row || col < 0 || col >= Col) return;
    Flags[static_cast<std::size_t>(row * Col + col)] = 1;
  }
};

// A grid function: the combination's number bytes in position order and the
// grid give the count that the hit range judges.
using DwFunc = std::int64_t (*)(utils::Numbers, const Grid&);

// One row per position, one column per number value: the positions whose
// number is ticked in that position's row. Positions beyond the grid's rows
// and numbers beyond its columns add nothing.
std::int64_t FHitDw(utils::Numbers b, const Grid& g);
// Rows 0, 1, 2 for the remainders by 3, one column per count: with c0, c1,
// c2 the numbers of each remainder, g[0][c0] + g[1][c1] + g[2][c2].
std::int64_t FHit012Lu(utils::Numbers b, const Grid& g);
// The seven-position game's classes, rows 0 big, 1 middle, 2 small, one
// column per count. Positions 1-6 are digits: 0-2 small, 3-6 middle, 7-9
// big; the seventh number (0-14): 0-4 small, 5-9 middle, 10-14 big. At most
// seven numbers are read; missing places of a shorter combination count in
// no class.
std::int64_t FHitDzx(utils::Numbers b, const Grid& g);

// The parameters of a grid condition ("p").
struct Dw {
  // "v": per grid row, the ticked columns in the order given.
  std::vector<std::vector<std::int64_t>> Value;
  // "d": remove instead of keep.
  bool Delete = false;
  // "r": accepted counts; without "r" the number of rows that have ticks,
  // so every ticked row must be hit.
  utils::Range Range;
  // The grid built from Value.
  Grid Hit;

  // Reads "d", "v" and "r" (Hit is left to the module, which knows the
  // grid's size). A "v" that is missing or not a list is no rows; a row
  // that is not a list or holds a non-integer fails with the JSON reader's
  // message, a malformed "r" with the range reader's.
  tw::Error Unmarshal(const boost::json::value* p);
  // "v" holds at least one row.
  bool Valid() const { return !Value.empty(); }
  // "保留|1 2,*,3|2~2": the flag, each row's ticks ("*" for none), the range.
  std::string String() const;
};

class FilterDw : public utils::Params {
 public:
  FilterDw(int row, int col, DwFunc f) : F(f), Row(row), Col(col) {}

  DwFunc F;
  int Row;
  int Col;

  // "参数个数有误:%s" (the text form) when "v" does not have Row rows,
  // "参数有误: 第%d行的%d超出范围" for a tick outside 0 to Col - 1.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return Pass(Value(b)); }
  // The compound combination is judged as it is.
  bool ExecuteFs(const utils::ByteBuffer& b) const override { return Pass(Value(b)); }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the count, "f": the text form} and the verdict.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const Dw& Limit() const { return limit; }

 private:
  std::int64_t Value(const utils::ByteBuffer& b) const { return F(b.Numbers(), limit.Hit); }
  bool Pass(std::int64_t count) const { return limit.Range.In(count) != limit.Delete; }

  Dw limit;
};

utils::ModuleNew FilterDwNew(int row, int col, DwFunc f);

}  // namespace tw::filter::qxc
