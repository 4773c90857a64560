/*
 * Sorts three-digit codes into shape classes by comparing digits alone. Tests that depend on
 * position read the digits as given, while those that ignore order work on a sorted copy. JbLx,
 * LhLx and OtLx try the predicates in turn and return the number of the first that holds. The span
 * is indexed without a check, so callers must supply at least three digits.
 */
#include "backend/filter/p3/shape.h"

#include <algorithm>
#include <array>

#include "backend/filter/utils/p3/p3.h"

namespace tw::filter::p3 {

namespace {

bool Near(int x, int y) {
  // Among decimal digits only 0 and 9 differ by 9, which closes the circle. Equal digits differ by
  // 0 and are not near.
  const int d = x > y ? x - y : y - x;
  return d == 1 || d == 9;
}

std::array<int, 3> Sorted(Digits d) {
  std::array<int, 3> s = {d[0], d[1], d[2]};
  std::sort(s.begin(), s.end());
  return s;
}

bool AllDifferent(Digits d) { return d[0] != d[1] && d[0] != d[2] && d[1] != d[2]; }

}  // namespace

int Index(Digits d) { return 100 * d[0] + 10 * d[1] + d[2]; }

bool IsABB(Digits d) { return d[0] != d[1] && d[1] == d[2]; }
bool IsABA(Digits d) { return d[0] != d[1] && d[0] == d[2]; }
bool IsBBA(Digits d) { return d[0] == d[1] && d[1] != d[2]; }
bool IsABC(Digits d) { return AllDifferent(d); }

bool IsSeq(Digits d) {
  const auto s = Sorted(d);
  if (s[1] == s[0] + 1 && s[2] == s[1] + 1) return true;
  // Runs that wrap lose their step of 1 when sorted: 8 9 0 becomes 0 8 9, and 9 0 1 becomes 0 1 9.
  return s[0] == 0 && ((s[1] == 8 && s[2] == 9) || (s[1] == 1 && s[2] == 9));
}

bool IsSeq3(Digits d) {
  const int a = d[0], b = d[1], c = d[2];
  const int v = 100 * a + 10 * b + c;
  // 98 stands for the code 098. 890 and 901 rise through the wrap, 098 and 109 fall through it.
  if (v == 890 || v == 901 || v == 98 || v == 109) return true;
  return (b == a + 1 && c == b + 1) || (b == a - 1 && c == b - 1);
}

bool IsSeq3Not(Digits d) { return IsSeq(d) && !IsSeq3(d); }

bool IsSeq2(Digits d) { return (Near(d[0], d[1]) || Near(d[0], d[2]) || Near(d[1], d[2])) && !IsSeq(d); }

bool IsSeq2Z3(Digits d) {
  const bool pair = (d[0] == d[1] && d[0] != d[2]) || (d[0] == d[2] && d[0] != d[1]) || (d[1] == d[2] && d[0] != d[1]);
  return pair && IsSeq2(d);
}

// At most one of these three holds: if one digit were near both others and all differed, the code
// would be a run, as 1 with 0 and 2.
bool IsSeq01(Digits d) { return Near(d[0], d[1]) && !IsSeq(d) && AllDifferent(d); }
bool IsSeq02(Digits d) { return Near(d[0], d[2]) && !IsSeq(d) && AllDifferent(d); }
bool IsSeq12(Digits d) { return Near(d[1], d[2]) && !IsSeq(d) && AllDifferent(d); }

bool IsSeqN(Digits d) {
  return !IsSeq(d) && !IsSeq2(d) && !IsSeq3Not(d) && !IsSeq01(d) && !IsSeq02(d) && !IsSeq12(d);
}

bool IsSx(Digits d) { return d[0] < d[1] && d[1] < d[2]; }
bool IsJx(Digits d) { return d[0] > d[1] && d[1] > d[2]; }
bool IsTx(Digits d) { return d[0] < d[1] && d[1] > d[2]; }
bool IsAx(Digits d) { return d[0] > d[1] && d[1] < d[2]; }
bool IsBz(Digits d) { return d[0] == d[1] && d[1] == d[2]; }
bool IsOther(Digits d) { return !IsSx(d) && !IsJx(d) && !IsTx(d) && !IsAx(d) && !IsBz(d); }

bool IsZu3(Digits d) { return (d[0] == d[1] && d[2] > d[0]) || (d[1] == d[2] && d[2] > d[0]); }
bool IsZu6(Digits d) { return d[0] < d[1] && d[1] < d[2]; }

int JbLx(Digits d) {
  if (IsABB(d)) return 0;
  if (IsABA(d)) return 1;
  if (IsBBA(d)) return 2;
  if (utils::p3::IsAAA(d)) return 3;
  return 4;
}

int LhLx(Digits d) {
  if (IsSeq3(d)) return 0;
  if (IsSeq3Not(d)) return 1;
  if (IsSeq2Z3(d)) return 2;
  if (IsSeq01(d)) return 3;
  if (IsSeq02(d)) return 4;
  if (IsSeq12(d)) return 5;
  // Also reached by three equal digits, such as 555, since equal digits are never near.
  return 6;
}

int OtLx(Digits d) {
  if (IsSx(d)) return 0;
  if (IsJx(d)) return 1;
  if (IsTx(d)) return 2;
  if (IsAx(d)) return 3;
  if (IsBz(d)) return 4;
  return 5;
}

std::string SeqText(Digits d) {
  static constexpr char kDigits[] = "0123456789";
  const auto s = Sorted(d);
  std::string t;
  if (s[1] == s[0] + 1) {
    t += kDigits[s[0]];
    t += kDigits[s[1]];
  }
  if (s[2] == s[1] + 1) {
    // The middle digit is added only if the first step has not written it: 451 sorts to 1 4 5 and
    // gives "45", while 123 adds just the "3".
    if (t.empty()) t += kDigits[s[1]];
    t += kDigits[s[2]];
  }
  return t;
}

}  // namespace tw::filter::p3
