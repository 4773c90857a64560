/*
 * Builds trend-table rows that compare a draw with the one before it. PreviousOf supplies the
 * earlier draw, from the table, the game's history or Zero, and FLmHit derives the neighbours on
 * which the neighbour and isolated rows rest. The results end in one of three layouts:
 * Distribution with a cell per number, CountRow with the count's own cell marked, or HitRow with
 * the count capped at the last cell. Each RowFunc holds a copy of the settings record, but CT
 * inside it is still a pointer, so the catalogue must outlive the rows.
 */
#include "backend/filter/chart/lhc.h"

#include <algorithm>
#include <set>

#include "backend/filter/utils/features.h"

namespace tw::filter::chart {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Removes the leading cells and clamps n to the row's size, so a large offset empties the row
// instead of erasing past its end.
void Drop(FtRow& row, int n) {
  if (n <= 0) return;
  row.erase(row.begin(), row.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(row.size())));
}

bool Contains(const Bytes& b, std::uint8_t v) { return std::find(b.begin(), b.end(), v) != b.end(); }

// The count is also the cell index, so the cell is marked before the offset is cut. With 5 cells,
// count 3 and offset 1, the text "3" is written at index 3 and ends up at index 2 of 4. A count
// below the offset is cut away with its cell.
FtRow CountRow(int cells, std::int64_t c, int off) {
  FtRow row(static_cast<std::size_t>(std::max(cells, 0)));
  if (auto* cell = At(row, c)) cell->SetText(std::to_string(c));
  Drop(row, off);
  return row;
}

FtRow HitRow(int cells, std::int64_t c) {
  FtRow row(static_cast<std::size_t>(std::max(cells, 0)));
  // The last cell collects every larger count but shows the true value: with 4 cells and count 5,
  // index 3 reads "5".
  if (auto* cell = At(row, std::min<std::int64_t>(c, cells - 1))) cell->SetText(std::to_string(c));
  return row;
}

}  // namespace

std::string FmtP3(std::uint8_t n) { return std::to_string(n); }
std::string FmtLtc(std::uint8_t n) { return help::TwoDigit(n); }

tw::Result<Bytes> Lhc::Previous(std::int64_t issue, lot::HisDB& db) const {
  auto h = db.Get(ID);
  if (!h) return h.error();
  auto rows = (*h)->QueryTop(1, issue);
  if (!rows) return rows.error();
  // Exactly one row is required before front() is read, and the codec must exist before it is
  // used.
  if (rows->size() != 1 || CT == nullptr || !CT->Code) return tw::Error("无效奖号");
  auto code = CT->Code->NewDs(rows->front().Code);
  if (!code) return code.error();
  return Bytes(code->B.begin(), code->B.end());
}

std::vector<bool> Lhc::FLmHit(const Bytes& numbers) const {
  std::vector<bool> flags(static_cast<std::size_t>(std::max(Len, 0)), false);
  // Takes an int so that v + 1 cannot wrap at 255; positions outside the row are ignored.
  auto flag = [&](int v, bool on) {
    if (v >= 0 && v < Len) flags[static_cast<std::size_t>(v)] = on;
  };
  for (std::uint8_t v : numbers) {
    // The range is a ring. With Min 1 and Max 33, number 1 flags 2 and 33, and number 33 flags 1
    // and 32. Numbers below Min are treated like Min, so v - 1 below is reached only for values
    // above Min and cannot turn negative.
    if (v <= Min) {
      flag(Min + 1, true);
      flag(Max, true);
    } else if (v == Max) {
      flag(Min, true);
      flag(Max - 1, true);
    } else {
      flag(v + 1, true);
      flag(v - 1, true);
    }
  }
  // Runs after all neighbours are set, because one number may be another's neighbour: 5 and 6
  // first flag 4, 5, 6 and 7, and this leaves 4 and 7.
  for (std::uint8_t v : numbers) flag(v, false);
  return flags;
}

Bytes Lhc::FLm(const Bytes& numbers) const {
  auto flags = FLmHit(numbers);
  Bytes out;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i]) out.push_back(static_cast<std::uint8_t>(i));
  }
  return out;
}

int Lhc::FGmCount(const Bytes& numbers) const {
  auto flags = FLmHit(numbers);
  int n = 0;
  for (int v = Min; v < Len; ++v) {
    // FLmHit clears the numbers themselves, so an unset flag alone does not mean isolated. With
    // Min 0, Max 9, Len 10 and numbers 0 and 5, the neighbours are 1, 4, 6 and 9, which leaves 2,
    // 3, 7 and 8: a count of 4.
    if (!flags[static_cast<std::size_t>(v)] && !Contains(numbers, static_cast<std::uint8_t>(v))) ++n;
  }
  return n;
}

// With Min 0, Max 9, Len 10, previous 5 and current 5, 6, 8, 8, the 5 repeats, the 6 is a
// neighbour and both 8s count, giving 2.
int Lhc::FGmHit(const Bytes& current, const Bytes& previous) const {
  auto flags = FLmHit(previous);
  int n = 0;
  for (std::uint8_t v : current) {
    const bool neighbour = v < flags.size() && flags[v];
    if (!neighbour && !Contains(previous, v)) ++n;
  }
  return n;
}

Bytes Lhc::PreviousOf(const Params& p) const {
  if (const chart::Code* before = p.Before()) return Bytes(before->Value.B.begin(), before->Value.B.end());
  auto it = p.previous.find(ID);
  // A failed read is stored as an empty optional, so the other rows of the table do not query the
  // history again. The key is the game, so records for different zones of one game share the
  // entry.
  if (it == p.previous.end()) {
    auto prev = Previous(p.Code.Issue, p.DB != nullptr ? *p.DB : lot::Registry());
    it = p.previous.emplace(ID, prev ? std::optional<Bytes>(std::move(*prev)) : std::nullopt).first;
  }
  return it->second ? *it->second : Zero;
}

