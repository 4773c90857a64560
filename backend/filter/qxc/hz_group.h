// The sum over chosen positions ("hz.g"): the numbers at the positions the
// user picked are added up and the combination passes when the sum lies in
// the range ("d" inverts).
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// The parameters ("p").
struct GroupParams {
  // "v": the chosen positions, counted from 1, in the order given.
  std::vector<std::int64_t> Value;
  // "r": accepted sums; 0~0 when absent.
  utils::Range Range;
  // "d": remove instead of keep.
  bool Delete = false;

  // Reads "v", "d" and "r" with the readers' own messages.
  tw::Error Unmarshal(const boost::json::value* p);
  // The range is not reversed and a position is chosen.
  bool Valid() const { return Range.Valid() && !Value.empty(); }
  bool In(std::int64_t sum) const { return Range.In(sum); }
  // "保留|位置=1,2,3|和值=10~15".
  std::string String() const;
};

class FilterHzGroup : public utils::Params {
 public:
  // The largest combination (kl8) has 20 numbers; one place to spare.
  static constexpr int kPositions = 21;

  // "无效范围设置 %s" with the reader's message for a malformed "v" or "r";
  // "无效过滤参数" when no position is chosen, the range is reversed or a
  // position lies outside 1 to kPositions.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return Pass(Value(b)); }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the sum, "f": " " and the text form} and the verdict.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const GroupParams& Limit() const { return limit; }

 private:
  // The sum of the numbers at the flagged positions.
  std::int64_t Value(const utils::ByteBuffer& b) const { return utils::SumBy(b.Numbers(), std::span<const bool>(checked)); }
  bool Pass(std::int64_t sum) const { return limit.In(sum) != limit.Delete; }

  GroupParams limit;
  std::array<bool, kPositions> checked{};
};

utils::ModuleNew FilterHzGroupNew();

}  // namespace tw::filter::qxc
