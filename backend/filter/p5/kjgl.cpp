/*
 * Prepares and explains the filter that compares a single with past draws. BeforeExecute parses
 * the parameters, then loads the draw window into rows of 0/1 counters; the per-code checks
 * afterwards only look up those rows. The factory binds one game and its codec into each module it
 * makes.
 */
#include "backend/filter/p5/kjgl.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/utils/jsonf/jsonf.h"

namespace tw::filter::p5 {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsKjGl::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return tw::Error("命中范围为空");
  Delete = IsTrue(Member(p, "d"));
  Query = ssq::ReadDrawWindow(p);
  if (auto err = ssq::ReadZoneList(Member(p, "v"), "命中范围", Value, Hit)) return err;
  return Count.Unmarshal(Member(p, "c"));
}

tw::Error ParamsKjGl::Load(lot::ID game, const CodecNewFunc& nf, std::int64_t issue) {
  // Loading replaces the earlier window; without this, a second load could count old draws too.
  his.clear();
  const std::shared_ptr<utils::Code> codec = nf();
  return ssq::LoadDrawRowsWith(*codec, game, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::size_t p = 0; p < nb.size() && p < kPositions; ++p) {
      // Digit 7 at position 2 sets row[27]; the largest index used is 10 * 6 + 9 = 69.
      if (nb[p] <= 9) row[10 * p + nb[p]] = 1;
    }
    return row;
  });
}

std::string ParamsKjGl::String() const { return ssq::DrawWindowText(Delete, Query, Value, Count); }

tw::Error FilterKjGl::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  // Must follow Unmarshal, which fills the Query that selects the draws.
  return Param.Load(ID, NF, Issue());
}

utils::DebugResult FilterKjGl::Debug(const utils::ByteBuffer& b) {
  const std::int64_t n = Param.Num(b.Numbers());
  boost::json::object o = VerdictObject();
  o["f"] = Param.String();
  o["v"] = n;
  return {std::move(o), Param.Count.In(n)};
}

utils::ModuleNew FilterKjGlNew(lot::ID game, CodecNewFunc nf) {
  return [game, nf = std::move(nf)]() -> std::unique_ptr<utils::Module> {
    return std::make_unique<FilterKjGl>(game, nf);
  };
}

}  // namespace tw::filter::p5
