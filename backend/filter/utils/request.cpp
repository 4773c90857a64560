#include "backend/filter/utils/request.h"

#include <mutex>
#include <utility>
#include <vector>

#include "backend/filter/utils/codec.h"
#include "backend/filter/utils/range_read.h"
#include "backend/lot/his.h"

namespace tw::filter::utils {

void Module::ExecuteBlock(const RecordBlock& b, const std::uint32_t* sel, std::size_t n, std::uint8_t* pass) const {
  for (std::size_t k = 0; k < n; ++k) pass[k] = Execute(b.At(sel[k])) ? 1 : 0;
}

std::size_t Module::SelectBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const {
  std::uint8_t pass[kBlockRecords];
  ExecuteBlock(b, sel, n, pass);
  std::size_t w = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sel[w] = sel[k];
    w += pass[k];
  }
  return w;
}

using rangeread::IsTrue;
using rangeread::Member;

// ---- fault tolerance ----

tw::Error Error::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  if (v->is_bool()) {
    Check = v->get_bool();
    return {};
  }
  if (v->is_null()) {
    Check = false;
    return {};
  }
  const auto* obj = v->if_object();
  if (obj == nullptr) return tw::Error("不支持的JSON格式");
  if (const auto* c = obj->if_contains("c")) {
    if (!c->is_bool()) return tw::Error("检查容错字段必须是布尔值");
    Check = c->get_bool();
    if (const auto* r = obj->if_contains("r")) {
      if (auto err = Range.Unmarshal(r)) return tw::Error("解析容错范围失败: " + err.message());
    } else {
      Range.Reset();
    }
    return Validate();
  }
  auto hasBounds = [](const boost::json::value* x) {
    return Member(x, "n") != nullptr && Member(x, "x") != nullptr;
  };
  if (!hasBounds(v) && !hasBounds(Member(v, "v"))) return tw::Error("不支持的JSON格式");
  if (auto err = Range.Unmarshal(v)) return tw::Error("解析兼容格式失败: " + err.message());
  Check = Range.Max > Range.Min;
  if (Range.Max < Range.Min) Range.Reset();
  return Validate();
}

tw::Error Error::Validate() const {
  if (Check && Range.Max < Range.Min) return tw::Error("启用容错检查时最小值必须小于等于最大值");
  return {};
}

std::string Error::String() const {
  if (!Check) return "容错检查禁用";
  return "容错检查启用 | 范围: " + Range.String();
}

// ---- condition records ----

tw::Error Condition::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return ErrInvalidFilterParams();
  Params = Member(v, "p");
  Info = Member(v, "i");
  const auto* m = Member(v, "m");
  if (m != nullptr && m->is_string()) {
    Method.assign(m->get_string().data(), m->get_string().size());
  } else {
    Method.clear();
  }
  Disable = IsTrue(Member(v, "d"));
  return Error.Unmarshal(Member(v, "e"));
}

void Condition::Reset() {
  Params = nullptr;
  Info = nullptr;
  Method.clear();
  Error.Reset();
  RemainCount.Set(0);
  Disable = false;
}

namespace {

// Enough blank records for the largest trees; beyond that they are freed.
constexpr std::size_t kMaxPooled = 4096;

struct ConditionPool {
  std::mutex mu;
  std::vector<Condition*> free;
};

ConditionPool& ThePool() {
  // Never destroyed: records may be handed back during exit.
  static ConditionPool* pool = new ConditionPool();
  return *pool;
}

}  // namespace

void ConditionReturn::operator()(Condition* c) const { PutCondition(c); }

ConditionPtr GetCondition() {
  ConditionPool& p = ThePool();
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (!p.free.empty()) {
      Condition* c = p.free.back();
      p.free.pop_back();
      return ConditionPtr(c);
    }
  }
  return ConditionPtr(new Condition());
}

void PutCondition(Condition* c) {
  if (c == nullptr) return;
  c->Reset();
  ConditionPool& p = ThePool();
  {
    std::lock_guard<std::mutex> lock(p.mu);
    if (p.free.size() < kMaxPooled) {
      p.free.push_back(c);
      return;
    }
  }
  delete c;
}

std::size_t PooledConditions() {
  ConditionPool& p = ThePool();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.free.size();
}

tw::Error FilterParams::Unmarshal(const boost::json::value* params) {
  Root = params;
  Cond = GetCondition();
  return Cond->Unmarshal(Member(params, "cn"));
}

// ---- the module base ----

std::optional<boost::json::object> Params::Count() {
  boost::json::object o(Aa);
  o["no"] = Args != nullptr ? Args->RemainCount.Value() : 0;
  if (Args != nullptr && !Args->Method.empty()) o["m"] = Args->Method;
  return o;
}

boost::json::object Params::VerdictObject() const {
  boost::json::object o(Aa);
  o["m"] = Args != nullptr ? Args->Method : std::string();
  if (Args != nullptr && Args->Info != nullptr) o["i"] = *Args->Info;
  return o;
}

std::int64_t Params::Issue() const { return rangeread::JsonIntOrZero(Root, "ss"); }

const boost::json::value* Params::Sp() const { return Member(Root, "sp"); }

const boost::json::value* Params::Odds() const { return Member(Root, "od"); }

tw::Result<std::int64_t> Params::Previous(lot::ID game) const { return PreviousIssue(game, Issue()); }

tw::Result<std::int64_t> PreviousIssue(lot::ID game, std::int64_t ss) {
  if (ss == 0) return std::int64_t{0};
  auto h = lot::Registry().Get(game);
  if (!h) return h.error();
  if (*h == nullptr || !(*h)->Store) return tw::Error("未发现前期数据: 历史数据未打开");
  auto prev = (*h)->Store->Previous(ss);
  if (!prev) return tw::Error("未发现前期数据: " + prev.error().message());
  return *prev;
}

}  // namespace tw::filter::utils
