#include "backend/filter/utils/jczq/award.h"

#include <cmath>

#include "backend/filter/utils/jczq/pass.h"
#include "backend/filter/utils/stats/floatf/floatf.h"

namespace tw::filter::utils::jczq {

// In this order in double precision, doubling after the division.
double Bonus(double p) {
  double v = p * 100;
  v = v + 0.45;
  v = std::trunc(v) / 100 * 2;
  return v < 2 ? 2 : v;
}

std::string FormatFloatArray(std::span<const double> sps) { return dc::JoinFixed(sps, 2); }

namespace {

double RuleBonus(std::span<const double> sps, std::int64_t mul) {
  return Bonus(floatf::Product(sps)) * static_cast<double>(mul);
}

std::string RuleText(std::span<const double> sps, std::int64_t mul) {
  std::string s = "(";
  s += FormatFloatArray(sps);
  s += " * 2) * ";
  s += std::to_string(mul);
  return s;
}

}  // namespace

const dc::AwardFunc& Award() {
  static const dc::AwardFunc rule{RuleBonus, RuleText, &Passes()};
  return rule;
}

}  // namespace tw::filter::utils::jczq