namespace {

// A distribution row: candidates marked passive, then the current numbers
// that fall on a candidate turned into hits.
FtRow Distribution(const Lhc& l, const std::vector<bool>& candidate, const Bytes& current) {
  FtRow row(static_cast<std::size_t>(std::max(l.Len, 0)));
  for (std::size_t i = 0; i < candidate.size() && i < row.size(); ++i) {
    if (candidate[i]) row[i].SetLgcText(l.Fmt(static_cast<std::uint8_t>(i)));
  }
  // Comes after the candidates so that hits are applied on top of them. Cells are indexed by
  // number, which is why the offset is dropped only at the end.
  for (std::uint8_t v : current) {
    if (auto* c = At(row, v)) c->SetLgcValue(l.Fmt(v));
  }
  Drop(row, l.LenOff);
  return row;
}

// Repeated numbers collapse into one flag, and numbers beyond the row are ignored.
std::vector<bool> Flags(int len, const Bytes& numbers) {
  std::vector<bool> f(static_cast<std::size_t>(std::max(len, 0)), false);
  for (std::uint8_t v : numbers) {
    if (v < f.size()) f[v] = true;
  }
  return f;
}

}  // namespace

RowFunc Lhc::CtLmFb() const {
  // Copies the whole record, so the row stays valid after the record is gone and does not see
  // later changes to it.
  return [l = *this](Numbers b, const Params& p) {
    return Distribution(l, l.FLmHit(l.Code(l.PreviousOf(p))), l.Code(b));
  };
}

RowFunc Lhc::CtCmFb() const {
  return [l = *this](Numbers b, const Params& p) {
    return Distribution(l, Flags(l.Len, l.Code(l.PreviousOf(p))), l.Code(b));
  };
}

RowFunc Lhc::CtGmFb() const {
  return [l = *this](Numbers b, const Params& p) {
    const Bytes prev = l.Code(l.PreviousOf(p));
    auto isolated = l.FLmHit(prev);
    for (std::size_t i = 0; i < isolated.size(); ++i) {
      // Inverting the neighbour flags would also select the previous numbers, which FLmHit
      // cleared, so they are excluded explicitly. Positions below Min qualify too; only the LenOff
      // cut removes leading cells.
      isolated[i] = !isolated[i] && !Contains(prev, static_cast<std::uint8_t>(i));
    }
    return Distribution(l, isolated, l.Code(b));
  };
}

RowFunc Lhc::CtLmFbCount() const {
  // The current numbers go unused: the count describes the previous draw's neighbours, not how
  // many were hit.
  return [l = *this](Numbers, const Params& p) {
    return CountRow(l.LmLen, static_cast<std::int64_t>(l.FLm(l.Code(l.PreviousOf(p))).size()), l.LmOff);
  };
}

RowFunc Lhc::CtCmFbCount() const {
  return [l = *this](Numbers, const Params& p) {
    const Bytes prev = l.PreviousOf(p);
    // The set counts a repeated number once: 3, 3, 5 gives 2.
    const std::set<std::uint8_t> distinct(prev.begin(), prev.end());
    return CountRow(l.CmLen, static_cast<std::int64_t>(distinct.size()), l.CmOff);
  };
}

RowFunc Lhc::CtGmFbCount() const {
  return [l = *this](Numbers, const Params& p) { return CountRow(l.GmLen, l.FGmCount(l.PreviousOf(p)), l.GmOff); };
}

RowFunc Lhc::CtLmFbHit() const {
  return [l = *this](Numbers b, const Params& p) {
    const Bytes cur = l.Code(b);
    std::int64_t c = 0;
    // Walks the distinct neighbours, so a neighbour drawn twice in the current numbers still adds
    // one.
    for (std::uint8_t n : l.FLm(l.Code(l.PreviousOf(p)))) c += Contains(cur, n) ? 1 : 0;
    return HitRow(l.LenHit, c);
  };
}

RowFunc Lhc::CtCmFbHit() const {
  return [l = *this](Numbers b, const Params& p) {
    const Bytes cur = l.Code(b);
    std::int64_t c = 0;
    // Walks the previous numbers with their repeats: previous 3, 3, 5 against current 3, 4, 5
    // gives 3.
    for (std::uint8_t n : l.Code(l.PreviousOf(p))) c += Contains(cur, n) ? 1 : 0;
    return HitRow(l.LenHit, c);
  };
}

RowFunc Lhc::CtGmFbHit() const {
  return [l = *this](Numbers b, const Params& p) {
    return HitRow(l.LenHit, l.FGmHit(l.Code(b), l.Code(l.PreviousOf(p))));
  };
}

RowFunc Lhc::CtDwZf(int position) const {
  return [l = *this, position](Numbers b, const Params& p) {
    FtRow row(static_cast<std::size_t>(std::max(l.Len, 0)));
    const Bytes prev = l.PreviousOf(p);
    // Position refers to the full draw, not the zone. Both lengths are checked, since Zero may be
    // shorter than the current draw; if either lacks the position, the row stays blank.
    if (position >= 0 && static_cast<std::size_t>(position) < b.size() &&
        static_cast<std::size_t>(position) < prev.size()) {
      const std::uint8_t a = utils::Abs(b[static_cast<std::size_t>(position)], prev[static_cast<std::size_t>(position)]);
      // The difference selects the cell: 2 after 7 marks cell 5 with "5", and an unchanged number
      // marks cell 0.
      if (auto* c = At(row, a)) c->SetText(std::to_string(a));
    }
    return row;
  };
}

}  // namespace tw::filter::chart
