/*
 * Sorts a three-digit code into shapes through one fixed table of predicates and titles, then
 * keeps or removes it by the shapes chosen. BeforeExecute has to run first: it parses the
 * parameters into limit, which Execute and Debug then only read. Unmarshal checks the family and
 * type indexes against the same table that Ds and DsValue later walk.
 */
#include "backend/filter/p3/hmlx.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <utility>

#include "backend/filter/utils/codec.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/p3/p3.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::p3 {

using jsonf::Member;

namespace {

// Row order is part of the request format: "v" holds positions in Types, so moving a row changes
// what a request selects.
struct Family {
  const char* Title;
  std::vector<std::pair<CodeLx::Pred, const char*>> Types;
};

bool Aaa(Digits d) { return utils::p3::IsAAA(d); }

const std::array<Family, CodeLx::kFamilies>& Families() {
  static const std::array<Family, CodeLx::kFamilies> f = {{
      {"基本类型", {{IsABB, "ABB"}, {IsABA, "ABA"}, {IsBBA, "BBA"}, {Aaa, "AAA"}, {IsABC, "ABC"}}},
      {"连号类型",
       {{IsSeq3, "顺序三连"},
        {IsSeq3Not, "乱序三连"},
        {IsSeq2Z3, "组三两连"},
        {IsSeq01, "百十两连"},
        {IsSeq02, "百个两连"},
        {IsSeq12, "十个两连"},
        {IsSeqN, "不连"}}},
      {"升降组合",
       {{IsSx, "升组合"}, {IsJx, "降组合"}, {IsTx, "凸组合"}, {IsAx, "凹组合"}, {IsBz, "平组合"}, {IsOther, "偏组合"}}},
      {"组选", {{IsZu3, "组三"}, {IsZu6, "组六"}}},
  }};
  return f;
}

}  // namespace

std::size_t CodeLx::Size(std::int64_t family) {
  if (family < 0 || family >= static_cast<std::int64_t>(kFamilies)) return 0;
  return Families()[static_cast<std::size_t>(family)].Types.size();
}

const char* CodeLx::Title(std::int64_t family, std::int64_t type) {
  if (type < 0 || static_cast<std::size_t>(type) >= Size(family)) return "";
  return Families()[static_cast<std::size_t>(family)].Types[static_cast<std::size_t>(type)].second;
}

bool CodeLx::Ds(Digits d, std::int64_t family, const std::vector<std::int64_t>& types) {
  const std::size_t n = Size(family);
  if (d.size() < 3) return false;
  for (std::int64_t t : types) {
    // An index outside the family is skipped, not read. For an unknown family n is 0, so nothing
    // matches.
    if (t < 0 || static_cast<std::size_t>(t) >= n) continue;
    if (Families()[static_cast<std::size_t>(family)].Types[static_cast<std::size_t>(t)].first(d)) return true;
  }
  return false;
}

std::int64_t CodeLx::DsValue(Digits d, std::int64_t family) {
  const std::size_t n = Size(family);
  if (d.size() < 3) return -1;
  for (std::size_t t = 0; t < n; ++t) {
    if (Families()[static_cast<std::size_t>(family)].Types[t].first(d)) return static_cast<std::int64_t>(t);
  }
  return -1;
}

tw::Error LxConfig::Unmarshal(const boost::json::value* p) {
  // Absent parameters are accepted. A fresh config then keeps its defaults of family 0, no types
  // and no removal, under which Execute passes no code.
  if (p == nullptr || p->is_null()) return {};
  Delete = jsonf::IsTrue(Member(p, "d"));
  const boost::json::value* z = Member(p, "z");
  const boost::json::value* v = Member(p, "v");
  const boost::json::value* t = Member(p, "t");
  if (z == nullptr || v == nullptr || !v->is_array() || t == nullptr || !t->is_array()) {
    return utils::ErrInvalidParamSettings();
  }
  Zone = LxZone{};
  // A "z" without "i" means family 0, the default of LxZone.
  if (const auto* i = Member(z, "i"); i != nullptr) {
    if (!i->is_int64()) return utils::ErrInvalidParamSettings();
    Zone.Index = i->get_int64();
  }
  if (const auto* zt = Member(z, "t"); zt != nullptr && zt->is_string()) Zone.Title = std::string(zt->get_string());
  auto values = jsonf::ToIntArray(v->get_array());
  if (!values) return values.error();
  auto titles = jsonf::ToStringArray(t->get_array());
  if (!titles) return titles.error();
  Value = std::move(*values);
  Title = std::move(*titles);
  // The family and types index fixed tables.
  const std::size_t n = CodeLx::Size(Zone.Index);
  // Every family in the table has types, so a size of 0 can only mean an index outside it.
  if (n == 0) return utils::ErrInvalidParamSettings();
  for (std::int64_t x : Value) {
    if (x < 0 || static_cast<std::size_t>(x) >= n) return utils::ErrInvalidParamSettings();
  }
  return {};
}

std::string LxConfig::TypeTitle(std::int64_t i) const {
  if (i >= 0 && static_cast<std::size_t>(i) < Title.size()) return Title[static_cast<std::size_t>(i)];
  return CodeLx::Title(Zone.Index, i);
}

std::string LxConfig::String() const {
  // KeepWord brings its own bar, as in "保留|F|ABC", so none is added here.
  std::string s = utils::KeepWord(Delete);
  s += Zone.Title + "|";
  for (std::size_t k = 0; k < Value.size(); ++k) {
    if (k > 0) s += ",";
    s += TypeTitle(Value[k]);
  }
  return s;
}

tw::Error FilterCodeLx::BeforeExecute(utils::Condition& c) {
  // Only the address is kept, so the condition must outlive any use of Args.
  Args = &c;
  return limit.Unmarshal(c.Params);
}

utils::DebugResult FilterCodeLx::Debug(const utils::ByteBuffer& b) {
  boost::json::object o = VerdictObject();
  o["f"] = limit.String();
  // The title describes the code, not the choice: with "降组合" chosen for removal, 123 still shows
  // "升组合". When no type holds, DsValue gives -1 and "v" is left out.
  if (const std::int64_t t = CodeLx::DsValue(b.Numbers(), limit.Zone.Index); t >= 0) o["v"] = limit.TypeTitle(t);
  return {std::move(o), Execute(b)};
}

utils::ModuleNew FilterCodeLxNew() {
  // Each call makes a new module, so no two conditions share a limit.
  return []() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterCodeLx>(); };
}

}  // namespace tw::filter::p3
