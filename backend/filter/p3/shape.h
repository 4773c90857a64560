// Shape classes of a three-digit code (hundreds a, tens b, units c): basic
// repetition, consecutive digits, rise and fall, and the ascending group
// forms. The number-type condition and the digit charts classify every code
// of a run with them, so they only compare digits and never allocate (apart
// from SeqText's answer). Every function reads the first three bytes of a
// decimal single.
//
// Two digits are consecutive when they differ by 1 or are 0 and 9; a run is
// three digits consecutive in a circle of ten (x, x+1, x+2, or 8 9 0, 9 0 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tw::filter::p3 {

using Digits = std::span<const std::uint8_t>;

// 100a + 10b + c.
int Index(Digits d);

// Basic type: titles "ABB", "ABA", "BBA", "AAA", "ABC".
bool IsABB(Digits d);
bool IsABA(Digits d);
bool IsBBA(Digits d);
bool IsABC(Digits d);

// Consecutive type.
bool IsSeq(Digits d);      // a run in any order
bool IsSeq3(Digits d);     // a run in position order, rising or falling
bool IsSeq3Not(Digits d);  // a run out of order
bool IsSeq2(Digits d);     // a consecutive pair, not a run
bool IsSeq2Z3(Digits d);   // a consecutive pair with exactly two digits equal
bool IsSeq01(Digits d);    // a, b consecutive, all different, not a run
bool IsSeq02(Digits d);    // a, c consecutive, all different, not a run
bool IsSeq12(Digits d);    // b, c consecutive, all different, not a run
bool IsSeqN(Digits d);     // no two digits consecutive

// Rise and fall.
bool IsSx(Digits d);     // a < b < c
bool IsJx(Digits d);     // a > b > c
bool IsTx(Digits d);     // a < b > c
bool IsAx(Digits d);     // a > b < c
bool IsBz(Digits d);     // a = b = c
bool IsOther(Digits d);  // none of those: 112, 122, 211, 221

// Group forms, written ascending only: 112 and 122 (not 121, 211); 123.
bool IsZu3(Digits d);
bool IsZu6(Digits d);

// Class numbers: the first class that holds, indexing the titles of the
// number-type condition's families.
int JbLx(Digits d);  // 0 ABB, 1 ABA, 2 BBA, 3 AAA, 4 ABC
int LhLx(Digits d);  // 0 Seq3, 1 Seq3Not, 2 Seq2Z3, 3 Seq01, 4 Seq02, 5 Seq12, 6 none
int OtLx(Digits d);  // 0 rising, 1 falling, 2 peak, 3 valley, 4 flat, 5 other

// The digits in a step of 1 of the sorted code, without wrapping from 9 to
// 0: 125 gives "12", 123 "123", 019 "01", 357 "".
std::string SeqText(Digits d);

}  // namespace tw::filter::p3
