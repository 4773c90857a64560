/*
 * Turns the "co" value of a five-digit request into code text, which the shared reader then parses
 * with this game's codec, and supplies the digit functions behind the size grid and the partial
 * sums. Errors of the JSON reader are passed on unchanged.
 */
#include "backend/filter/p5/filter.h"

#include <boost/json/value.hpp>

#include "backend/filter/qxc/filter.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/p5/p5.h"

namespace tw::filter::p5 {

tw::Result<std::string> GetJsonCode(const boost::json::value* co) {
  if (co == nullptr || co->is_null()) return tw::Error("无效号码");
  if (co->is_string()) return std::string(co->get_string());
  if (!co->is_array()) return jsonf::ErrNotArray(*co);
  std::string out;
  for (const auto& position : co->get_array()) {
    if (!position.is_array()) return jsonf::ErrNotArray(position);
    auto numbers = jsonf::ToIntArray(position.get_array());
    if (!numbers) return numbers.error();
    for (std::int64_t n : *numbers) out += std::to_string(n);
    // The blank closes each position, so [[0,1],[2]] becomes "01 2 ".
    out += ' ';
  }
  return out;
}

std::int64_t FHitDzx(utils::Numbers b, const qxc::Grid& g) {
  std::int64_t big = 0, middle = 0, small = 0;
  for (std::uint8_t n : b) {
    if (n <= 2) {
      ++small;
    } else if (n <= 6) {
      ++middle;
    } else if (n <= 9) {
      ++big;
    }
  }
  // Digits 7,8,3,0,1 count 2, 1 and 2, so cells (0,2), (1,1) and (2,2) are added.
  return g.At(0, big) + g.At(1, middle) + g.At(2, small);
}

std::int64_t SumQ4(utils::Numbers b) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < b.size() && i < 4; ++i) s += b[i];
  return s;
}

std::int64_t SumH2(utils::Numbers b) {
  std::int64_t s = 0;
  // Index 3 is the fourth number: 1,2,3,4,5 gives 4 + 5 = 9.
  for (std::size_t i = 3; i < b.size() && i < 5; ++i) s += b[i];
  return s;
}

utils::FCode Filter::NewCode() { return utils::p5::NewFCode(); }

tw::Result<utils::FCode> Filter::NewFile(const boost::json::value* params) {
  return qxc::ReadCode(NewCode(), params, GetJsonCode);
}

}  // namespace tw::filter::p5
