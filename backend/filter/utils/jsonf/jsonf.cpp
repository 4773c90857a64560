#include "backend/filter/utils/jsonf/jsonf.h"

#include <limits>

namespace tw::jsonf {

const char* KindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return v.get_bool() ? "true" : "false";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_: return "number";
    case boost::json::kind::string: return "string";
    case boost::json::kind::array: return "array";
    case boost::json::kind::object: return "object";
  }
  return "unknown";
}

tw::Error ErrNotArray(const boost::json::value& v) {
  return tw::Errorf("value doesn't contain array; it contains %s", KindName(v));
}

namespace {

tw::Error ReadInt(const boost::json::value& v, size_t index, std::int64_t& out) {
  switch (v.kind()) {
    case boost::json::kind::int64:
      out = v.get_int64();
      return {};
    case boost::json::kind::uint64:
      if (v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(v.get_uint64());
        return {};
      }
      return tw::Errorf("value at index %zu is out of the integer range", index);
    case boost::json::kind::double_:
      return tw::Errorf("value at index %zu is not an integer number: %.17g", index, v.get_double());
    default:
      return tw::Errorf("value at index %zu doesn't contain number; it contains %s", index,
                        KindName(v));
  }
}

}  // namespace

tw::Result<std::vector<std::uint8_t>> ToByteArray(const boost::json::array& values) {
  std::vector<std::uint8_t> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::int64_t n = 0;
    if (auto err = ReadInt(values[i], i, n)) return err;
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

tw::Result<std::vector<std::int64_t>> ToIntArray(const boost::json::array& values) {
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    std::int64_t n = 0;
    if (auto err = ReadInt(values[i], i, n)) return err;
    out.push_back(n);
  }
  return out;
}

tw::Result<std::vector<std::string>> ToStringArray(const boost::json::array& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const auto* s = values[i].if_string();
    if (s == nullptr) {
      return tw::Errorf("value at index %zu doesn't contain string; it contains %s", i,
                        KindName(values[i]));
    }
    out.emplace_back(s->data(), s->size());
  }
  return out;
}

tw::Result<std::vector<bool>> ToBoolArray(const boost::json::array& values) {
  std::vector<bool> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const auto* b = values[i].if_bool();
    if (b == nullptr) {
      return tw::Errorf("value at index %zu doesn't contain bool; it contains %s", i,
                        KindName(values[i]));
    }
    out.push_back(*b);
  }
  return out;
}

boost::json::value StringA(std::span<const std::string> texts, boost::json::storage_ptr sp) {
  boost::json::array arr(sp);
  arr.reserve(texts.size());
  for (const auto& t : texts) arr.emplace_back(boost::json::string_view(t.data(), t.size()));
  return boost::json::value(std::move(arr));
}

}  // namespace tw::jsonf
