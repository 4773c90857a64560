// The ratio choice condition: the user ticks, among the Len + 1 possible
// counts of a value function (odd numbers, big numbers), those that may
// pass; "jobl" and "dxbl" of the digit games.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// A value function over the number bytes.
using ValueFunc = std::int64_t (*)(utils::Numbers);

// The parameters ("p"); other digit-game conditions reuse the record.
struct BoolValue {
  std::vector<bool> Value;         // "v": one flag per ratio, index = count
  bool Delete = false;             // "d"
  std::vector<std::string> Title;  // the module's ratio titles

  // Reads "d" and "v" (missing or not a list: empty; an element that is not
  // a boolean fails with the JSON reader's error). No object reads nothing.
  tw::Error Unmarshal(const boost::json::value* p);
  bool Valid() const { return !Value.empty(); }
  // The flag at i; false outside the list.
  bool In(std::int64_t i) const { return i >= 0 && static_cast<std::size_t>(i) < Value.size() && Value[i]; }
  // "保留|1:6,2:5": the titles of the ticked ratios (an index without a
  // title as its number).
  std::string String() const;
};

// "0:3", "1:2", "2:1", "3:0" for len 3.
std::vector<std::string> RatioTitles(int len);

class FilterBoolValue : public utils::Params {
 public:
  FilterBoolValue(ValueFunc f, int len) : F(f), Len(len), Title(RatioTitles(len)) {}

  ValueFunc F;
  int Len;
  std::vector<std::string> Title;

  // "参数个数有误:%s" (the text form) unless "v" has Len + 1 flags.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.In(F(b.Numbers())) != limit.Delete; }
  // Compounds never pass.
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": "count:rest", "f"}; the verdict is the flag without "d".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const BoolValue& Limit() const { return limit; }

 private:
  BoolValue limit;
};

utils::ModuleNew FilterBoolValueNew(ValueFunc f, int len);

}  // namespace tw::filter::qxc
