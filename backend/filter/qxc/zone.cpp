#include "backend/filter/qxc/zone.h"

#include <boost/json/object.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error ZoneConfig::Unmarshal(const boost::json::value* p) {
  Delete = IsTrue(Member(p, "d"));
  const auto* z = Member(p, "z");
  const auto* v = Member(p, "v");
  const auto* t = Member(p, "t");
  if (z == nullptr || !z->is_object() || v == nullptr || !v->is_array() || t == nullptr || !t->is_array()) {
    return utils::ErrInvalidParamSettings();
  }
  Index = 0;
  if (const auto* i = Member(z, "i"); i != nullptr && !i->is_null()) {
    if (!i->is_int64()) return utils::ErrInvalidParamSettings();
    Index = i->get_int64();
  }
  ZoneTitle.clear();
  if (const auto* zt = Member(z, "t"); zt != nullptr && zt->is_string()) ZoneTitle = std::string(zt->get_string());
  auto zones = jsonf::ToIntArray(v->get_array());
  if (!zones) return zones.error();
  auto titles = jsonf::ToStringArray(t->get_array());
  if (!titles) return titles.error();
  Value = std::move(*zones);
  Title = std::move(*titles);
  Hit.assign(Title.size(), false);
  for (std::int64_t zone : Value) {
    if (zone >= 0 && static_cast<std::size_t>(zone) < Hit.size()) Hit[static_cast<std::size_t>(zone)] = true;
  }
  return {};
}

std::string ZoneConfig::String() const {
  std::string s = utils::KeepWord(Delete);
  s += ZoneTitle;
  s += '|';
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (i != 0) s += ',';
    const std::int64_t zone = Value[i];
    s += zone >= 0 && static_cast<std::size_t>(zone) < Title.size() ? Title[static_cast<std::size_t>(zone)]
                                                                    : std::to_string(zone);
  }
  return s;
}

tw::Error FilterZone::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit.Unmarshal(c.Params)) return err;
  // A split of no zones divides by zero, more zones than values too; the
  // titles are the zones, so a zone without one could never be ticked.
  if (!F->ValidIndex(limit.Index) || limit.Title.empty()) return utils::ErrInvalidParamSettings();
  for (std::int64_t zone : limit.Value) {
    if (zone < 0 || static_cast<std::size_t>(zone) >= limit.Title.size()) return utils::ErrInvalidParamSettings();
  }
  return {};
}

utils::DebugResult FilterZone::Debug(const utils::ByteBuffer& b) {
  const std::int64_t zone = F->Ds(b.Numbers(), limit.Index);
  boost::json::object o = VerdictObject();
  o["v"] = zone >= 0 ? limit.Title[limit.Clamp(zone)] : std::string();
  o["f"] = limit.String();
  return {std::move(o), Execute(b)};
}

utils::ModuleNew FilterZoneNew(std::shared_ptr<const ZoneFunc> f) {
  return [f]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZone>(f); };
}

}  // namespace tw::filter::qxc
