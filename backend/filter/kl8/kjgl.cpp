/*
 * Reads the settings of the draw-history condition, then turns the chosen window of draws into
 * rows of number flags that a bet is counted against. The order matters: Unmarshal fixes the query
 * that Load uses together with the request's issue.
 */
#include "backend/filter/kl8/kjgl.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <limits>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/kl8/kl8.h"

namespace tw::filter::kl8 {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsKjGl::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return {};
  Delete = IsTrue(Member(p, "d"));
  Query = ssq::ReadDrawWindow(p);
  if (auto err = Count.Unmarshal(Member(p, "c"))) return err;
  return ssq::ReadZoneList(Member(p, "v"), "命中范围", Value, Hit);
}

tw::Error ParamsKjGl::Load(std::int64_t issue) {
  // Rows of an earlier load would otherwise be counted again.
  his.clear();
  if (Query.By != 0) Query.Limit = std::numeric_limits<decltype(Query.Limit)>::max();
  return ssq::LoadDrawRows<utils::kl8::code>(lot::kKl8, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::uint8_t n : nb) {
      // Keeps the write inside the row.
      if (n < row.size()) row[n] = 1;
    }
    return row;
  });
}

std::string ParamsKjGl::String() const { return ssq::DrawWindowText(Delete, Query, Value, Count); }

tw::Error FilterKjGl::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  return Param.Load(Issue());
}

}  // namespace tw::filter::kl8
