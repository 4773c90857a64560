// The module shape of the conditions that judge a bet by one count: Param
// counts what a bet has (Num), says whether that count is accepted (In), and
// "d" removes instead of keeping. Only BeforeExecute differs between them.
#pragma once

#include <boost/json/object.hpp>

#include <utility>

#include "backend/filter/utils/request.h"

namespace tw::filter::utils {

template <class P>
class ParamFilter : public Params {
 public:
  P Param;

  bool Execute(const ByteBuffer& b) const override { return Param.In(b.Numbers()) != Param.Delete; }
  bool ExecuteFs(const ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(FCode&) override { return {}; }
  // {"m", "i", "f": String, "v": Num}; the verdict is In, without "d".
  DebugResult Debug(const ByteBuffer& b) override {
    boost::json::object o = VerdictObject();
    o["f"] = Param.String();
    o["v"] = Param.Num(b.Numbers());
    return {std::move(o), Param.In(b.Numbers())};
  }
};

}  // namespace tw::filter::utils
