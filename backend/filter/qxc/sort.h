// The hot/cold sort of the digit games ("sort.hot"): it removes nothing and
// orders the whole set by a score of how often each number of a combination
// has been drawn at its position. HotBy holds the weights and the order; the
// charts rank a drawn combination with it as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "backend/filter/omit/db.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/registry.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// The omission dimension of position i of the game.
using PositionHitFunc = const filter::omit::Hit& (*)(int i);

class HotBy {
 public:
  // Per position, one weight per key: the key's hit count over the largest
  // hit count of any key of any position.
  std::vector<std::vector<double>> Hot;

  // Reads the hit counts of each position's dimension at the draw before
  // issue (issue 0: the newest), bringing the store up to date first.
  // "未发现前期数据: ..." without an earlier draw, "%d 期遗漏数据空白" when a
  // position's record cannot be had; the store list's errors unchanged.
  tw::Error Init(lot::ID id, std::int64_t issue, const utils::Code& co, PositionHitFunc ht, int n);
  // True when a sorts before b: the larger score first. Equal scores compare
  // equal both ways.
  bool By(const utils::ByteBuffer& a, const utils::ByteBuffer& b) const { return Score(b.Numbers()) < Score(a.Numbers()); }
  // The sum over the positions of -h log2 h of the number's weight h; a
  // weight of 0 (never drawn there) adds 0, as does a number without a key.
  double Score(utils::Numbers x) const {
    double s = 0;
    for (std::size_t i = 0; i < x.size() && i < term_.size(); ++i) {
      if (x[i] < term_[i].size()) s += term_[i][x[i]];
    }
    return s;
  }
  // The place of c in the set counted from 1 (the first entry with the same
  // number bytes); 0 when absent.
  static std::int64_t Index(const utils::FCode& set, const utils::ByteBuffer& c);

 private:
  std::vector<std::vector<double>> term_;  // -h log2 h per position and key
  std::shared_ptr<filter::omit::DB> odb_;
};

class FilterSortHot : public utils::FilterVoid {
 public:
  FilterSortHot(lot::ID id, int n, PositionHitFunc ht, std::shared_ptr<utils::Code> co)
      : ID(id), N(n), Ht(ht), Co(std::move(co)) {}
  lot::ID ID;
  int N;
  PositionHitFunc Ht;
  std::shared_ptr<utils::Code> Co;

  // Sorts the whole set by HotBy at the request's "ss": each combination's
  // score once, then the largest first (equal scores in set order).
  tw::Error ExecuteMulti(utils::FCode& set) override;
};

// The hot order of n scores, scoreOf(i) the score of the set's i-th entry:
// position p gets the place that goes p-th, largest score first, equal
// scores (-0 and 0 alike) in set order. Large sets order on the workers.
std::vector<std::uint32_t> HotOrder(std::size_t n, const std::function<double(std::size_t)>& scoreOf);

utils::ModuleNew FilterSortHotNew(lot::ID id, int n, PositionHitFunc ht, std::shared_ptr<utils::Code> co);

}  // namespace tw::filter::qxc
