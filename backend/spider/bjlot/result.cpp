/*
 * Converts betting results between parsed JSON and two types: one holding a single outcome, the
 * other a set of number lists. Reading checks the JSON type of each known key and reports a
 * mismatch as an error; writing leaves out empty lists and a zero Lose.
 */
#include "backend/spider/bjlot/result.h"

#include <utility>

#include "backend/filter/utils/jsonf/jsonf.h"

namespace tw::spider::bjlot {

namespace bj = boost::json;

tw::Error Result::Unmarshal(const bj::value* v) {
  if (v == nullptr) return tw::Error("JSON 值为空，期望 JSON 对象");
  if (!v->is_object()) return tw::Error(std::string("类型错误，期望 JSON 对象，实际为 ") + jsonf::KindName(*v));
  const auto& o = v->get_object();
  // Defaults for absent keys, set only once the input is known to be an object. A key that is
  // present with null is a type error, not a default.
  Win.clear();
  SP = 1;
  if (const auto* w = o.if_contains("v")) {
    if (!w->is_string()) return tw::Error("字段 'v' 类型错误，期望字符串类型");
    Win = std::string(w->get_string());
  }
  if (const auto* s = o.if_contains("s")) {
    if (!s->is_number()) return tw::Error("字段 's' 类型错误，期望数字类型");
    SP = s->to_number<double>();
  }
  return {};
}

void Result::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("v");
  w.String(Win);
  w.Key("s");
  w.Double(SP);
  if (Lose != 0) {
    w.Key("l");
    w.Int(Lose);
  }
  w.EndObject();
}

namespace {

// S is SpItem or const SpItem.
template <class S, class F>
void ForEachList(S& s, F&& f) {
  // The one table of keys and fields, used for both reading and writing; its order is the order of
  // the output.
  f("spf", s.Spf);
  f("cbf", s.Cbf);
  f("jqs", s.Jqs);
  f("sxp", s.Sxp);
  f("bqc", s.Bqc);
  f("sf", s.SF);
  f("rsp", s.Rsp);
}

}  // namespace

tw::Error SpItem::Unmarshal(const bj::value* v) {
  if (v == nullptr || !v->is_object()) return tw::Error("无效SP数据");
  const auto& o = v->get_object();
  tw::Error err;
  ForEachList(*this, [&](const char* key, std::vector<double>& list) {
    // Clearing comes before the error check, so lists after a bad one are emptied too. The return
    // ends only this list; err makes the remaining calls skip their input.
    list.clear();
    const auto* m = o.if_contains(key);
    if (err || m == nullptr || m->is_null()) return;
    if (!m->is_array()) {
      err = tw::Error(std::string("无效SP数据: ") + key);
      return;
    }
    for (const auto& d : m->get_array()) {
      if (!d.is_number()) {
        err = tw::Error(std::string("无效SP数据: ") + key);
        return;
      }
      // Values before a bad element stay: [1.5, "x"] fails with 1.5 in the list.
      list.push_back(d.to_number<double>());
    }
  });
  return err;
}

void SpItem::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  ForEachList(*this, [&](const char* key, const std::vector<double>& list) {
    if (list.empty()) return;
    w.Key(key);
    w.BeginArray();
    for (double d : list) w.Double(d);
    w.EndArray();
  });
  w.EndObject();
}

}  // namespace tw::spider::bjlot
