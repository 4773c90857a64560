// "kjgl" of the seven-position game: against how many past draws of the
// window a single hits an accepted number of positions 1-6 ("vr") together
// with an accepted hit of the seventh ("vb"), and whether that count of
// draws lies in the range "c" ("d" removes instead of keeping).
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/param_filter.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

struct ParamsKjGl {
  static constexpr std::size_t kCounts = 8;
  static constexpr std::size_t kLastAt = 60;
  // One past draw: counter 10p + n when position p+1 (p = 0..5) holds digit
  // n, counter 60 + n when the seventh number is n.
  using Row = std::array<std::uint8_t, kLastAt + 15>;

  std::array<bool, kCounts> HitR{};
  std::array<bool, kCounts> HitB{};
  std::vector<std::int64_t> ValueR;  // "vr": accepted hits of positions 1-6
  std::vector<std::int64_t> ValueB;  // "vb": accepted hits of the seventh
  // "q", else the latest "t" draws (3 when "t" is below 1).
  lot::QueryArgs Query;
  utils::Range Count;   // "c": accepted number of matching draws; 0~0 without it
  bool Delete = false;  // "d"

  // No object reads nothing (and the module refuses it). "命中范围为空" for a
  // "vr" or "vb" that is missing, not a list or empty, "命中范围有误: %d" for
  // a hit count outside 0-7; the JSON reader's and range reader's messages.
  tw::Error Unmarshal(const boost::json::value* p);
  // The rows of the window before issue (0: the latest draws).
  tw::Error Load(std::int64_t issue);
  // The draws whose hit pair is accepted. A digit of 10-14 at positions 1-6,
  // which the codec can read, hits nothing there.
  std::int64_t Num(utils::Numbers c) const {
    if (c.size() < 7) return 0;
    std::int64_t n = 0;
    for (const Row& row : his) {
      std::size_t f = 0;
      for (std::size_t p = 0; p < 6; ++p) f += c[p] <= 9 ? row[10 * p + c[p]] : 0;
      const std::size_t s = c[6] <= 14 ? row[kLastAt + c[6]] : 0;
      n += HitR[f] && HitB[s];
    }
    return n;
  }
  bool In(utils::Numbers c) const { return Count.In(Num(c)); }
  bool Valid() const { return !ValueR.empty(); }
  // "保留|近3期|[5,6] + [0,1]|1~3".
  std::string String() const;
  const std::vector<Row>& Rows() const { return his; }

 private:
  std::vector<Row> his;
};

class FilterKjGl : public utils::ParamFilter<ParamsKjGl> {
 public:
  // Reads the parameters ("命中范围为空" for none), then loads the window
  // before the request's "ss".
  tw::Error BeforeExecute(utils::Condition& c) override;
};

utils::ModuleNew FilterKjGlNew();

}  // namespace tw::filter::qxc
