// The strict readers and plain writers every filter record is built from.
// A reader never repairs: a value of another JSON type than the record holds
// raises TypeError naming the key; "missing or null" is one case, answered
// by the caller's default or by a failure where the key is required.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/utils/errors.h"

namespace tw::ui::filter {

namespace json = boost::json;
using Map = json::object;
using Ints = std::vector<std::int64_t>;

// Raises TypeError for key: "<key>: <what>".
[[noreturn]] void typeFail(std::string_view key, std::string_view what);

// The value under key, nullptr when it is missing or null.
const json::value* found(const Map& m, std::string_view key);

// Conversions of one present value; key names it in the failure.
const Map& asMap(const json::value& v, std::string_view key);
bool asBool(const json::value& v, std::string_view key);
std::int64_t asInt(const json::value& v, std::string_view key);
double asReal(const json::value& v, std::string_view key);  // any JSON number
std::string asText(const json::value& v, std::string_view key);
Ints asInts(const json::value& v, std::string_view key);
std::vector<bool> asBools(const json::value& v, std::string_view key);
std::vector<std::string> asTexts(const json::value& v, std::string_view key);
std::vector<Ints> asIntLists(const json::value& v, std::string_view key);

// A nested record read by its own fromMap.
template <class R>
R asRecord(const json::value& v, std::string_view key) {
  return R::fromMap(asMap(v, key));
}
template <class R>
std::vector<R> asRecords(const json::value& v, std::string_view key) {
  if (!v.is_array()) typeFail(key, "not a list");
  std::vector<R> out;
  out.reserve(v.get_array().size());
  for (const auto& e : v.get_array()) out.push_back(R::fromMap(asMap(e, key)));
  return out;
}

// The value under key converted, or def when it is missing or null.
template <class F, class T>
T readOr(const Map& m, std::string_view key, F conv, T def) {
  const json::value* v = found(m, key);
  return v == nullptr ? def : static_cast<T>(conv(*v, key));
}
// The value under key converted; a missing or null key fails the read.
template <class F>
auto need(const Map& m, std::string_view key, F conv) {
  const json::value* v = found(m, key);
  if (v == nullptr) typeFail(key, "missing");
  return conv(*v, key);
}

// Writers: fresh JSON lists.
json::array ints(const Ints& v);
json::array bools(const std::vector<bool>& v);
json::array texts(const std::vector<std::string>& v);
json::array intLists(const std::vector<Ints>& v);
template <class R>
json::array maps(const std::vector<R>& rows) {
  json::array a;
  a.reserve(rows.size());
  for (const auto& r : rows) a.emplace_back(r.toMap());
  return a;
}

// Summary pieces.
// "删除" when drop, else "保留".
std::string keepWord(bool drop);
// The values in decimal joined by sep, in stored order.
std::string joined(const Ints& v, std::string_view sep = ",");
// Runs of values rising by one, in stored order: 1,2,3,5 → "1~3,5";
// 3,2,1 stays "3,2,1"; an empty list is an empty text.
std::string runText(const Ints& v);
// The shortest decimal text that reads back to v, with ".0" for whole values.
std::string realText(double v);
// The 0-based indices of the true entries joined by ", ".
std::string getTrueIndices(const std::vector<bool>& v);

}  // namespace tw::ui::filter
