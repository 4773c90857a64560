// "sort.hot" (排序 - 冷热) of "kl8": the whole set ordered by a hot/cold
// weight of its numbers from the single-number omission statistics at the
// draw before the request's issue, the smallest weight sum first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "backend/filter/omit/omit.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/fcode.h"
#include "backend/lot/lot.h"

namespace tw::filter::kl8 {

class HotBy {
 public:
  // Indexed by number 1-80 (entry 0 is 0): hit count, mean omission and
  // current omission, each over the largest of all numbers; a current
  // omission of 0 (drawn last) reads 0.03.
  std::array<double, 81> Count{}, Avg{}, Value{};

  // Fills the lists from the statistics (one entry per number).
  void Fill(const omit::Item& s);
  // -(C log2 C + A log2 A + V log2 V); not a number when a value is 0 (a
  // number never hit, or a largest value of 0).
  double Ratio(int n) const;
  // Whether a's Ratio sum is smaller than b's, each summed over its own
  // numbers; false when either sum is not a number.
  bool By(const utils::ByteBuffer& a, const utils::ByteBuffer& b) const;
  // The Ratio sum with every x log2 x of a 0 taken as its limit 0, so scores
  // of all bets compare; numbers outside 1-80 add 0.
  double Score(std::span<const std::uint8_t> numbers) const {
    double s = 0;
    for (std::uint8_t n : numbers) s += n < term_.size() ? term_[n] : 0.0;
    return s;
  }

 private:
  double Sum(std::span<const std::uint8_t> numbers) const;
  std::array<double, 81> term_{};
};

class FilterSortHot : public utils::FilterVoid {
 public:
  FilterSortHot(lot::ID id, std::shared_ptr<const omit::Hit> ht, std::shared_ptr<utils::Code> co)
      : ID(id), Ht(std::move(ht)), Co(std::move(co)) {}
  lot::ID ID;
  std::shared_ptr<const omit::Hit> Ht;
  std::shared_ptr<utils::Code> Co;

  // One score per bet, then ascending (equal scores keep set order). The
  // store's errors, "未发现前期数据: ..." without an earlier draw, or "%d 期遗
  // 漏数据空白" without statistics for it; the set is then left as it was.
  tw::Error ExecuteMulti(utils::FCode& set) override;
};

}  // namespace tw::filter::kl8
