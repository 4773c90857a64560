#include "backend/filter/utils/group.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "backend/filter/utils/codec.h"
#include "backend/filter/utils/registry.h"

namespace tw::filter::utils {

FilterGroup::~FilterGroup() { Release(); }

void FilterGroup::Release() {
  for (Built& b : built_) b.module->AfterExecute();
  children_.clear();
  allowFault_.clear();
  // Modules first: a module may still look at its record while it goes.
  for (Built& b : built_) b.module.reset();
  built_.clear();
}

void FilterGroup::AfterExecute() { Release(); }

tw::Error FilterGroup::BeforeExecute(utils::Condition& c) {
  Release();
  Args = &c;
  if (c.Params == nullptr || !c.Params->is_array()) return ErrInvalidFilterParams();
  const boost::json::array& list = c.Params->get_array();
  built_.reserve(list.size());
  for (const boost::json::value& item : list) {
    ConditionPtr rec = GetCondition();
    if (auto err = rec->Unmarshal(&item)) {
      Release();
      return err;
    }
    if (rec->Disable) continue;
    auto info = GetModule(lot_, rec->Method);
    if (!info) info = GetModule(lot::kService, rec->Method);
    if (!info) {
      Release();
      return info.error();
    }
    std::unique_ptr<Module> m = (*info)->New();
    if (!m) {
      Release();
      return tw::Error("module not registered: " + rec->Method);
    }
    m->SetArena(Aa);
    m->SetParams(Root);
    if (auto err = m->BeforeExecute(*rec)) {
      m.reset();
      Release();
      return err;
    }
    built_.push_back(Built{std::move(m), std::move(rec)});
  }
  for (Built& b : built_) {
    children_.push_back(b.module.get());
    allowFault_.push_back(b.module->AllowFault() ? 1 : 0);
  }
  return {};
}

bool FilterGroup::Judge(const ByteBuffer& b) const {
  if (b.IsFs) return JudgeFs(b);
  const std::size_t n = children_.size();
  if (Args->Error.Check) {
    std::int64_t failures = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!children_[i]->Execute(b)) {
        if (allowFault_[i] == 0) return false;
        ++failures;
      }
    }
    return Args->Error.Range.In(failures);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!children_[i]->Execute(b)) return false;
  }
  return true;
}

bool FilterGroup::JudgeFs(const ByteBuffer& b) const {
  const std::size_t n = children_.size();
  if (Args->Error.Check) {
    std::int64_t failures = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!children_[i]->ExecuteFs(b)) {
        if (allowFault_[i] == 0) return false;
        ++failures;
      }
    }
    return Args->Error.Range.In(failures);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!children_[i]->Execute(b)) return false;
  }
  return true;
}

std::size_t FilterGroup::JudgeBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const {
  const std::size_t children = children_.size();
  if (!Args->Error.Check) {
    for (std::size_t i = 0; i < children && n > 0; ++i) n = children_[i]->SelectBlock(b, sel, n);
    return n;
  }
  // The records still in play (no failure of a child without "e") with
  // their positions in sel, and the failures of the others per position.
  std::uint32_t idx[kBlockRecords];
  std::uint16_t pos[kBlockRecords];
  std::uint8_t verdict[kBlockRecords];
  std::uint32_t failures[kBlockRecords];
  for (std::size_t k = 0; k < n; ++k) {
    idx[k] = sel[k];
    pos[k] = static_cast<std::uint16_t>(k);
    failures[k] = 0;
  }
  std::size_t m = n;
  for (std::size_t i = 0; i < children && m > 0; ++i) {
    children_[i]->ExecuteBlock(b, idx, m, verdict);
    if (allowFault_[i] == 0) {
      std::size_t w = 0;
      for (std::size_t k = 0; k < m; ++k) {
        idx[w] = idx[k];
        pos[w] = pos[k];
        w += verdict[k];
      }
      m = w;
    } else {
      for (std::size_t k = 0; k < m; ++k) failures[pos[k]] += verdict[k] == 0 ? 1 : 0;
    }
  }
  const utils::Range& range = Args->Error.Range;
  std::size_t w = 0;
  for (std::size_t k = 0; k < m; ++k) {
    sel[w] = idx[k];
    w += range.In(failures[pos[k]]) ? 1 : 0;
  }
  return w;
}

std::size_t FilterGroup::SelectBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const {
  n = JudgeBlock(b, sel, n);
  if (n != 0) Args->RemainCount.Add(static_cast<std::int64_t>(n));
  return n;
}

void FilterGroup::ExecuteBlock(const RecordBlock& b, const std::uint32_t* sel, std::size_t n,
                               std::uint8_t* pass) const {
  std::uint32_t kept[kBlockRecords];
  std::copy(sel, sel + n, kept);
  const std::size_t m = SelectBlock(b, kept, n);
  // Both lists ascend: one walk marks the kept positions.
  for (std::size_t k = 0, j = 0; k < n; ++k) {
    const bool keep = j < m && kept[j] == sel[k];
    pass[k] = keep ? 1 : 0;
    j += keep ? 1 : 0;
  }
}

