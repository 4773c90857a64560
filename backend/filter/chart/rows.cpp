// The shared row builders and value functions of every chart set.
#include <algorithm>

#include "backend/filter/chart/chart.h"
#include "backend/filter/utils/features.h"

namespace tw::filter::chart {

namespace {

using utils::kDiv3;
using utils::kOdd;
using utils::kPrime;

// The number at position i (from 0), or nothing past the draw's end.
std::optional<std::uint8_t> NumberAt(Numbers b, int i) {
  // A short draw yields nothing here and the caller picks the fallback: Digit and TwoWay leave
  // their row empty, while CtDwFSpj and Dw1 to Dw7 take 0.
  if (i < 0 || static_cast<std::size_t>(i) >= b.size()) return std::nullopt;
  return b[static_cast<std::size_t>(i)];
}

// The digit itself is the index of the cell it marks. With lastDigit, 35 goes to cell 5; without
// it, 34 finds no cell in a row of 10 and the row stays empty.
FtRow Digit(Numbers b, int position, int cells, bool lastDigit) {
  FtRow row(static_cast<std::size_t>(cells));
  if (auto v = NumberAt(b, position)) {
    const std::uint8_t d = lastDigit ? static_cast<std::uint8_t>(*v % 10) : *v;
    if (auto* c = At(row, d)) c->SetByteValue(d);
  }
  return row;
}

std::int64_t Sum(Numbers b) { return utils::Sum(b); }
// Integer division drops the fraction, so 0 1 9 gives 10 / 3 = 3.
std::int64_t Mean(Numbers b) { return b.empty() ? 0 : Sum(b) / static_cast<std::int64_t>(b.size()); }

// The previous draw's numbers of a comparison row: none for the first draw.
Numbers PreviousNumbers(const Params& p) {
  const chart::Code* before = p.Before();
  return before ? before->Value.B.view() : Numbers{};
}

// With no earlier draw the other side is 0, so a first draw with a positive value shows as a rise
// and one with value 0 as level.
FtRow Compare(Numbers b, const Params& p, std::int64_t (*value)(Numbers)) {
  const chart::Code* before = p.Before();
  return CtSpj(value(b), before ? value(before->Value.B.view()) : 0);
}

// Counts the numbers that pass among the first LenOne and writes the ratio into the cell of that
// count. For 1 3 4 with LenOne 3, the odd test gives k = 2, so cell 2 reads "2:1".
template <class Test>
FtRow Ratio(const Utils& u, Numbers b, Test test) {
  // k can run from 0 to LenOne, hence one cell more than LenOne. Clamping at 0 keeps a negative
  // length from becoming a huge unsigned size.
  FtRow row(static_cast<std::size_t>(std::max<std::int64_t>(u.LenOne + 1, 0)));
  const std::size_t n = std::min(b.size(), static_cast<std::size_t>(std::max<std::int64_t>(u.LenOne, 0)));
  int k = 0;
  for (std::size_t i = 0; i < n; ++i) k += test(b[i]) ? 1 : 0;
  if (auto* c = At(row, k)) c->SetText(help::RatioText(static_cast<int>(u.LenOne), k));
  return row;
}

FtRow TwoWay(Numbers b, int position, bool (*test)(std::uint8_t), const char* yes, const char* no) {
  FtRow row(2);
  if (auto v = NumberAt(b, position)) {
    if (test(*v)) {
      row[0].SetText(yes);
    } else {
      row[1].SetText(no);
    }
  }
  return row;
}

}  // namespace

FtRow CtDw1(Numbers b, const Params&) { return Digit(b, 0, 10, false); }
FtRow CtDw2(Numbers b, const Params&) { return Digit(b, 1, 10, false); }
FtRow CtDw3(Numbers b, const Params&) { return Digit(b, 2, 10, false); }
FtRow CtDw4(Numbers b, const Params&) { return Digit(b, 3, 10, false); }
FtRow CtDw5(Numbers b, const Params&) { return Digit(b, 4, 10, false); }
FtRow CtDw6(Numbers b, const Params&) { return Digit(b, 5, 10, false); }
// Fifteen cells here, so values 10 to 14 are shown as well.
FtRow CtDw7(Numbers b, const Params&) { return Digit(b, 6, 15, false); }
FtRow CtDw1W(Numbers b, const Params&) { return Digit(b, 0, 10, true); }
FtRow CtDw2W(Numbers b, const Params&) { return Digit(b, 1, 10, true); }
FtRow CtDw3W(Numbers b, const Params&) { return Digit(b, 2, 10, true); }
FtRow CtDw4W(Numbers b, const Params&) { return Digit(b, 3, 10, true); }
FtRow CtDw5W(Numbers b, const Params&) { return Digit(b, 4, 10, true); }

FtRow CtSpj(std::int64_t current, std::int64_t previous) {
  FtRow row(3);
  if (current > previous) {
    row[0].SetText("升");
  } else if (current == previous) {
    row[1].SetText("平");
  } else {
    row[2].SetText("降");
  }
  return row;
}

FtRow CtHzSpj(Numbers b, const Params& p) { return Compare(b, p, Sum); }
FtRow CtPjzSpj(Numbers b, const Params& p) { return Compare(b, p, Mean); }
FtRow CtHzWeiSpj(Numbers b, const Params& p) {
  // The last digits are compared, not the sums: sum 10 after sum 6 is 0 against 6, a fall.
  return Compare(b, p, [](Numbers n) { return Sum(n) % 10; });
}
FtRow CtKdSpj(Numbers b, const Params& p) { return Compare(b, p, Kd); }

RowFunc CtDwFSpj(int position) {
  return [position](Numbers b, const Params& p) {
    auto prev = NumberAt(PreviousNumbers(p), position);
    auto cur = NumberAt(b, position);
    return CtSpj(cur.value_or(0), prev.value_or(0));
  };
}

RowFunc CtZh(int position) {
  return [position](Numbers b, const Params&) {
    return TwoWay(b, position, [](std::uint8_t n) { return kPrime[n]; }, "质", "合");
  };
}

RowFunc CtJo(int position) {
  return [position](Numbers b, const Params&) {
    return TwoWay(b, position, [](std::uint8_t n) { return kOdd[n]; }, "奇", "偶");
  };
}

// Function i fills cell i. Functions beyond n have no cell and are not called, and cells beyond
// the functions stay empty.
RowFunc CtTxtAdv(int n, std::vector<IntFunc> functions) {
  return [n, functions = std::move(functions)](Numbers b, const Params&) {
    FtRow row(static_cast<std::size_t>(std::max(n, 0)));
    for (std::size_t i = 0; i < functions.size(); ++i) {
      if (auto* c = At(row, static_cast<std::int64_t>(i))) c->SetValue(functions[i](b));
    }
    return row;
  };
}

FtRow Utils::CtHmOne(Numbers b, const Params&) const {
  FtRow row(static_cast<std::size_t>(std::max<std::int64_t>(Max.One, 0)));
  const std::size_t n = std::min(b.size(), static_cast<std::size_t>(std::max<std::int64_t>(LenOne, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    // Number v sits in cell v - 1. A 0 maps to -1 and, like numbers above Max.One, finds no cell.
    if (auto* c = At(row, static_cast<std::int64_t>(b[i]) - 1)) c->SetText(help::TwoDigit(b[i]));
  }
  return row;
}

FtRow Utils::CtBigRatio(Numbers b, const Params&) const {
  return Ratio(*this, b, [this](std::uint8_t n) { return IsBig(n); });
}
FtRow Utils::CtOddRatio(Numbers b, const Params&) const {
  return Ratio(*this, b, [](std::uint8_t n) { return kOdd[n]; });
}
FtRow Utils::CtPrimeRatio(Numbers b, const Params&) const {
  return Ratio(*this, b, [](std::uint8_t n) { return kPrime[n]; });
}

// Counts over the whole draw, not just the first LenOne. 3 6 9 puts 3 in the first cell and
// passive zeros in the others.
FtRow Utils::CtCh012LuP3(Numbers b, const Params&) const {
  FtRow row(3);
  int counts[3] = {0, 0, 0};
  for (std::uint8_t n : b) {
    if (kDiv3[n] < 3) ++counts[kDiv3[n]];
  }
  for (int r = 0; r < 3; ++r) {
    if (counts[r] > 0) {
      row[static_cast<std::size_t>(r)].SetValue(counts[r]);
    } else {
      row[static_cast<std::size_t>(r)].SetLgc(0);
    }
  }
  return row;
}

// The returned function keeps the this pointer, so the Utils must outlive it. The counts cover all
// of b while n is the total in the ratio text, so n has to match the draw's length.
RowFunc Utils::CtChBlP3(int n) const {
  return [this, n](Numbers b, const Params&) {
    FtRow row(3);
    const std::int64_t counts[3] = {utils::CountOdd(b), CountBig(b), utils::CountPrime(b)};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string text = help::RatioText(n, static_cast<int>(counts[i]));
      // None or all of n is marked passive, as in 7:0; a mixed ratio such as 3:4 is a hit.
      if (counts[i] == 0 || counts[i] == n) {
        row[i].SetLgcText(text);
      } else {
        row[i].SetText(text);
      }
    }
    return row;
  };
}

std::int64_t Utils::CountBig(Numbers b) const {
  std::int64_t n = 0;
  for (std::uint8_t v : b) n += IsBig(v) ? 1 : 0;
  return n;
}

std::int64_t Dw1(Numbers b) { return NumberAt(b, 0).value_or(0); }
std::int64_t Dw2(Numbers b) { return NumberAt(b, 1).value_or(0); }
std::int64_t Dw3(Numbers b) { return NumberAt(b, 2).value_or(0); }
std::int64_t Dw4(Numbers b) { return NumberAt(b, 3).value_or(0); }
std::int64_t Dw5(Numbers b) { return NumberAt(b, 4).value_or(0); }
std::int64_t Dw6(Numbers b) { return NumberAt(b, 5).value_or(0); }
std::int64_t Dw7(Numbers b) { return NumberAt(b, 6).value_or(0); }

std::int64_t AbsInt(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

std::int64_t Kd(Numbers b) {
  // On an empty draw minmax_element returns end iterators, which must not be dereferenced.
  if (b.empty()) return 0;
  auto [lo, hi] = std::minmax_element(b.begin(), b.end());
  return static_cast<std::int64_t>(*hi) - *lo;
}

// Adapts a draw function to the Func signature: the first argument is ignored and the integer
// result becomes a double.
Func Wrap(IntFunc f) {
  return [f = std::move(f)](std::int64_t, const utils::ByteBuffer& code) -> tw::Result<double> {
    return static_cast<double>(f(code.B.view()));
  };
}

}  // namespace tw::filter::chart
