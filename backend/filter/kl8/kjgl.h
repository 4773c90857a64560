// "kjgl" of the keno-type game: against how many past draws of the window
// a bet shares an accepted number of numbers, and whether that count lies
// in the range ("d" removes instead of keeping). The window is read once
// per run into rows of 81 flags.
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/ssq/twozone.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/param_filter.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::filter::kl8 {

struct ParamsKjGl {
  static constexpr std::size_t kCounts = 21;
  // One past draw: flag n set when number n was drawn (flag 0 never).
  using Row = std::array<std::uint8_t, 81>;

  std::array<bool, kCounts> Hit{};  // the accepted hit counts 0-20
  std::vector<std::int64_t> Value;  // "v"
  // "q", else the latest "t" draws; a limit of 0 is the latest 3.
  lot::QueryArgs Query = ssq::LatestDraws(3);
  utils::Range Count;   // "c": accepted number of counting draws
  bool Delete = false;  // "d"

  // No object reads nothing. "命中范围为空" for a "v" that is missing, not a
  // list or empty, "命中范围有误: %d" for a count outside 0-20; the range
  // reader's messages for "c".
  tw::Error Unmarshal(const boost::json::value* p);
  // The rows of the window before issue (0: the latest draws); a query of
  // another kind than the latest draws has no limit.
  tw::Error Load(std::int64_t issue);
  // The draws with which the bet shares an accepted number of numbers (a
  // repeated number counts each time).
  std::int64_t Num(utils::Numbers b) const {
    std::int64_t n = 0;
    for (const Row& row : his) {
      std::size_t h = 0;
      for (std::uint8_t v : b) h += v < row.size() ? row[v] : 0;
      n += h < kCounts && Hit[h];
    }
    return n;
  }
  bool In(utils::Numbers b) const { return Count.In(Num(b)); }
  bool Valid() const { return !Value.empty(); }
  // "保留|近3期|0,1|1~3".
  std::string String() const;
  const std::vector<Row>& Rows() const { return his; }

 private:
  std::vector<Row> his;
};

class FilterKjGl : public utils::ParamFilter<ParamsKjGl> {
 public:
  // Reads the parameters, then the window before the request's "ss".
  tw::Error BeforeExecute(utils::Condition& c) override;
};

}  // namespace tw::filter::kl8
