// The filter request as the engine reads it: the condition records of the
// tree with their fault-tolerance setting, the base (`Params`) that every
// filter module embeds, and the two contracts the games implement: `Module`
// (one node of the condition tree) and `IFilter` (a game's filter entry).
//
// A request's JSON document and arena belong to the request and outlive the
// run, so condition records and modules only point into it.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/range.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::utils {

// The fault-tolerance setting "e" of a condition. As a child, Check says
// whether the condition may fail inside a fault-tolerant group; as a group,
// Check and Range say how many such failures it tolerates.
struct Error {
  bool Check = false;
  utils::Range Range;

  // Absent: unchanged. true: Check set, range kept. false or null: Check
  // cleared. {"c": bool, "r": range}: the standard form. An object with "n"
  // and "x" (or "v" holding them): the older form, enabled only when Max >
  // Min. Anything else: "不支持的JSON格式".
  tw::Error Unmarshal(const boost::json::value* v);
  // "启用容错检查时最小值必须小于等于最大值" when enabled with Max < Min.
  tw::Error Validate() const;
  // "容错检查禁用", or "容错检查启用 | 范围: " and the range text.
  std::string String() const;

  // Enabled: Min ≤ n ≤ Max; disabled: n is 0.
  bool In(std::int64_t n) const { return Check ? Range.In(n) : n == 0; }
  bool IsAllowed(std::int64_t n) const { return In(n); }
  bool CheckError(std::int64_t n) const { return In(n); }
  bool ShouldCheck() const { return Check; }
  // Disabled, range 0~0.
  void Reset() {
    Check = false;
    Range.Reset();
  }
};

// One node of the condition tree: {"m", "i", "p", "d", "e"}.
struct Condition {
  // "p": the module's parameters; for a group the array of its children.
  const boost::json::value* Params = nullptr;
  // "i": echoed unchanged in test verdicts.
  const boost::json::value* Info = nullptr;
  // "m": the module key; empty (or not a string) names a nested group.
  std::string Method;
  // "e".
  utils::Error Error;
  // Combinations that remained after, or passed, this condition in the run.
  PassCounter RemainCount;
  // "d": only JSON true disables.
  bool Disable = false;

  // Fills the record from a condition value; nullptr fails with
  // "无效过滤参数". A failure leaves the record partly filled.
  tw::Error Unmarshal(const boost::json::value* v);
  // No references, empty key, fault tolerance off with 0~0, count 0, enabled.
  void Reset();
};

// Records come from one process-wide pool (any thread); a ConditionPtr hands
// its record back when it is dropped.
struct ConditionReturn {
  void operator()(Condition* c) const;
};
using ConditionPtr = std::unique_ptr<Condition, ConditionReturn>;
// A blank record.
ConditionPtr GetCondition();
// Resets the record and returns it to the pool.
void PutCondition(Condition* c);
// Records waiting in the pool (for tests and accounting).
std::size_t PooledConditions();

// The parsed request of one run: the parameter object and the root record.
struct FilterParams {
  const boost::json::value* Root = nullptr;
  ConditionPtr Cond;

  // Keeps params as the root and fills a pooled record from its "cn"
  // ("无效过滤参数" when missing).
  tw::Error Unmarshal(const boost::json::value* params);
};

// A verdict of the single-combination test: the condition's verdict object
// (none when it gives none) and whether the combination passes.
struct DebugResult {
  std::optional<boost::json::object> Object;
  bool Passed = false;
};

// One node of the condition tree, built fresh for every run. Execute and
// ExecuteFs run on many worker threads at once on the same object: after
// BeforeExecute a module is read-only apart from its pass counters.
class Module {
 public:
  virtual ~Module() = default;

