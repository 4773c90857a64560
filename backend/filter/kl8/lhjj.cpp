/*
 * Reads the settings of the gap condition and writes them as text; a failed read is handed back as
 * the error of BeforeExecute, before a bet is judged.
 */
#include "backend/filter/kl8/lhjj.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"
#include "backend/filter/utils/stats/intf/intf.h"

namespace tw::filter::kl8 {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsLhJj::Unmarshal(const boost::json::value* p) {
  // Without parameters nothing is accepted, which would drop every bet
  // silently: the run is refused instead.
  if (p == nullptr || !p->is_object()) return tw::Error("命中范围为空");
  Delete = IsTrue(Member(p, "d"));
  // Read first, so a condition lacking both lists reports this one.
  if (auto err = ssq::ReadZoneList(Member(p, "v"), "命中范围", Value, Hit)) return err;
  return ssq::ReadZoneList(Member(p, "c"), "命中号码", Code, HitCode);
}

// The text shows the accepted counts, not the chosen gap sizes.
std::string ParamsLhJj::String() const { return utils::KeepWord(Delete) + intf::HumanizeRange(Value); }

tw::Error FilterLhJj::BeforeExecute(utils::Condition& c) {
  Args = &c;
  return Param.Unmarshal(c.Params);
}

}  // namespace tw::filter::kl8
