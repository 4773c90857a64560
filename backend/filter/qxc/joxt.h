// The pattern condition: position by position, the class that each number
// must belong to (remainder route, odd or even, big or small, or any class),
// chosen by index into the module's class titles ("全部" first, for any).
// One module type serves "xt.012lu", "joxt" and "dxxt"; the module table
// gives the pattern function and the titles.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// A pattern function: the class (1 to Classes) of a number at a position,
// and the verdict on a compound combination.
struct XtFunc {
  int (*Class)(std::size_t pos, std::uint8_t n) = nullptr;
  int Classes = 0;
  // Null: every compound passes.
  bool (*Fs)(const utils::ByteBuffer& b, std::span<const std::int64_t> classes) = nullptr;

  // The positions whose number is not in its chosen class; a class outside
  // 1 to Classes (0 among them) constrains nothing.
  int Ds(utils::Numbers b, std::span<const std::int64_t> classes) const {
    int missed = 0;
    for (std::size_t i = 0; i < b.size() && i < classes.size(); ++i) {
      const std::int64_t c = classes[i];
      if (c >= 1 && c <= Classes && Class(i, b[i]) != c) ++missed;
    }
    return missed;
  }
  // The title of each position's class.
  std::vector<std::string> DsValue(utils::Numbers b, std::span<const std::string> titles) const;
  bool FsVerdict(const utils::ByteBuffer& b, std::span<const std::int64_t> classes) const {
    return Fs == nullptr || Fs(b, classes);
  }
};

// Remainder by 3: class 1 for 0, 2 for 1, 3 for 2.
extern const XtFunc FCount012LXt;
// Class 1 odd, 2 even (0 is even).
extern const XtFunc FCountJoXt;
// Class 1 big, 2 small: digits 5-9 at the first six positions, 7-14 at the
// seventh; nothing is big at a later position.
extern const XtFunc FCountDxXt;

// The parameters ("p").
struct Xt {
  std::vector<std::int64_t> Value;  // "v": the chosen class per position
  bool Delete = false;              // "d"
  std::vector<std::string> Title;   // the module's class titles

  // Reads "d" and "v" (a missing "v" or one that is not a list is empty);
  // the JSON reader's error for a class that is not an integer.
  tw::Error Unmarshal(const boost::json::value* p);
  bool Valid() const { return !Value.empty(); }
  // "保留|全部,0路,1路".
  std::string String() const;
};

class FilterXt : public utils::Params {
 public:
  // len: the positions of the game's combinations, 0 for any number.
  FilterXt(XtFunc f, std::vector<std::string> titles, int len) : F(f), Title(std::move(titles)), Len(len) {}

  XtFunc F;
  std::vector<std::string> Title;
  int Len;

  // "无效参数设置" for a "v" of another length than Len or a class that has
  // no title.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return (F.Ds(b.Numbers(), limit.Value) == 0) != limit.Delete; }
  bool ExecuteFs(const utils::ByteBuffer& b) const override { return F.FsVerdict(b, limit.Value) != limit.Delete; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the positions' class titles, "f": the text form}.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const Xt& Limit() const { return limit; }

 private:
  Xt limit;
};

utils::ModuleNew FilterXtNew(XtFunc f, std::vector<std::string> titles, int len);

}  // namespace tw::filter::qxc
