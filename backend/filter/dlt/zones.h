// The zones of the five-of-35 plus two game as its own conditions see them
// (see backend/filter/ssq/twozone.h for what each member means).
#pragma once

#include "backend/filter/utils/dlt/dlt.h"
#include "backend/lot/lot.h"

namespace tw::filter::dlt {

struct DltZones {
  using Codec = utils::dlt::code;
  static constexpr lot::ID kGame = lot::kDlt;
  static constexpr int kFrontMax = utils::dlt::kFrontMax;
  static constexpr int kBackMax = utils::dlt::kBackMax;
  static constexpr int kFrontPick = utils::dlt::kFrontPick;
  static constexpr int kBackPick = utils::dlt::kBackPick;
  static constexpr int kFrontBig = 18;
  static constexpr int kBackBig = 7;
  static constexpr const char* kKjGlFront = "前区命中范围";
  static constexpr const char* kKjGlBack = "后区命中范围";
};

}  // namespace tw::filter::dlt
