// The members of the two-zone conditions that run once per condition:
// reading the parameters, loading the draws, texts and verdict objects.
// Included only by the files that instantiate the templates for a game.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_read.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::ssq {

using jsonf::IsTrue;
using jsonf::Member;

// ---- hmpp ----

template <class Z>
tw::Error HmPpParams<Z>::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return {};
  Delete = IsTrue(Member(p, "d"));
  const auto* v = Member(p, "v");
  const auto* c = Member(p, "c");
  if (auto err = ReadZoneList(Member(v, "r"), "前区号码范围", ValueRed, HitRed)) return err;
  if (auto err = ReadZoneList(Member(v, "b"), "后区号码范围", ValueBlue, HitBlue)) return err;
  if (auto err = ReadZoneList(Member(c, "r"), "前区命中个数", CodeRed, HitCodeRed)) return err;
  return ReadZoneList(Member(c, "b"), "后区命中个数", CodeBlue, HitCodeBlue);
}

template <class Z>
std::string HmPpParams<Z>::String() const {
  std::string s = utils::KeepWord(Delete);
  s += utils::Join(CodeRed, ",");
  s += '+';
  s += utils::Join(CodeBlue, ",");
  s += '=';
  s += utils::Join(ValueRed, ",");
  s += '+';
  s += utils::Join(ValueBlue, ",");
  return s;
}

template <class Z>
tw::Error HmPp<Z>::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = Param.Unmarshal(c.Params)) return err;
  if (!Param.Valid()) return tw::Error("前区号码范围为空");
  return {};
}

template <class Z>
utils::DebugResult HmPp<Z>::Debug(const utils::ByteBuffer& b) {
  const auto [f, k] = Param.Count(b.Numbers());
  const bool matched = Param.Matched(f, k);
  boost::json::object o = VerdictObject();
  o["f"] = Param.String();
  o["v"] = std::to_string(f) + "+" + std::to_string(k);
  o["r"] = matched;
  return {std::move(o), matched};
}

// ---- kjgl ----

template <class Z>
tw::Error KjGlParams<Z>::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return {};
  Delete = IsTrue(Member(p, "d"));
  Query = ReadDrawWindow(p);
  if (auto err = ReadZoneList(Member(p, "vr"), Z::kKjGlFront, ValueR, HitR)) return err;
  if (auto err = ReadZoneList(Member(p, "vb"), Z::kKjGlBack, ValueB, HitB)) return err;
  return Count.Unmarshal(Member(p, "c"));
}

template <class Z>
tw::Error KjGlParams<Z>::Load(std::int64_t issue) {
  his.clear();
  return LoadDrawRows<typename Z::Codec>(Z::kGame, Query, issue, his, [](utils::Numbers nb) {
    Row row{};
    for (std::size_t i = 0; i < nb.size(); ++i) {
      const std::size_t at = i < static_cast<std::size_t>(Z::kFrontPick) ? nb[i] : kBackAt + nb[i];
      if (at < row.size()) ++row[at];
    }
    return row;
  });
}

template <class Z>
std::string KjGlParams<Z>::String() const {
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

template <class Z>
tw::Error KjGl<Z>::BeforeExecute(utils::Condition& c) {
  this->Args = &c;
  if (auto err = this->Param.Unmarshal(c.Params)) return err;
  return this->Param.Load(this->Issue());
}

}  // namespace tw::filter::ssq
