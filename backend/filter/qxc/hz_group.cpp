/*
 * Reads chosen positions and a sum range, and prepares the flags by which the numbers are added
 * up. BeforeExecute has to succeed before Execute or Debug, since both sum through the flags it
 * sets and then compare with the range.
 */
#include "backend/filter/qxc/hz_group.h"

#include <boost/json/object.hpp>

#include <memory>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error GroupParams::Unmarshal(const boost::json::value* p) {
  Value.clear();
  if (const auto* v = Member(p, "v"); v != nullptr && v->is_array()) {
    auto positions = jsonf::ToIntArray(v->get_array());
    if (!positions) return positions.error();
    Value = std::move(*positions);
  }
  Delete = IsTrue(Member(p, "d"));
  return Range.Unmarshal(Member(p, "r"));
}

std::string GroupParams::String() const {
  std::string s = utils::KeepWord(Delete);
  s += "位置=";
  s += utils::Join(Value, ",");
  s += "|和值=";
  s += Range.String();
  return s;
}

tw::Error FilterHzGroup::BeforeExecute(utils::Condition& c) {
  if (auto err = limit.Unmarshal(c.Params)) return tw::Error("无效范围设置 " + err.message());
  if (!limit.Valid()) return tw::Error("无效过滤参数");
  // This check must come before the flags are set, because pos - 1 indexes a fixed array of
  // kPositions entries.
  for (std::int64_t pos : limit.Value) {
    if (pos < 1 || pos > kPositions) return tw::Error("无效过滤参数");
  }
  Args = &c;
  // Clearing first drops positions from an earlier call. A repeated position sets the same flag
  // again, so [1,1] adds the first number once.
  checked.fill(false);
  for (std::int64_t pos : limit.Value) checked[static_cast<std::size_t>(pos - 1)] = true;
  return {};
}

utils::DebugResult FilterHzGroup::Debug(const utils::ByteBuffer& b) {
  const std::int64_t sum = Value(b);
  boost::json::object o = VerdictObject();
  o["v"] = sum;
  std::string f = " ";
  f += limit.String();
  o["f"] = f;
  return {std::move(o), Pass(sum)};
}

utils::ModuleNew FilterHzGroupNew() {
  return []() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterHzGroup>(); };
}

}  // namespace tw::filter::qxc