  // Releases what the run holds; once per module when the run ends, also
  // after a failed run (but not when BeforeExecute failed).
  virtual void AfterExecute() = 0;
  // Whether this condition may fail inside a fault-tolerant group.
  virtual bool AllowFault() const = 0;
  // Keeps the condition and reads its parameters; an error aborts the run
  // and its text reaches the user.
  virtual tw::Error BeforeExecute(utils::Condition& c) = 0;
  virtual utils::Condition* Condition() const = 0;
  // The condition's counts ({"no", ...}) after a run; nothing is null.
  virtual std::optional<boost::json::object> Count() = 0;
  // The verdict object of this condition for one combination.
  virtual DebugResult Debug(const ByteBuffer& b) = 0;
  // Whether n lies within the record's fault range, whatever Check says.
  virtual bool ErrorIn(std::int64_t n) const = 0;
  // True keeps the combination.
  virtual bool Execute(const ByteBuffer& b) const = 0;
  // As Execute for a compound combination.
  virtual bool ExecuteFs(const ByteBuffer& b) const = 0;
  // Execute for the records sel[0] < sel[1] < ... < sel[n - 1] of the block
  // (n at most kBlockRecords): pass[k] becomes 1 when record sel[k] keeps,
  // else 0, with the counts that Execute would raise. The default asks
  // Execute record by record; the element kinds and groups judge the whole
  // block in one call.
  virtual void ExecuteBlock(const RecordBlock& b, const std::uint32_t* sel, std::size_t n, std::uint8_t* pass) const;
  // As ExecuteBlock, keeping only the indexes of the records that keep at
  // the front of sel (in order); returns how many.
  virtual std::size_t SelectBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const;
  // Filters, reorders or picks within the set in place (top-level nodes).
  virtual tw::Error ExecuteMulti(FCode& set) = 0;
  virtual void SetArena(boost::json::storage_ptr aa) = 0;
  virtual void SetParams(const boost::json::value* root) = 0;
  // What spoiled the run after it started (a formula stopped by its time or
  // memory limit): the run then fails with it and stores nothing.
  virtual tw::Error Failure() const { return {}; }
};

// The base of every module: the request's parameter object, the condition
// being run and the request's JSON arena, with the default operations.
class Params : public Module {
 public:
  // The request's parameter object.
  const boost::json::value* Root = nullptr;
  // The condition being run; owned by the run, not by the module.
  utils::Condition* Args = nullptr;
  // The request's arena; count and verdict objects are made in it.
  boost::json::storage_ptr Aa;

  // Lets go of the condition record, which goes back to the pool with the
  // run's other records; the module must not use it afterwards.
  void AfterExecute() override { Args = nullptr; }
  bool AllowFault() const override { return Args != nullptr && Args->Error.Check; }
  utils::Condition* Condition() const override { return Args; }
  // {"no": the remaining count, "m": the key when not empty}.
  std::optional<boost::json::object> Count() override;
  bool ErrorIn(std::int64_t n) const override { return Args != nullptr && Args->Error.Range.In(n); }
  void SetArena(boost::json::storage_ptr aa) override { Aa = std::move(aa); }
  void SetParams(const boost::json::value* root) override { Root = root; }

  // "ss" of the request as an integer; 0 when absent or not an integer.
  std::int64_t Issue() const;
  // "sp" and "od" of the request, or nullptr.
  const boost::json::value* Sp() const;
  const boost::json::value* Odds() const;
  // The issue before "ss" in the game's draw history; 0 without "ss" (the
  // history is not opened then). A failed lookup is "未发现前期数据: " and
  // the cause.
  tw::Result<std::int64_t> Previous(lot::ID game) const;

 protected:
  // A new verdict object in the arena with "m" and, when present, "i".
  boost::json::object VerdictObject() const;
};

// The issue before ss in the game's draw history, as Params::Previous; 0
// for ss 0.
tw::Result<std::int64_t> PreviousIssue(lot::ID game, std::int64_t ss);

// A game's filter entry: one object per game, shared by every run and so
// called from many requests at once.
class IFilter {
 public:
  virtual ~IFilter() = default;
  // An empty set bound to the game's codec.
  virtual FCode NewCode() = 0;
  // The set that the request's own keys ("co" and the game's) describe.
  virtual tw::Result<FCode> NewFile(const boost::json::value* params) = 0;
  // Checks the split set before a run; an error refuses the run.
  virtual tw::Error Verify(FCode& set, const boost::json::value* params) = 0;
  // Whether Verify looks at the set. One that does not (it judges the
  // request alone) is asked before the split, so that the factory can split
  // and filter in one pass.
  virtual bool VerifiesSet() const { return true; }
};

}  // namespace tw::filter::utils
