// The fixed-odds match bet's award rule.
#pragma once

#include <span>
#include <string>

#include "backend/filter/utils/dc/award.h"

namespace tw::filter::utils::jczq {

// trunc(p x 100 + 0.45) / 100 x 2, at least 2: one 2-unit bet.
double Bonus(double p);
// The SPs with two decimals joined by "*"; "" for none.
std::string FormatFloatArray(std::span<const double> sps);
// "(%s * 2) * %d" with the fixed-odds table.
const dc::AwardFunc& Award();

}  // namespace tw::filter::utils::jczq
