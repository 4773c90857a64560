// The zones of the six-of-33 plus one game as its own conditions see them
// (see twozone.h for what each member means).
#pragma once

#include "backend/filter/utils/ssq/ssq.h"
#include "backend/lot/lot.h"

namespace tw::filter::ssq {

struct SsqZones {
  using Codec = utils::ssq::code;
  static constexpr lot::ID kGame = lot::kSsq;
  static constexpr int kFrontMax = utils::ssq::kRedMax;
  static constexpr int kBackMax = utils::ssq::kBlueMax;
  static constexpr int kFrontPick = utils::ssq::kRedPick;
  static constexpr int kBackPick = utils::ssq::kBluePick;
  static constexpr int kFrontBig = 17;
  static constexpr int kBackBig = 9;
  // One list name for both count lists of the draw-history condition.
  static constexpr const char* kKjGlFront = "命中范围";
  static constexpr const char* kKjGlBack = "命中范围";
};

}  // namespace tw::filter::ssq
