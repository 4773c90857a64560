// The number-type condition ("hmlx") of the three-digit games: the user picks
// one family of shapes (basic, consecutive, rise/fall, group) and types of
// that family; codes of a chosen type are kept, or removed with "d".
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/filter/p3/shape.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::p3 {

struct LxZone {
  std::int64_t Index = 0;  // "i"
  std::string Title;       // "t"
};

struct LxConfig {
  LxZone Zone;                       // "z"
  std::vector<std::int64_t> Value;   // "v": chosen type indexes within the family
  bool Delete = false;               // "d"
  std::vector<std::string> Title;    // "t": the family's type titles as the editor sends them

  // "无效参数设置" for a missing "z", a "v" or "t" that is not a list, a
  // family outside 0-3 or a type index outside its family; a member of the
  // wrong kind fails with the JSON reader's error.
  tw::Error Unmarshal(const boost::json::value* p);
  // "保留|基本类型|ABB,ABA".
  std::string String() const;
  bool Valid() const { return !Value.empty(); }
  // The title of type i: the editor's, else the built-in one.
  std::string TypeTitle(std::int64_t i) const;
};

// The predicates of the four families, in the order of their titles.
class CodeLx {
 public:
  using Pred = bool (*)(Digits);
  static constexpr std::size_t kFamilies = 4;

  // Whether one of the chosen types holds, tried in the order given.
  static bool Ds(Digits d, std::int64_t family, const std::vector<std::int64_t>& types);
  // The first type of the family, in row order, that holds; -1 for none.
  static std::int64_t DsValue(Digits d, std::int64_t family);
  // How many types the family has; 0 outside 0-3.
  static std::size_t Size(std::int64_t family);
  // The built-in title of a type.
  static const char* Title(std::int64_t family, std::int64_t type);
};

class FilterCodeLx : public utils::Params {
 public:
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override {
    return CodeLx::Ds(b.Numbers(), limit.Zone.Index, limit.Value) != limit.Delete;
  }
  // Compound codes are not tested.
  bool ExecuteFs(const utils::ByteBuffer&) const override { return !limit.Delete; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f": String, "v": the first matching type's title} and the
  // verdict of Execute.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const LxConfig& Limit() const { return limit; }

 private:
  LxConfig limit;
};

utils::ModuleNew FilterCodeLxNew();

}  // namespace tw::filter::p3
