// The module shape the game's draw and gap conditions share: Param counts
// what a bet has (Num), says whether that count is accepted (In), and "d"
// removes instead of keeping. Only BeforeExecute differs between them.
#pragma once

#include <boost/json/object.hpp>

#include <utility>

#include "backend/filter/utils/request.h"

namespace tw::filter::kl8 {

template <class P>
class ParamFilter : public utils::Params {
 public:
  P Param;

  bool Execute(const utils::ByteBuffer& b) const override { return Param.In(b.Numbers()) != Param.Delete; }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f": String, "v": Num}; the verdict is In, without "d".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override {
    boost::json::object o = VerdictObject();
    o["f"] = Param.String();
    o["v"] = Param.Num(b.Numbers());
    return {std::move(o), Param.In(b.Numbers())};
  }
};

}  // namespace tw::filter::kl8
