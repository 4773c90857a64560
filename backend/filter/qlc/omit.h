// The omission dimensions of the seven-of-30 game: the seven drawn numbers
// without the special number.
#pragma once

#include "backend/filter/ssq/omit/omit.h"

namespace tw::filter::qlc {

class HitQlc : public ssq::omit::NumberDim {
 public:
  HitQlc() : NumberDim("qlc", 30, 7, 0, 7) {}
};
// Adds every number of the list.
class HitQlcHz : public ssq::omit::ValueDim {
 public:
  HitQlcHz() : ValueDim("qlc_hz", Kind::kSum, 30, 7, 0) {}
};
class Hit2M : public ssq::omit::TupleDim {
 public:
  Hit2M() : TupleDim("2m", 30, 7, 2, {0, 1, 2, 3, 4, 5, 6}) {}
};

}  // namespace tw::filter::qlc
