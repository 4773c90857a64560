// The group number match ("zxpp") of the three-digit games: the user ticks
// digits 0-9, and codes made only of ticked digits (in any order, repeats
// included) are kept, or removed with "d".
#pragma once

#include <array>

#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::p3 {

class FilterZxNmValue : public utils::Params {
 public:
  // "无效参数设置" for more than ten digit flags.
  tw::Error BeforeExecute(utils::Condition& c) override;
  // Whether every digit of the code is ticked.
  bool Ds(utils::Numbers d) const {
    if (d.size() < 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
      if (d[i] > 9 || !hit_[d[i]]) return false;
    }
    return true;
  }
  bool Execute(const utils::ByteBuffer& b) const override { return Ds(b.Numbers()) != limit_.Delete; }
  // Compound codes never match: kept only in remove mode.
  bool ExecuteFs(const utils::ByteBuffer&) const override { return limit_.Delete; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the distinct digits ascending, "f": the choice text};
  // the verdict is the match, whatever "d" says.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

 private:
  qxc::BoolValue limit_;
  std::array<bool, 10> hit_{};
};

utils::ModuleNew FilterZxNmValueNew();

}  // namespace tw::filter::p3
