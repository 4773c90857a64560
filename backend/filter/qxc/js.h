// The free formula condition ("zygs"): a user formula in ECMAScript computes
// a number from the combination (and from earlier draws, through "P"); the
// combination passes when the number lies in a real range ("d" inverts). The
// formula is compiled once per run; the script engine keeps a prepared
// runtime per game and worker thread.
#pragma once

#include <boost/json/fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/filter/utils/script/script.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// The parameters ("p").
struct ParamsJs {
  // "c": the formula.
  std::string Js;
  // "r": accepted values; missing bounds read as 0.
  utils::RangeDouble Count;
  // "d": remove instead of keep.
  bool Delete = false;
  // The request's issue "ss" that "P" counts back from; set by Load.
  std::int64_t Issue = 0;

  // "公式为空" when "c" is missing, not a text or empty.
  tw::Error Unmarshal(const boost::json::value* p);
  // Compiles the formula for the game, preparing the game's runtime; the
  // syntax error or the preparation's error as they are. Remembers the issue
  // on success.
  tw::Result<std::shared_ptr<const utils::script::Formula>> Load(lot::ID game, std::int64_t issue);
  // Within the range (1e-15 tolerance); NaN never is.
  bool In(double x) const { return Count.In(x); }
  // "保留|0.5~3": the flag and the range; the formula is not part of it.
  std::string String() const;
};

class FilterJs : public utils::Params {
 public:
  explicit FilterJs(lot::ID id) : ID(id) {}

  lot::ID ID;

  tw::Error BeforeExecute(utils::Condition& c) override;
  // A formula that fails drops the combination whatever "d" says.
  bool Execute(const utils::ByteBuffer& b) const override;
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // On a script error only {"v": the error's text} and false; otherwise
  // {"m", "i", "f": the text form, "v": the value's text} and the verdict.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;
  // The formula's time or memory limit once an evaluation was stopped.
  tw::Error Failure() const override;
  // Lets the formula go and gives back what its runtimes allocated.
  void AfterExecute() override;

  const ParamsJs& Limit() const { return limit; }

 private:
  ParamsJs limit;
  std::shared_ptr<const utils::script::Formula> formula;
};

utils::ModuleNew FilterJsNew(lot::ID id);

}  // namespace tw::filter::qxc
