/*
 * Turns a request's list of ticked ratios into a filter condition and renders it as text.
 * BeforeExecute has to succeed first, because it fills the limit that Execute and Debug read. The
 * count returned by the value function is itself the index into both flags and titles, so all
 * three share one numbering from 0 to Len.
 */
#include "backend/filter/qxc/dxbl.h"

#include <boost/json/object.hpp>

#include <memory>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

std::vector<std::string> RatioTitles(int len) {
  std::vector<std::string> t;
  for (int k = 0; k <= len; ++k) t.push_back(std::to_string(k) + ":" + std::to_string(len - k));
  return t;
}

tw::Error BoolValue::Unmarshal(const boost::json::value* p) {
  if (p == nullptr) return {};
  Value.clear();
  Delete = IsTrue(Member(p, "d"));
  if (const auto* v = Member(p, "v"); v != nullptr && v->is_array()) {
    auto flags = jsonf::ToBoolArray(v->get_array());
    if (!flags) return flags.error();
    Value = std::move(*flags);
  }
  return {};
}

std::string BoolValue::String() const {
  std::string s = utils::KeepWord(Delete);
  bool first = true;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (!Value[i]) continue;
    if (!first) s += ',';
    first = false;
    s += i < Title.size() ? Title[i] : std::to_string(i);
  }
  return s;
}

tw::Error FilterBoolValue::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit.Unmarshal(c.Params)) return err;
  // Titles go in before the length check because its message prints the flags through them: for
  // Len 3, five flags ticked at 0, 2 and 4 read "0:3,2:1,4".
  limit.Title = Title;
  if (limit.Value.size() != static_cast<std::size_t>(Len) + 1) {
    return tw::Errorf("参数个数有误:%s", limit.String().c_str());
  }
  return {};
}

utils::DebugResult FilterBoolValue::Debug(const utils::ByteBuffer& b) {
  const std::int64_t count = F(b.Numbers());
  boost::json::object o = VerdictObject();
  // A count of 2 with Len 3 is written "2:1", the same form as the titles.
  o["v"] = std::to_string(count) + ":" + std::to_string(Len - count);
  o["f"] = limit.String();
  return {std::move(o), limit.In(count)};
}

utils::ModuleNew FilterBoolValueNew(ValueFunc f, int len) {
  return [f, len]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterBoolValue>(f, len); };
}

}  // namespace tw::filter::qxc
