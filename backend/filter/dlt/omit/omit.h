// The omission dimensions of the five-of-35 plus two game: five front
// numbers (places 0-4, ascending) and two back numbers (places 5-6).
#pragma once

#include "backend/filter/ssq/omit/omit.h"

namespace tw::filter::dlt::omit {

using ssq::omit::NumberDim;
using ssq::omit::TupleDim;
using ssq::omit::ValueDim;

// The last two arguments are a half-open range of places: 0 to 5 covers places 0-4, the five
// fronts.
class HitDlt1 : public NumberDim {
 public:
  HitDlt1() : NumberDim("dlt_1", 35, 5, 0, 5) {}
};
// Places 5 and 6 together, so both back numbers count.
class HitDltHq : public NumberDim {
 public:
  HitDltHq() : NumberDim("dlt_2", 12, 2, 5, 7) {}
};
// Place 5 alone, the smaller back number; the pick size stays 2 because the zone still draws two.
class HitDltHq1 : public NumberDim {
 public:
  HitDltHq1() : NumberDim("dlt_2_1", 12, 2, 5, 6) {}
};
// Place 6 alone, the larger back number.
class HitDltHq2 : public NumberDim {
 public:
  HitDltHq2() : NumberDim("dlt_2_2", 12, 2, 6, 7) {}
};
class HitDltSum : public ValueDim {
 public:
  HitDltSum() : ValueDim("dlt_sum", Kind::kSum, 35, 5, 5) {}
};
class HitKd : public ValueDim {
 public:
  HitKd() : ValueDim("yl.kd", Kind::kSpan, 35, 5, 5) {}
};
// Pairs among the five front places, C(5,2) = 10 of them in a draw.
class Hit2M : public TupleDim {
 public:
  Hit2M() : TupleDim("dlt_2m", 35, 5, 2, {0, 1, 2, 3, 4}) {}
};
class Hit2MHq : public TupleDim {
 public:
  Hit2MHq() : TupleDim("dlt_2m.hq.2", 12, 2, 2, {5, 6}) {}
};
// Triples among the same five places, again C(5,3) = 10 in a draw.
class Hit3M : public TupleDim {
 public:
  Hit3M() : TupleDim("dlt_3m", 35, 5, 3, {0, 1, 2, 3, 4}) {}
};

}  // namespace tw::filter::dlt::omit
