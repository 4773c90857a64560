/*
 * Judges a combination by the number a user formula computes from it. BeforeExecute reads the
 * parameters, compiles the formula and holds it in the filter; Execute and Debug evaluate that one
 * object for every combination, and AfterExecute lets it go. Without a held formula both answer
 * false.
 */
#include "backend/filter/qxc/js.h"

#include <boost/json/object.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ParamsJs::Unmarshal(const boost::json::value* p) {
  Delete = IsTrue(Member(p, "d"));
  Js.clear();
  if (const auto* c = Member(p, "c"); c != nullptr && c->is_string()) Js = std::string(c->get_string());
  if (Js.empty()) return tw::Error("公式为空");
  // Starts from a fresh range, so no bound of an earlier call carries over.
  Count = utils::RangeDouble{};
  return Count.Unmarshal(Member(p, "r"));
}

tw::Result<std::shared_ptr<const utils::script::Formula>> ParamsJs::Load(lot::ID game, std::int64_t issue) {
  auto f = utils::script::Formula::Compile(game, Js, issue);
  if (!f) return f.error();
  Issue = issue;
  return std::move(*f);
}

std::string ParamsJs::String() const { return utils::KeepWord(Delete) + Count.String(); }

tw::Error FilterJs::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit.Unmarshal(c.Params)) return err;
  auto f = limit.Load(ID, Issue());
  if (!f) return f.error();
  formula = std::move(*f);
  return {};
}

tw::Error FilterJs::Failure() const { return formula ? formula->Stopped() : tw::Error(); }

void FilterJs::AfterExecute() {
  // Noted before the reset, which clears the handle; a run that compiled nothing skips the
  // engine's release.
  const bool ran = formula != nullptr;
  formula.reset();
  if (ran) utils::script::ReleaseMemory();
  utils::Params::AfterExecute();
}

bool FilterJs::Execute(const utils::ByteBuffer& b) const {
  if (!formula) return false;
  auto x = formula->Number(b.Numbers());
  if (!x) return false;
  // With "d" set, a value inside the range gives true != true and drops. A script error has
  // already returned, so the inversion can't rescue it.
  return limit.In(*x) != limit.Delete;
}

utils::DebugResult FilterJs::Debug(const utils::ByteBuffer& b) {
  auto v = formula ? formula->Evaluate(b.Numbers()) : tw::Result<utils::script::Value>(tw::Error("公式为空"));
  if (!v) {
    boost::json::object o(Aa);
    o["v"] = v.error().message();
    return {std::move(o), false};
  }
  boost::json::object o = VerdictObject();
  o["f"] = limit.String();
  o["v"] = v->text;
  return {std::move(o), limit.In(v->number) != limit.Delete};
}

utils::ModuleNew FilterJsNew(lot::ID id) {
  return [id]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterJs>(id); };
}

}  // namespace tw::filter::qxc
