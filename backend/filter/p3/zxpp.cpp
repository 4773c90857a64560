/*
 * Matches a bet against a chosen set of digits without regard to position. BeforeExecute loads the
 * parameters into hit_, and Debug reports which digits the bet contains.
 */
#include "backend/filter/p3/zxpp.h"

#include <boost/json/object.hpp>

#include <string>
#include <utility>

#include "backend/filter/utils/codec.h"

namespace tw::filter::p3 {

tw::Error FilterZxNmValue::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit_.Unmarshal(c.Params)) return err;
  if (limit_.Value.size() > hit_.size()) return utils::ErrInvalidParamSettings();
  // Cleared first so that places beyond a shorter Value keep nothing from an earlier call; the
  // size check above keeps the copy within hit_.
  hit_ = {};
  for (std::size_t i = 0; i < limit_.Value.size(); ++i) hit_[i] = limit_.Value[i];
  limit_.Title.clear();
  for (int d = 0; d < 10; ++d) limit_.Title.push_back(std::to_string(d));
  return {};
}

utils::DebugResult FilterZxNmValue::Debug(const utils::ByteBuffer& b) {
  const utils::Numbers d = b.Numbers();
  std::array<bool, 10> seen{};
  // Marking digits drops repeats and yields ascending order: 3 0 3 is reported as "0,3".
  for (std::size_t i = 0; i < d.size() && i < 3; ++i) {
    if (d[i] <= 9) seen[d[i]] = true;
  }
  std::string v;
  for (int x = 0; x < 10; ++x) {
    if (!seen[static_cast<std::size_t>(x)]) continue;
    if (!v.empty()) v += ",";
    v += std::to_string(x);
  }
  boost::json::object o = VerdictObject();
  o["v"] = v;
  o["f"] = limit_.String();
  return {std::move(o), Ds(d)};
}

utils::ModuleNew FilterZxNmValueNew() {
  return []() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZxNmValue>(); };
}

}  // namespace tw::filter::p3
