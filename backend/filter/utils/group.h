// Group execution: the module of a condition record with an empty key. A
// group builds one child module per enabled child record, judges a
// combination by its children under its own fault tolerance, filters a
// whole set in place (in parallel chunks above 1000 combinations) and
// reports per-condition counts and test verdicts. The root of every run is a
// group whose whole-set pass runs the top-level nodes one after another.
//
// One run, on the request's thread: set the arena, the parameter object and
// the game; BeforeExecute with the root record; ExecuteMulti of the root on
// the set (or Debug on one combination); Count; finally AfterExecute, also
// after a failed step. The root record (FilterParams) and the request's JSON
// must outlive the root group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "backend/filter/utils/request.h"
#include "backend/lot/lot.h"

namespace tw::filter::utils {

// Above this many combinations a set is filtered in parallel chunks.
inline constexpr std::int64_t kParallelAbove = 1000;

class FilterGroup : public Params {
 public:
  explicit FilterGroup(lot::ID game = lot::kService) : lot_(game) {}
  ~FilterGroup() override;

  // The game whose registry is searched first for the children's keys.
  void SetLot(lot::ID game) { lot_ = game; }
  lot::ID Lot() const { return lot_; }

  // AfterExecute of every child in order, then the children and their
  // records are released; the group's own record stays with its owner.
  void AfterExecute() override;
  // Builds the children from the record's "p" array ("无效过滤参数" when it
  // is missing or no array). On a failure the children built so far are
  // released (AfterExecute, in order) and the error returned unchanged.
  tw::Error BeforeExecute(utils::Condition& c) override;
  // {"i": [child counts], "no", "m"}; "i" only with children, "m" only when
  // the key is not empty.
  std::optional<boost::json::object> Count() override;
  // {"f" (fault tolerance only), "i", "m", "v": [child verdicts]}; every
  // child is asked, "k" marks a child that passed, "e" one that may fail.
  DebugResult Debug(const ByteBuffer& b) override;
  // The verdict of the children; an accepted combination is counted.
  bool Execute(const ByteBuffer& b) const override;
  bool ExecuteFs(const ByteBuffer& b) const override;
  // The children's verdicts on a block, asked in list order on the records
  // that are still in play (the same early exits as Execute); the accepted
  // records are counted once per block.
  void ExecuteBlock(const RecordBlock& b, const std::uint32_t* sel, std::size_t n, std::uint8_t* pass) const override;
  std::size_t SelectBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const override;
  // Removes the rejected combinations in place, order kept; the record's
  // count becomes the set's. Never fails.
  tw::Error ExecuteMulti(FCode& set) override;
  // The first failure of a condition in the group.
  tw::Error Failure() const override;
  // The parallel form of ExecuteMulti: several chunks per worker, run on
  // Workers() threads, appended back in chunk order.
  tw::Error ExecuteMultiTh(FCode& set);

  // Split and this group's whole-set pass in one (FCode::SplitSelect): the
  // set and the counts end as Split and then ExecuteMulti would leave them.
  // -1 when the set does not split that way (nothing changed); otherwise
  // the number of singles before the pass. With write, the result's
  // binary form goes through it as it is made (FCode::SplitSelect).
  tw::Result<std::int64_t> SplitThrough(FCode& set, const FCode::PieceWrite* write = nullptr);

  // The children in tree order.
  std::size_t Size() const { return children_.size(); }
  Module* Child(std::size_t i) const { return children_[i]; }

 protected:
  // The children's verdict without counting (the whole-set passes count by
  // the set instead).
  bool Judge(const ByteBuffer& b) const;
  bool JudgeFs(const ByteBuffer& b) const;
  // Judge over a block (see SelectBlock), without counting.
  std::size_t JudgeBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const;
  // Judges and marks the rejected records of one chunk (or the whole set),
  // then flushes it.
  void FilterChunk(FCode& chunk) const;
  void Release();

 private:
  struct Built {
    std::unique_ptr<Module> module;
    ConditionPtr record;
  };
  std::vector<Built> built_;
  // Hot copies for the per-combination loops: the modules and whether each
  // may fail inside this group (fixed once built).
  std::vector<Module*> children_;
  std::vector<std::uint8_t> allowFault_;
  lot::ID lot_;
};

// The root group: its whole-set pass runs each top-level node's ExecuteMulti
// on the same set in order, each on what the previous ones left, and stops
// at the first error. Its own fault tolerance plays no part.
class FilterRoot : public FilterGroup {
 public:
  using FilterGroup::FilterGroup;
  tw::Error ExecuteMulti(FCode& set) override;
  // Split, then the walk: when the first top-level node is a plain group
  // the singles pass through it as they are made (SplitThrough) and the
  // walk goes on from the second node. The number of singles before the
  // walk, or the first error. With write, when that group is the only
  // top-level node (its pass makes the final set), the set's binary form
  // (WriteTo's bytes) goes through write while it is made and *written
  // becomes true; any other tree writes nothing.
  tw::Result<std::int64_t> SplitAndExecute(FCode& set, const FCode::PieceWrite* write = nullptr,
                                           bool* written = nullptr);

 private:
  tw::Error Walk(FCode& set, std::size_t first);
};

}  // namespace tw::filter::utils
