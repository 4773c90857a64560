// The option match condition ("hmpp"): how many positions of a combination
// hold one of the numbers or options the user picked, and whether that count
// is an accepted one. The ball games with one zone, the keno game and the
// single-match pools register it with their own table sizes.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::hmpp {

struct ParamsHmPp {
  std::vector<std::int64_t> Value;  // "v": accepted counts
  std::vector<std::int64_t> Code;   // "c": picked options
  std::vector<std::string> Title;   // "t": their titles
  bool Delete = false;              // "d"
  std::vector<bool> Hit;            // Len flags, set at the accepted counts
  std::vector<bool> HitCode;        // ValueLen flags, set at the picked options
  int Len = 0;                      // largest possible count + 1
  int ValueLen = 0;                 // largest option value + 1

  // Reads "d", "v" and "c" and the titles. "命中范围为空" for a "v" that is
  // missing or not a list, "命中范围有误: %d" for a count without a place;
  // "命中号码为空" and "命中号码有误: %d" for "c" alike; the JSON reader's
  // error for a member that is not an integer. No object is "命中范围为空".
  tw::Error Unmarshal(const boost::json::value* p);
  // Positions whose byte is a picked option; the marks 254 and 255 (an
  // unplayed match) never count.
  std::int64_t Count(utils::Numbers b) const {
    std::int64_t n = 0;
    for (std::uint8_t v : b) n += v < 254 && v < HitCode.size() && HitCode[v];
    return n;
  }
  // The count is accepted, whatever "d" says.
  bool In(utils::Numbers b) const { return Accepted(Count(b)); }
  bool Accepted(std::int64_t n) const { return n >= 0 && static_cast<std::size_t>(n) < Hit.size() && Hit[n]; }
  bool Valid() const { return !Value.empty(); }
  // "保留|01,02,03|0~2,5": the titles, then the accepted counts.
  std::string String() const;
};

class FilterHmPp : public utils::Params {
 public:
  FilterHmPp(int len, int valueLen) {
    limit.Len = len;
    limit.ValueLen = valueLen;
  }

  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.In(b.Numbers()) != limit.Delete; }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f", "v": the count, "r": accepted}; the verdict is "r".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const ParamsHmPp& Limit() const { return limit; }

 private:
  ParamsHmPp limit;
};

utils::ModuleNew FilterHmPpNew(int len, int valueLen);

}  // namespace tw::filter::hmpp
