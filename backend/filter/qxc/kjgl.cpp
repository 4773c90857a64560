/*
 * Turns each past draw of the window into a row of 0/1 counters, so that judging a single takes
 * one lookup per position and draw. BeforeExecute reads the parameters before loading, since Query
 * decides which draws are fetched.
 */
#include "backend/filter/qxc/kjgl.h"

#include <boost/json/value.hpp>

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsKjGl::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return tw::Error("命中范围为空");
  Delete = IsTrue(Member(p, "d"));
  Query = ssq::ReadDrawWindow(p);
  if (auto err = ssq::ReadZoneList(Member(p, "vr"), "命中范围", ValueR, HitR)) return err;
  if (auto err = ssq::ReadZoneList(Member(p, "vb"), "命中范围", ValueB, HitB)) return err;
  return Count.Unmarshal(Member(p, "c"));
}

tw::Error ParamsKjGl::Load(std::int64_t issue) {
  his.clear();
  return ssq::LoadDrawRows<utils::qxc::code>(lot::kQxc, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::size_t p = 0; p < nb.size() && p < 6; ++p) {
      // Digit 7 at p = 2 sets counter 27. Without the limit of 9, a 14 there would set 34, which
      // belongs to digit 4 of the next position.
      if (nb[p] <= 9) row[10 * p + nb[p]] = 1;
    }
    // The highest index is 60 + 14 = 74, the last of the row's 75 counters.
    if (nb.size() >= 7 && nb[6] <= 14) row[kLastAt + nb[6]] = 1;
    return row;
  });
}

std::string ParamsKjGl::String() const {
  std::string s = utils::KeepWord(Delete);
  s += Query.String();
  s += "|[";
  s += utils::Join(ValueR, ",");
  s += "] + [";
  s += utils::Join(ValueB, ",");
  s += "]|";
  s += Count.String();
  return s;
}

tw::Error FilterKjGl::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  return Param.Load(Issue());
}

utils::ModuleNew FilterKjGlNew() {
  return []() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterKjGl>(); };
}

}  // namespace tw::filter::qxc
