/*
 * Reads the parameters of a grid condition, checks them and turns the ticked cells into a Grid.
 * BeforeExecute has to succeed before a combination is judged, because it fills the limit that
 * Execute, ExecuteFs and Debug share. These pass the combination and the grid to the grid function
 * and compare its count with the range, with "d" inverting the verdict.
 */
#include "backend/filter/qxc/dw.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <memory>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::KindName;
using jsonf::Member;

// Flags is declared after Row and Col, so its size is computed from the clamped values and a
// negative size cannot become a huge allocation.
Grid::Grid(int row, int col)
    : Row(std::max(row, 0)), Col(std::max(col, 0)), Flags(static_cast<std::size_t>(Row) * static_cast<std::size_t>(Col), 0) {}

std::int64_t FHitDw(utils::Numbers b, const Grid& g) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < b.size(); ++i) count += g.At(static_cast<std::int64_t>(i), b[i]);
  return count;
}

tw::Error Dw::Unmarshal(const boost::json::value* p) {
  // Clearing first keeps rows from an earlier call out of the row count check.
  Value.clear();
  Delete = IsTrue(Member(p, "d"));
  std::int64_t ticked = 0;
  if (const auto* v = Member(p, "v"); v != nullptr && v->is_array()) {
    const auto& rows = v->get_array();
    Value.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto* row = rows[i].if_array();
      if (row == nullptr) {
        return tw::Errorf("value at index %zu doesn't contain array; it contains %s", i, KindName(rows[i]));
      }
      auto cols = jsonf::ToIntArray(*row);
      if (!cols) return cols.error();
      if (!cols->empty()) ++ticked;
      Value.push_back(std::move(*cols));
    }
  }
  if (const auto* r = Member(p, "r")) return Range.Unmarshal(r);
  // The rows [1,2], [], [3] have two ticked rows and give 2~2. With no ticks the range is 0~0,
  // which a count of 0 meets.
  Range.Update(ticked, ticked);
  return {};
}

std::string Dw::String() const {
  std::string s = utils::KeepWord(Delete);
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (i != 0) s += ',';
    s += Value[i].empty() ? "*" : utils::Join(Value[i], " ");
  }
  s += '|';
  s += Range.String();
  return s;
}

tw::Error FilterDw::BeforeExecute(utils::Condition& c) {
  Args = &c;
  // Starts from an empty grid, so ticks of an earlier preparation do not survive.
  limit.Hit = Grid(Row, Col);
  if (auto err = limit.Unmarshal(c.Params)) return err;
  // An empty row still counts as a row, so unticked positions must be sent as [].
  if (limit.Value.size() != static_cast<std::size_t>(limit.Hit.Row)) {
    return tw::Errorf("参数个数有误:%s", limit.String().c_str());
  }
  for (std::size_t row = 0; row < limit.Value.size(); ++row) {
    for (std::int64_t col : limit.Value[row]) {
      // A tick outside the grid would judge a cell that no combination has.
      if (col < 0 || col >= limit.Hit.Col) {
        return tw::Errorf("参数有误: 第%zu行的%lld超出范围", row + 1, static_cast<long long>(col));
      }
      limit.Hit.Set(static_cast<std::int64_t>(row), col);
    }
  }
  return {};
}

utils::DebugResult FilterDw::Debug(const utils::ByteBuffer& b) {
  // Takes the same count and verdict as Execute, so the report cannot differ from the filtering.
  const std::int64_t count = Value(b);
  boost::json::object o = VerdictObject();
  o["v"] = count;
  o["f"] = limit.String();
  return {std::move(o), Pass(count)};
}

utils::ModuleNew FilterDwNew(int row, int col, DwFunc f) {
  return [row, col, f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterDw>(row, col, f); };
}

}  // namespace tw::filter::qxc
