// The three-digit games' conditions over two of the three digits: "emc" (the
// signed difference of two positions) and "s.em" (the two-digit number of two
// positions) are the number-space zone condition with a zone function of
// their own; "emzx" keeps codes that hold a chosen unordered digit pair.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/qxc/zone.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::p3 {

// "z"."i" picks the positions: 0 hundreds and tens, 1 hundreds and units,
// 2 tens and units. Compounds fall into zone 0.
class TwoPositionZone : public qxc::ZoneFunc {
 public:
  std::int64_t Fs(const utils::ByteBuffer&, std::int64_t) const override { return 0; }
  // Only the three position pairs exist.
  bool ValidIndex(std::int64_t index) const override { return index >= 0 && index <= 2; }

 protected:
  // The two digits that the index names; false for another index or a code
  // that is not three digits.
  static bool Pick(utils::Numbers b, std::int64_t index, int& first, int& second);
};

// The difference first - second + 9: zone 0-18 ("-9" ... "9").
class CodeEmc : public TwoPositionZone {
 public:
  std::int64_t Ds(utils::Numbers b, std::int64_t index) const override;
};

// The two-digit number 10 first + second: zone 0-99 ("00" ... "99").
class CodeEm : public TwoPositionZone {
 public:
  std::int64_t Ds(utils::Numbers b, std::int64_t index) const override;
};

// The texts of the code's unordered digit pairs, smaller digit first ("11",
// "12" for 112), each once.
std::vector<std::string> FZx2M(utils::Numbers b);

// The 55 pair titles "00", "01" ... "09", "11" ... "99".
const std::vector<std::string>& PairTitles();

class FilterZx2mValue : public utils::Params {
 public:
  // The flags "v" in title order; more flags than titles: "无效参数设置".
  tw::Error BeforeExecute(utils::Condition& c) override;
  // One of the code's pairs is chosen.
  bool Ds(utils::Numbers b) const;
  bool Execute(const utils::ByteBuffer& b) const override { return Ds(b.Numbers()) != limit_.Delete; }
  // Compounds never match: kept only in remove mode.
  bool ExecuteFs(const utils::ByteBuffer&) const override { return limit_.Delete; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the code's pairs, "f": the choice text, "r": the match};
  // the verdict is the match, whatever "d" says.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  qxc::BoolValue limit_;
  std::array<bool, 100> hit_{};  // by 10 x smaller digit + larger digit
};

utils::ModuleNew FilterZx2mValueNew();

}  // namespace tw::filter::p3
