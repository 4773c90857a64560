// "lhjj" of the keno-type game: how many of a bet's neighbour gaps (func.h)
// have one of the chosen sizes, and whether that count is accepted ("d"
// removes instead of keeping).
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/kl8/func.h"
#include "backend/filter/utils/param_filter.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::kl8 {

struct ParamsLhJj {
  std::vector<std::int64_t> Value;  // "v": accepted counts of chosen gaps
  std::vector<std::int64_t> Code;   // "c": the chosen gap sizes
  bool Delete = false;              // "d"
  std::array<bool, 21> Hit{};       // counts 0-20
  std::array<bool, 81> HitCode{};   // gap sizes 0-80

  // "命中范围为空" for a "v" that is missing, not a list or empty, "命中号码为空"
  // the same for "c"; "命中范围有误: %d" and "命中号码有误: %d" for a value
  // beyond its table. No object (or a missing "p") is "命中范围为空".
  tw::Error Unmarshal(const boost::json::value* p);
  // The gaps whose size is chosen; sizes outside 0-80 are not chosen.
  std::int64_t Num(utils::Numbers b) const {
    GapBuffer g;
    const std::size_t n = Gaps(b, g);
    std::int64_t hits = 0;
    for (std::size_t i = 0; i < n; ++i) hits += g[i] >= 0 && g[i] < static_cast<int>(HitCode.size()) && HitCode[g[i]];
    return hits;
  }
  // A count beyond the table (a bet of more than 20 numbers) is not accepted.
  bool In(utils::Numbers b) const {
    const std::int64_t n = Num(b);
    return n < static_cast<std::int64_t>(Hit.size()) && Hit[static_cast<std::size_t>(n)];
  }
  bool Valid() const { return !Value.empty(); }
  // "保留|0~2,5".
  std::string String() const;
};

class FilterLhJj : public utils::ParamFilter<ParamsLhJj> {
 public:
  tw::Error BeforeExecute(utils::Condition& c) override;
};

}  // namespace tw::filter::kl8