void FilterGroup::FilterChunk(FCode& chunk) const {
  BufferList& list = chunk.List;
  const std::size_t n = list.size();
  if (n == 0) return;
  if (!list.Uniform() || list.MetaAt(0).IsFs) {
    // Compound bets or records of several shapes: one at a time.
    for (std::size_t i = 0; i < n; ++i) {
      if (!Judge(list.At(i))) chunk.Delete(i);
    }
    chunk.Flush();
    return;
  }
  RecordBlock block;
  block.Stride = list.Stride();
  block.Len = list.LenAt(0);
  block.Meta = list.MetaAt(0);
  const std::uint8_t* bytes = list.RecordBytes();
  std::uint8_t* del = list.DelMarks();
  std::uint32_t sel[kBlockRecords];
  std::int64_t rejected = 0;
  for (std::size_t from = 0; from < n; from += kBlockRecords) {
    const std::size_t count = std::min(kBlockRecords, n - from);
    for (std::uint32_t k = 0; k < count; ++k) sel[k] = k;
    block.Bytes = bytes + from * block.Stride;
    const std::size_t kept = JudgeBlock(block, sel, count);
    std::uint8_t* marks = del + from;
    std::memset(marks, 1, count);
    for (std::size_t j = 0; j < kept; ++j) marks[sel[j]] = 0;
    rejected += static_cast<std::int64_t>(count - kept);
  }
  chunk.Del += rejected;
  chunk.Flush();
}

bool FilterGroup::Execute(const ByteBuffer& b) const {
  if (!Judge(b)) return false;
  Args->RemainCount.Add();
  return true;
}

bool FilterGroup::ExecuteFs(const ByteBuffer& b) const {
  if (!JudgeFs(b)) return false;
  Args->RemainCount.Add();
  return true;
}

tw::Error FilterGroup::ExecuteMulti(FCode& set) {
  set.Flush();
  if (set.Count > kParallelAbove) return ExecuteMultiTh(set);
  const auto n = static_cast<std::size_t>(set.Count);
  for (std::size_t i = 0; i < n; ++i) {
    if (!Judge(set.List.At(i))) set.Delete(i);
  }
  set.Flush();
  Args->RemainCount.Set(set.Count);
  return {};
}

tw::Error FilterGroup::ExecuteMultiTh(FCode& set) {
  set.Flush();
  std::vector<FCode> chunks = set.SplitF(SpreadChunkSize(set.Count, Workers()));
  RunSpread(chunks.size(), [this, &chunks](std::size_t k) { FilterChunk(chunks[k]); });
  set.JoinChunks(chunks);
  Args->RemainCount.Set(set.Count);
  return {};
}

std::optional<boost::json::object> FilterGroup::Count() {
  boost::json::object o(Aa);
  if (!children_.empty()) {
    boost::json::array counts(Aa);
    counts.reserve(children_.size());
    for (Module* m : children_) {
      auto c = m->Count();
      if (c) {
        counts.emplace_back(std::move(*c));
      } else {
        counts.emplace_back(nullptr);
      }
    }
    o["i"] = std::move(counts);
  }
  o["no"] = Args->RemainCount.Value();
  if (!Args->Method.empty()) o["m"] = Args->Method;
  return o;
}

DebugResult FilterGroup::Debug(const ByteBuffer& b) {
  boost::json::object v(Aa);
  boost::json::array verdicts(Aa);
  verdicts.reserve(children_.size());
  bool passed = true;
  const bool tolerant = Args->Error.Check;
  std::int64_t failures = 0;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    DebugResult r = children_[i]->Debug(b);
    boost::json::object o = r.Object ? std::move(*r.Object) : boost::json::object(Aa);
    const bool mayFail = allowFault_[i] != 0;
    if (tolerant && mayFail) o["e"] = true;
    if (r.Passed) {
      o["k"] = true;
    } else if (tolerant && mayFail) {
      ++failures;
    } else {
      passed = false;
    }
    verdicts.emplace_back(std::move(o));
  }
  if (tolerant) {
    passed = passed && Args->Error.Range.In(failures);
    v["f"] = Args->Error.Range.String() + "=" + std::to_string(failures);
  }
  if (Args->Info != nullptr) v["i"] = *Args->Info;
  if (!Args->Method.empty()) v["m"] = Args->Method;
  v["v"] = std::move(verdicts);
  return {std::move(v), passed};
}

tw::Error FilterGroup::Failure() const {
  for (const Module* m : children_) {
    if (auto err = m->Failure()) return err;
  }
  return {};
}

tw::Result<std::int64_t> FilterGroup::SplitThrough(FCode& set, const FCode::PieceWrite* write) {
  auto singles = set.SplitSelect(
      [this](const RecordBlock& b, std::uint32_t* sel, std::size_t n) { return JudgeBlock(b, sel, n); }, write);
  if (singles && *singles >= 0) Args->RemainCount.Set(set.Count);
  return singles;
}

tw::Error FilterRoot::ExecuteMulti(FCode& set) { return Walk(set, 0); }

tw::Error FilterRoot::Walk(FCode& set, std::size_t first) {
  for (std::size_t i = first; i < Size(); ++i) {
    if (auto err = Child(i)->ExecuteMulti(set)) return err;
    if (auto err = Child(i)->Failure()) return err;
  }
  Args->RemainCount.Set(set.Count);
  return {};
}

tw::Result<std::int64_t> FilterRoot::SplitAndExecute(FCode& set, const FCode::PieceWrite* write, bool* written) {
  if (written != nullptr) *written = false;
  if (Size() > 0 && typeid(*Child(0)) == typeid(FilterGroup)) {
    const bool writes = write != nullptr && Size() == 1;
    auto singles = static_cast<FilterGroup*>(Child(0))->SplitThrough(set, writes ? write : nullptr);
    if (!singles) return singles.error();
    if (*singles >= 0) {
      if (auto err = Child(0)->Failure()) return err;
      if (auto err = Walk(set, 1)) return err;
      if (writes && written != nullptr) *written = true;
      return *singles;
    }
  }
  if (auto err = set.Split()) return err;
  const std::int64_t singles = set.Count;
  if (auto err = ExecuteMulti(set)) return err;
  return singles;
}

}  // namespace tw::filter::utils
