// The two conditions that both two-zone games have, written once over a
// zone-traits struct Z (SsqZones here, DltZones in the dlt package):
//
//   Codec                   the game's codec (reads the draw texts)
//   kGame                   the game, whose draw history is read
//   kFrontMax, kBackMax     the largest number of each zone
//   kFrontPick, kBackPick   the numbers of each zone in a single
//   kFrontBig, kBackBig     the smallest big number of each zone (values.h)
//   kKjGlFront, kKjGlBack   the names of the draw condition's two count
//                           lists in its messages
//
// Both judge decimal singles: the kFrontPick fronts, then the backs up to
// the single's length. After BeforeExecute an object is only read, so the
// engine's workers share it; Execute is table lookups without allocation.
//
// The cold members live in twozone_impl.h; each game instantiates the
// templates once in its hmpp.cpp and kjgl.cpp.
#pragma once

#include <boost/json/fwd.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/param_filter.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::filter::ssq {

// Reads a non-empty JSON list of integers into values and sets flags[v] for
// each of them (all others cleared). "<name>为空" when the list is missing,
// not a list or empty; the JSON reader's error for a member that is not an
// integer; "<name>有误: <v>" for a value that has no flag.
tw::Error ReadZoneList(const boost::json::value* list, std::string_view name, std::vector<std::int64_t>& values,
                       std::span<bool> flags);

// The latest n draws.
inline lot::QueryArgs LatestDraws(std::int64_t n) {
  lot::QueryArgs q;
  q.By = 0;
  q.Limit = n;
  return q;
}

// The window of a draw-history condition: its history query "q", else the
// older form, the latest "t" draws; a limit below 1 (which would ask the
// history for no limit at all) becomes 3.
lot::QueryArgs ReadDrawWindow(const boost::json::value* p);

// "保留|近3期|2,5|1~2": the keep word, the window, the chosen hit counts and
// the range of matching draws.
std::string DrawWindowText(bool remove, const lot::QueryArgs& q, std::span<const std::int64_t> values,
                           const utils::Range& count);

// Selects the draws of the query (the latest q.Limit below issue for the
// latest-draws kind, else what the query names) and parses each draw text
// with the codec's single reader; fill(numbers) gives the draw's row. A draw
// the codec refuses fails the whole load with "历史期 %d 奖号有误: %s" and
// leaves rows unchanged; the history's own errors pass unchanged.
template <class Codec, class Row, class Fill>
tw::Error LoadDrawRowsWith(const Codec& codec, lot::ID game, const lot::QueryArgs& q, std::int64_t issue,
                           std::vector<Row>& rows, Fill&& fill) {
  auto h = lot::Registry().Get(game);
  if (!h) return h.error();
  lot::Handle& db = **h;
  auto items = q.By != 0 ? db.ByArgs(q) : db.QueryTop(q.Limit, issue);
  if (!items) return items.error();
  std::vector<Row> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    auto ds = codec.NewDs(item.Code);
    if (!ds) {
      return tw::Errorf("历史期 %lld 奖号有误: %s", static_cast<long long>(item.Issue), ds.error().message().c_str());
    }
    out.push_back(fill(ds->Numbers()));
    utils::PutBuffer(*ds);
  }
  rows = std::move(out);
  return {};
}

// The same with a codec made here.
template <class Codec, class Row, class Fill>
tw::Error LoadDrawRows(lot::ID game, const lot::QueryArgs& q, std::int64_t issue, std::vector<Row>& rows,
                       Fill&& fill) {
  const Codec codec;
  return LoadDrawRowsWith(codec, game, q, issue, rows, std::forward<Fill>(fill));
}

template <std::size_t N>
inline bool Flag(const std::array<bool, N>& flags, std::size_t i) {
  return i < N && flags[i];
}

// ---- "hmpp": how many of the single's numbers lie in chosen sets ----

template <class Z>
struct HmPpParams {
  std::vector<std::int64_t> ValueRed;   // "v"."r": accepted front hit counts
  std::vector<std::int64_t> ValueBlue;  // "v"."b": accepted back hit counts
  std::vector<std::int64_t> CodeRed;    // "c"."r": chosen front numbers
  std::vector<std::int64_t> CodeBlue;   // "c"."b": chosen back numbers
  bool Delete = false;                  // "d": remove the matched singles
  std::array<bool, Z::kFrontPick + 1> HitRed{};
  std::array<bool, Z::kBackPick + 1> HitBlue{};
  std::array<bool, Z::kFrontMax + 1> HitCodeRed{};
  std::array<bool, Z::kBackMax + 1> HitCodeBlue{};

