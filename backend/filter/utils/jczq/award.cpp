#include "backend/filter/utils/jczq/award.h"

#include <cmath>

#include "backend/filter/utils/jczq/pass.h"

namespace tw::filter::utils::jczq {

// In this order in double precision, doubling after the division.
double Bonus(double p) {
  double v = p * 100;
  v = v + 0.45;
  v = std::trunc(v) / 100 * 2;
  return v < 2 ? 2 : v;
}

std::string FormatFloatArray(std::span<const double> sps) { return dc::JoinFixed(sps, 2); }

const dc::AwardFunc& Award() {
  static const dc::AwardFunc rule{&Bonus, 2, " * 2", &Passes()};
  return rule;
}

}  // namespace tw::filter::utils::jczq
