#include "libs/utils/parseint.h"

#include <string>

#include "libs/utils/quote.h"

namespace tw::libs::utils {

tw::Result<std::int64_t> ParseInt(std::string_view text) {
  auto syntax = [&] { return tw::Error("strconv.ParseInt: parsing " + Quote(text) + ": invalid syntax"); };
  auto range = [&] { return tw::Error("strconv.ParseInt: parsing " + Quote(text) + ": value out of range"); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return syntax();
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |INT64_MIN|
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return syntax();
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (kLimit - d) / 10) return range();
    n = n * 10 + d;
  }
  if (!neg && n == kLimit) return range();
  return neg ? static_cast<std::int64_t>(0 - n) : static_cast<std::int64_t>(n);
}

}  // namespace tw::libs::utils
