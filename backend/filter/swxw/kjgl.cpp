#include "backend/filter/swxw/kjgl.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_read.h"
#include "backend/filter/utils/range_text.h"
#include "backend/filter/utils/swxw/swxw.h"

namespace tw::filter::swxw {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsKjGl::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return {};
  Delete = IsTrue(Member(p, "d"));
  Query = lot::QueryArgs{};
  if (Query.Value(Member(p, "q"))) {
    // The older form: the latest "t" draws, at least one.
    const std::int64_t top = utils::rangeread::JsonIntOrZero(p, "t");
    Query = ssq::LatestDraws(top < 1 ? 1 : top);
  }
  if (auto err = Range.Unmarshal(Member(p, "c"))) return err;
  return ssq::ReadZoneList(Member(p, "v"), "命中范围", Value, Hit);
}

tw::Error ParamsKjGl::Load(std::int64_t issue) {
  his.clear();
  return ssq::LoadDrawRows<utils::swxw::code>(lot::k15x5, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::uint8_t n : nb) {
      if (n < row.size()) row[n] = 1;
    }
    return row;
  });
}

std::string ParamsKjGl::String() const { return ssq::DrawWindowText(Delete, Query, Value, Range); }

tw::Error FilterKjGl::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  return Param.Load(Issue());
}

utils::DebugResult FilterKjGl::Debug(const utils::ByteBuffer& b) {
  const std::int64_t n = Param.Count(b.Numbers());
  boost::json::object o = VerdictObject();
  o["f"] = Param.String();
  o["v"] = n;
  return {std::move(o), Param.Range.In(n)};
}

}  // namespace tw::filter::swxw
