// "mzfb" (命中分布): a candidate is scored against every bet of the reference
// files, and for each active hit value h the number of reference bets that
// share exactly h numbers with it must lie in the hit value's range; a
// tolerance ("e") allows some hit values outside their normal range, fewer
// outside their wider one.
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/hit.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::kl8 {

struct MzFbConfig {
  // Counters of the shared-number counts a candidate can reach: 0-80.
  using Histogram = std::array<std::int64_t, utils::kl8::kMax + 1>;

  utils::ErrorRange Error;           // "e"
  std::vector<utils::HitValue> Hit;  // "h", the active ones only
  utils::FCode File;                 // the reference bets, binary form
  utils::FCode (*NewFCode)() = nullptr;
  std::vector<std::string> file;     // names of the files read

  // "未激活命中参数" without an active hit value (or without parameters),
  // "命中范围有误: %d" for a hit count outside the 520 counters, the file
  // readers' and the codec's messages, "号码为空" without reference bets.
  tw::Error Unmarshal(const boost::json::value* p);
  // Per shared-number count, how many reference bets share that many
  // numbers with the candidate (either form).
  Histogram Count(const utils::ByteBuffer& b) const;
  // The hit values outside their normal and, of those, their wider range.
  utils::FaultTally Misses(const Histogram& hist) const;
  bool CheckHit(const utils::ByteBuffer& b) const;

 private:
  // The reference bets as bit sets, made once when the files are read.
  std::vector<utils::kl8::Mask> masks_;
};

class FilterMzFb : public utils::Params {
 public:
  explicit FilterMzFb(utils::FCode (*newFCode)()) : NewFCode(newFCode) {}

  MzFbConfig limit;
  utils::FCode (*NewFCode)();

  tw::Error BeforeExecute(utils::Condition& c) override;
  // Judged on the candidate's bit set; the candidate is not changed.
  bool Execute(const utils::ByteBuffer& b) const override;
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": one object per active hit value, "f": "1~3,0~2=k,j"}
  // and the verdict of the tolerance.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;
};

}  // namespace tw::filter::kl8
