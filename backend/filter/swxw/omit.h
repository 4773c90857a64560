// The omission dimensions of the five-of-15 game.
#pragma once

#include "backend/filter/ssq/omit/omit.h"

namespace tw::filter::swxw {

class Hit15x5 : public ssq::omit::NumberDim {
 public:
  Hit15x5() : NumberDim("15x5", 15, 5, 0, 5) {}
};
// Adds every number of the list.
class HitSum : public ssq::omit::ValueDim {
 public:
  HitSum() : ValueDim("yl.sum", Kind::kSum, 15, 5, 0) {}
};
class Hit2M : public ssq::omit::TupleDim {
 public:
  Hit2M() : TupleDim("15x5.2m.2", 15, 5, 2, {0, 1, 2, 3, 4}) {}
};
class Hit3M : public ssq::omit::TupleDim {
 public:
  Hit3M() : TupleDim("15x5.3m.2", 15, 5, 3, {0, 1, 2, 3, 4}) {}
};
class Hit4M : public ssq::omit::TupleDim {
 public:
  Hit4M() : TupleDim("4m", 15, 5, 4, {0, 1, 2, 3, 4}) {}
};

}  // namespace tw::filter::swxw
