// The award rule of the single-match pools: the money of a winning bet from
// the product of its SPs, with the formula text shown beside it, and the
// SP of one option in a match-bet SP record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "backend/filter/utils/dc/pass.h"
#include "backend/filter/utils/jc/code.h"
#include "backend/spider/bjlot/result.h"

namespace tw::filter::utils::dc {

// trunc(p x 1.3 x 100 + 0.45) / 100, at least 2: one 2-unit bet.
double Bonus(double p);
// The SPs with six decimals joined by "*"; "" for none.
std::string FormatFloatArray(std::span<const double> sps);
// The SPs with the given decimals joined by "*".
std::string JoinFixed(std::span<const double> sps, int decimals);

// The bonus of one 2-unit bet from the product of its SPs.
using BonusFunc = double (*)(double);

// A game's award rule.
struct AwardFunc {
  BonusFunc One = nullptr;       // the bonus of one bet from its SP product
  int Decimals = 6;              // of the SPs in the formula text
  const char* Factor = "";       // what the formula multiplies the SPs by
  const PassTable* Pass = nullptr;

  // The money of a winning bet from its SPs (in item order) and multiple:
  // One of their product (0 for none) times the multiple.
  double Bonus(std::span<const double> sps, std::int64_t mul) const;
  // "(SP*SP<Factor>) * MUL".
  std::string Text(std::span<const double> sps, std::int64_t mul) const;
};

// The single-match rule: "(%s * 2 * 0.65) * %d" with the single-match table.
const AwardFunc& Award();

// The SP of an option in a match-bet record: 1 without a record, for a list
// of the wrong length and for plays the record has no values for.
double GetJcZqSp(const spider::bjlot::SpItem* sp, jc::CodeType play, std::string_view option);

}  // namespace tw::filter::utils::dc
