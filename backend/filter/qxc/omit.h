// The omission value condition: how many draws have passed since the key
// into which a combination falls was last hit (as of the draw before the
// request's issue), and whether that lies in the range "v" ("d" removes
// instead of keeping). The key space is an omission dimension that also
// places a candidate in it (OmitIndex); the three-digit tables register it
// as "yl.*".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// An omission dimension that places a candidate combination among its keys.
class OmitIndex : public omit::Hit {
 public:
  // The key of the combination; below Len() for every single of the game.
  virtual int Index(const utils::ByteBuffer& c) const = 0;
  // Sets up the keys once; later calls cost nothing. Safe from several
  // runs at once.
  virtual void Init() const {}
  virtual std::string Title(int k) const = 0;
};

class FilterOmit : public utils::Params {
 public:
  FilterOmit(lot::ID id, std::shared_ptr<const OmitIndex> fn, std::shared_ptr<utils::Code> code)
      : ID(id), Fn(std::move(fn)), Code(std::move(code)) {}
  lot::ID ID;
  std::shared_ptr<const OmitIndex> Fn;
  std::shared_ptr<utils::Code> Code;

  // Reads "d" and "v" (0~0 without it), then the dimension's current gaps at
  // the draw before "ss" from the game's omission database. A condition
  // without parameters loads nothing and passes nothing.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override {
    const auto v = Value(b);
    return v >= 0 && count.In(v) != remove;
  }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f": "保留|3~8", "v": "title[value]"}; the verdict is the
  // range test without "d".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  // Reads "d" and "v" of the parameter object.
  tw::Error Unmarshal(const boost::json::value* p);
  // "保留|" and the loaded values joined by ",".
  std::string String() const;
  const std::vector<std::uint32_t>& Values() const { return value; }

 private:
  // The combination's value; -1 for a key the loaded values do not hold.
  std::int64_t Value(const utils::ByteBuffer& b) const {
    const int k = Fn->Index(b);
    if (k < 0 || static_cast<std::size_t>(k) >= value.size()) return -1;
    return value[static_cast<std::size_t>(k)];
  }

  std::vector<std::uint32_t> value;
  utils::Range count;
  bool remove = false;
};

utils::ModuleNew FilterOmitNew(lot::ID id, std::shared_ptr<const OmitIndex> fn, std::shared_ptr<utils::Code> code);

}  // namespace tw::filter::qxc
