/*
 * Reads and prints the parts that the conditions of two-zone games share: the window of past draws
 * and the lists of chosen numbers or hit counts. ReadZoneList keeps each list twice, in its given
 * order for the text and as flags for quick lookup.
 */
#include "backend/filter/ssq/twozone.h"

#include <boost/json/value.hpp>

#include <algorithm>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_read.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::ssq {

lot::QueryArgs ReadDrawWindow(const boost::json::value* p) {
  lot::QueryArgs q;
  // The reader may have filled part of the query before refusing it.
  if (q.Value(jsonf::Member(p, "q"))) q = LatestDraws(utils::rangeread::JsonIntOrZero(p, "t"));
  // Applies to both forms, so a query that was read successfully but has no positive limit is
  // corrected too.
  if (q.Limit < 1) q.Limit = 3;
  return q;
}

std::string DrawWindowText(bool remove, const lot::QueryArgs& q, std::span<const std::int64_t> values,
                           const utils::Range& count) {
  std::string s = utils::KeepWord(remove);
  s += q.String();
  s += '|';
  s += utils::Join(values, ",");
  s += '|';
  s += count.String();
  return s;
}

tw::Error ReadZoneList(const boost::json::value* list, std::string_view name, std::vector<std::int64_t>& values,
                       std::span<bool> flags) {
  const auto* a = list != nullptr ? list->if_array() : nullptr;
  if (a == nullptr || a->empty()) return tw::Error(std::string(name) + "为空");
  auto read = jsonf::ToIntArray(*a);
  if (!read) return read.error();
  std::fill(flags.begin(), flags.end(), false);
  for (std::int64_t v : *read) {
    // The tables are sized by the game; a value beyond them cannot be held.
    if (v < 0 || static_cast<std::uint64_t>(v) >= flags.size()) {
      return tw::Error(std::string(name) + "有误: " + std::to_string(v));
    }
    flags[static_cast<std::size_t>(v)] = true;
  }
  // Assigned last, so a refused list leaves values as it was; flags, however, may already be
  // cleared and partly set by then.
  values = std::move(*read);
  return {};
}

}  // namespace tw::filter::ssq
