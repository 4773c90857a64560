#include "backend/filter/kl8/kjgl.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <limits>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/range_read.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::kl8 {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsKjGl::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return {};
  Delete = IsTrue(Member(p, "d"));
  Query = lot::QueryArgs{};
  if (Query.Value(Member(p, "q"))) Query = ssq::LatestDraws(utils::rangeread::JsonIntOrZero(p, "t"));
  if (Query.Limit <= 0) Query.Limit = 3;
  if (auto err = Count.Unmarshal(Member(p, "c"))) return err;
  return ssq::ReadZoneList(Member(p, "v"), "命中范围", Value, Hit);
}

tw::Error ParamsKjGl::Load(std::int64_t issue) {
  his.clear();
  if (Query.By != 0) Query.Limit = std::numeric_limits<decltype(Query.Limit)>::max();
  return ssq::LoadDrawRows<utils::kl8::code>(lot::kKl8, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::uint8_t n : nb) {
      if (n < row.size()) row[n] = 1;
    }
    return row;
  });
}

std::string ParamsKjGl::String() const {
  std::string s = utils::KeepWord(Delete);
  s += Query.String();
  s += '|';
  s += utils::Join(Value, ",");
  s += '|';
  s += Count.String();
  return s;
}

tw::Error FilterKjGl::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  return Param.Load(Issue());
}

utils::DebugResult FilterKjGl::Debug(const utils::ByteBuffer& b) {
  const std::int64_t n = Param.Num(b.Numbers());
  boost::json::object o = VerdictObject();
  o["f"] = Param.String();
  o["v"] = n;
  return {std::move(o), Param.In(b.Numbers())};
}

}  // namespace tw::filter::kl8