  // No parameter object reads nothing. The lists are read in the order
  // "v"."r", "v"."b", "c"."r", "c"."b"; the first failure ends the reading.
  tw::Error Unmarshal(const boost::json::value* p);
  // "保留|1,2,3+7=1,2+1": the chosen numbers, then the accepted counts.
  std::string String() const;

  // The single's fronts among the chosen fronts, its backs among the chosen
  // backs.
  std::pair<int, int> Count(utils::Numbers b) const {
    const std::size_t nf = std::min<std::size_t>(b.size(), Z::kFrontPick);
    int f = 0, k = 0;
    for (std::size_t i = 0; i < nf; ++i) f += Flag(HitCodeRed, b[i]);
    for (std::size_t i = nf; i < b.size(); ++i) k += Flag(HitCodeBlue, b[i]);
    return {f, k};
  }
  // Matched, whatever "d" says.
  bool In(utils::Numbers b) const {
    const auto [f, k] = Count(b);
    return Matched(f, k);
  }
  // Both hit counts are accepted ones.
  bool Matched(int f, int k) const {
    return Flag(HitRed, static_cast<std::size_t>(f)) && Flag(HitBlue, static_cast<std::size_t>(k));
  }
  bool Valid() const { return !ValueRed.empty(); }
};

template <class Z>
class HmPp : public utils::Params {
 public:
  HmPpParams<Z> Param;

  // A condition without parameters would judge against empty sets: it is
  // refused as "前区号码范围为空".
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return Param.In(b.Numbers()) != Param.Delete; }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f": String, "v": "<front hits>+<back hits>", "r": matched};
  // the verdict is the match without "d".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;
};

// ---- "kjgl": against how many past draws the single hits as chosen ----

template <class Z>
struct KjGlParams {
  static constexpr std::size_t kCounts = 8;
  // A draw's counter row: front n at index n, back n at kBackAt + n (ssq
  // 51 places, backs from 35; dlt 49, backs from 37).
  static constexpr std::size_t kBackAt = Z::kFrontMax + 1;
  static constexpr std::size_t kRowLen = kBackAt + Z::kBackMax + 1;
  // One selected draw: 1 at the index of each of its numbers.
  using Row = std::array<std::uint8_t, kRowLen>;

  std::array<bool, kCounts> HitR{};
  std::array<bool, kCounts> HitB{};
  std::vector<std::int64_t> ValueR;  // "vr": front hit counts that make a draw count
  std::vector<std::int64_t> ValueB;  // "vb": back hit counts that make a draw count
  // "q", else the latest "t" draws; none before Unmarshal reads an object.
  lot::QueryArgs Query = Latest(0);
  utils::Range Count;                // "c": accepted number of counting draws
  bool Delete = false;               // "d"

  // No parameter object reads nothing (and so selects no draw).
  tw::Error Unmarshal(const boost::json::value* p);
  // Selects the draws and builds their rows; issue bounds the latest draws
  // (0: all issues). A draw text the codec refuses fails the whole load with
  // "历史期 %d 奖号有误: %s" and leaves no row.
  tw::Error Load(std::int64_t issue);
  // "保留|近10期|[0,1] + [0]|8~10".
  std::string String() const;

  // The selected draws against which the single's front hits are in "vr"
  // and its back hits in "vb". Numbers outside their zone hit nothing.
  std::int64_t Num(utils::Numbers b) const {
    const std::size_t nf = std::min<std::size_t>(b.size(), Z::kFrontPick);
    std::int64_t n = 0;
    for (const Row& row : his) {
      std::size_t f = 0, k = 0;
      for (std::size_t i = 0; i < nf; ++i) f += b[i] <= Z::kFrontMax ? row[b[i]] : 0;
      for (std::size_t i = nf; i < b.size(); ++i) k += b[i] <= Z::kBackMax ? row[kBackAt + b[i]] : 0;
      n += Flag(HitR, f) && Flag(HitB, k);
    }
    return n;
  }
  bool In(utils::Numbers b) const { return Count.In(Num(b)); }
  bool Valid() const { return !ValueR.empty(); }

  // The rows of the selected draws, in the order the history gave them.
  const std::vector<Row>& Rows() const { return his; }

  static lot::QueryArgs Latest(std::int64_t n) { return LatestDraws(n); }

 private:
  std::vector<Row> his;
};

template <class Z>
class KjGl : public utils::ParamFilter<KjGlParams<Z>> {
 public:
  // Reads the parameters, then loads the draws before the request's "ss".
  tw::Error BeforeExecute(utils::Condition& c) override;
};

}  // namespace tw::filter::ssq
