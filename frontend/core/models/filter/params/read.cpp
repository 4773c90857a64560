/*
 * Checks JSON values strictly on the way in, writes lists on the way out, and formats the pieces
 * summaries are made of. A record's fromMap passes one of the as... functions to readOr or need,
 * which look the key up through found and convert only a present value. Each mismatch ends in
 * typeFail, so a failed read leaves by exception and no half-read record is returned.
 */
#include "frontend/core/models/filter/params/read.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tw::ui::filter {

void typeFail(std::string_view key, std::string_view what) {
  throw utils::TypeError("\"" + std::string(key) + "\": " + std::string(what));
}

const json::value* found(const Map& m, std::string_view key) {
  const json::value* v = m.if_contains(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

// The result refers into v, so it must not outlive the JSON value it came from.
const Map& asMap(const json::value& v, std::string_view key) {
  if (!v.is_object()) typeFail(key, "not a map");
  return v.get_object();
}

bool asBool(const json::value& v, std::string_view key) {
  if (!v.is_bool()) typeFail(key, "not a truth value");
  return v.get_bool();
}

std::int64_t asInt(const json::value& v, std::string_view key) {
  if (v.is_int64()) return v.get_int64();
  // Beyond the signed maximum the cast could not keep the value, so 2^63 is refused. Doubles are
  // refused too, even a whole one such as 3.0.
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v.get_uint64());
  }
  typeFail(key, "not an integer");
}

double asReal(const json::value& v, std::string_view key) {
  if (v.is_double()) return v.get_double();
  // Integers beyond 2^53 may be rounded here, since a double cannot hold each of them exactly.
  if (v.is_int64()) return static_cast<double>(v.get_int64());
  if (v.is_uint64()) return static_cast<double>(v.get_uint64());
  typeFail(key, "not a number");
}

std::string asText(const json::value& v, std::string_view key) {
  if (!v.is_string()) typeFail(key, "not a text");
  return std::string(v.get_string());
}

namespace {

// Elements are converted under the list's own key, so a failure names the list but not the index.
// One bad element fails the whole list.
template <class T, class F>
std::vector<T> listOf(const json::value& v, std::string_view key, F conv) {
  if (!v.is_array()) typeFail(key, "not a list");
  std::vector<T> out;
  out.reserve(v.get_array().size());
  for (const auto& e : v.get_array()) out.push_back(conv(e, key));
  return out;
}

}  // namespace

Ints asInts(const json::value& v, std::string_view key) { return listOf<std::int64_t>(v, key, asInt); }
std::vector<bool> asBools(const json::value& v, std::string_view key) { return listOf<bool>(v, key, asBool); }
std::vector<std::string> asTexts(const json::value& v, std::string_view key) {
  return listOf<std::string>(v, key, asText);
}
std::vector<Ints> asIntLists(const json::value& v, std::string_view key) { return listOf<Ints>(v, key, asInts); }

json::array ints(const Ints& v) {
  json::array a;
  a.reserve(v.size());
  for (auto x : v) a.emplace_back(x);
  return a;
}

json::array bools(const std::vector<bool>& v) {
  json::array a;
  a.reserve(v.size());
  for (bool x : v) a.emplace_back(x);
  return a;
}

json::array texts(const std::vector<std::string>& v) {
  json::array a;
  a.reserve(v.size());
  for (const auto& x : v) a.emplace_back(x);
  return a;
}

json::array intLists(const std::vector<Ints>& v) {
  json::array a;
  a.reserve(v.size());
  for (const auto& x : v) a.emplace_back(ints(x));
  return a;
}

std::string keepWord(bool drop) { return drop ? "删除" : "保留"; }

std::string joined(const Ints& v, std::string_view sep) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += sep;
    s += std::to_string(v[i]);
  }
  return s;
}

std::string runText(const Ints& v) {
  std::string s;
  std::size_t i = 0;
  while (i < v.size()) {
    // j walks to the end of the run that starts at i. For 1,1,2 the first run is the lone 1,
    // because the next value is not 2, and the second is 1~2, giving "1,1~2".
    std::size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    if (!s.empty()) s += ',';
    s += std::to_string(v[i]);
    if (j > i) {
      s += '~';
      s += std::to_string(v[j]);
    }
    i = j + 1;
  }
  return s;
}

std::string realText(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : v > 0 ? "Infinity" : "-Infinity";
  // Fixed notation can be long: the largest double has 309 digits, and the smallest ones need over
  // 320 characters, so a usual short buffer would not do.
  char buf[400];
  // Fixed notation: summaries show 100000000.0, never 1e+08.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string t(buf, static_cast<std::size_t>(r.ptr - buf));
  // Whole values come out of to_chars without a point: 5 becomes "5" and then "5.0".
  if (t.find('.') == std::string::npos) t += ".0";
  return t;
}

std::string getTrueIndices(const std::vector<bool>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i]) continue;
    if (!s.empty()) s += ", ";
    s += std::to_string(i);
  }
  return s;
}

}  // namespace tw::ui::filter
