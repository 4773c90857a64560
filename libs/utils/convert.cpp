#include "libs/utils/convert.h"

#include <boost/json/serialize.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "libs/utils/trim.h"

namespace tw::libs::utils {

namespace {

// %g with the shortest digits that read back to the same value: the
// exponent form when the decimal exponent is below -4 or at least 6.
std::string FormatReal(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(sci.ptr - buf));
  int exp = 0;
  auto e = s.find('e');
  std::string_view digits = s.substr(e + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), exp);
  if (exp < -4 || exp >= 6) return std::string(s);
  auto fix = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, fix.ptr);
}

}  // namespace

std::string GetString(const boost::json::value* v) {
  if (v == nullptr) return {};
  switch (v->kind()) {
    case boost::json::kind::null:
      return {};
    case boost::json::kind::string: {
      const auto& s = v->get_string();
      return std::string(s.data(), s.size());
    }
    case boost::json::kind::bool_:
      return v->get_bool() ? "true" : "false";
    case boost::json::kind::int64:
      return std::to_string(v->get_int64());
    case boost::json::kind::uint64:
      return std::to_string(v->get_uint64());
    case boost::json::kind::double_:
      return FormatReal(v->get_double());
    case boost::json::kind::array:
    case boost::json::kind::object:
      return boost::json::serialize(*v);
  }
  return {};
}

std::string GetString(std::string_view s) { return std::string(s); }

std::string GetString(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string GetString(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::int64_t GetInt(std::string_view s) {
  s = TrimSpace(s);
  // An optional sign, then decimal digits only.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-') return 0;
  }
  std::int64_t n = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || ptr != s.data() + s.size()) return 0;
  return n;
}

std::int64_t GetInt(const boost::json::value* v) {
  if (v == nullptr) return 0;
  switch (v->kind()) {
    case boost::json::kind::int64:
      return v->get_int64();
    case boost::json::kind::uint64: {
      auto u = v->get_uint64();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
      return static_cast<std::int64_t>(u);
    }
    case boost::json::kind::string: {
      const auto& s = v->get_string();
      return GetInt(std::string_view(s.data(), s.size()));
    }
    default:
      return GetInt(std::string_view(GetString(v)));
  }
}

std::string WithThousands(std::int64_t n) {
  const std::string digits = std::to_string(n);
  const std::size_t sign = n < 0 ? 1 : 0;
  std::string out = digits.substr(0, sign);
  const std::size_t len = digits.size() - sign;
  for (std::size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[sign + i];
  }
  return out;
}

}  // namespace tw::libs::utils
