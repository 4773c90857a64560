#include "backend/filter/utils/range_read.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "backend/filter/utils/stats/floatf/floatf.h"

namespace tw::filter::utils::rangeread {

namespace {

int Len(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

tw::Error JsonInt(const boost::json::value& v, std::string_view subject, std::int64_t& out) {
  switch (v.kind()) {
    case boost::json::kind::int64:
      out = v.get_int64();
      return {};
    case boost::json::kind::uint64:
      if (v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(v.get_uint64());
        return {};
      }
      return tw::Errorf("%.*s is out of the integer range", Len(subject), subject.data());
    case boost::json::kind::double_:
      return tw::Errorf("%.*s is not an integer number: %s", Len(subject), subject.data(),
                        PlainReal(v.get_double()).c_str());
    default:
      return tw::Errorf("%.*s doesn't contain number; it contains %s", Len(subject),
                        subject.data(), jsonf::KindName(v));
  }
}

std::int64_t JsonIntOrZero(const boost::json::value* v, std::string_view key) {
  const auto* m = Member(v, key);
  std::int64_t n = 0;
  if (m == nullptr || JsonInt(*m, "value", n)) return 0;
  return n;
}

double JsonRealOrZero(const boost::json::value* v, std::string_view key) {
  const auto* m = Member(v, key);
  if (m == nullptr) return 0;
  switch (m->kind()) {
    case boost::json::kind::int64: return static_cast<double>(m->get_int64());
    case boost::json::kind::uint64: return static_cast<double>(m->get_uint64());
    case boost::json::kind::double_: return m->get_double();
    default: return 0;
  }
}

bool Decimal(std::string_view s, std::int64_t& out) {
  // from_chars takes "-" itself but not "+"; "+-1" must still fail.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

tw::Error Real(std::string_view tok, double& out) {
  std::string_view s = tok;
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') s = {};
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ptr != s.data() + s.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return tw::Errorf("parsing \"%.*s\": invalid syntax", Len(tok), tok.data());
  }
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest tiny value or zero; overflow fails.
    std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(v)) {
      return tw::Errorf("parsing \"%.*s\": value out of range", Len(tok), tok.data());
    }
  }
  out = v;
  return {};
}

std::string PlainReal(double d) { return tw::floatf::Join(std::span<const double>(&d, 1), ""); }

}  // namespace tw::filter::utils::rangeread
