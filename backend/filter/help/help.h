// Descriptive records of chart items: the column header of a trend-table or
// omission column, the help text of any chart item, the cell-state numbers,
// the builders of whole families of headers and helps, and the shared
// headers whose sub-titles are completed once at start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/json/json.h"

namespace tw::filter::help {

// A cell-state number, also the `Stat` of a column header. The front end's
// enumeration uses the same numbers, so they are part of the wire.
using FtCellStat = int;
inline constexpr FtCellStat tsNo = 0;
inline constexpr FtCellStat tsTxt = 1;
inline constexpr FtCellStat tsStats = 2;
inline constexpr FtCellStat tsYl = 3;
inline constexpr FtCellStat tsLh = 4;
inline constexpr FtCellStat tsZl = 5;
inline constexpr FtCellStat tsXL = 6;
inline constexpr FtCellStat tsCh = 7;
inline constexpr FtCellStat tsBh = 8;
inline constexpr FtCellStat tsTh = 9;
inline constexpr FtCellStat TsZlXl = 10;
inline constexpr FtCellStat tsZx = 11;
inline constexpr FtCellStat tsYlFc = 12;
inline constexpr FtCellStat tsOmit = 13;
inline constexpr FtCellStat tsLgc = 14;
inline constexpr FtCellStat TsBlue = 15;
inline constexpr FtCellStat TsPre = 16;
inline constexpr FtCellStat kLastStat = TsPre;

// A column header.
struct ChartItem {
  std::string Title;                  // "t"
  std::vector<std::string> SubTitle;  // "s": one label per cell of the column's rows
  std::vector<std::string> Value;     // "v": carried to the client
  FtCellStat Stat = tsNo;             // not written: selects the column passes
  float Width = 0;                    // "w"
  bool Line = false;                  // "l", always written
  std::int64_t ColorText = 0;         // "ct"
  std::int64_t ColorShape = 0;        // "cs"
  std::int64_t Shape = 0;             // "sp": 2 leaves the pre-selection row empty
  float FontSize = 0;                 // "fs"
  bool FontBold = false;              // "fb"
  bool AllowPre = false;              // "pr"

  // Members in field order, each but "t" and "l" left out when empty.
  void WriteJSON(json::Writer& w) const;
};

// The help of a chart item.
struct Description {
  std::string Name;  // "n"
  std::string Memo;  // "m"
  std::string Tag;   // "t"

  // All three members, always.
  void WriteJSON(json::Writer& w) const;
  bool operator==(const Description&) const = default;
};

// The shortest text that reads back as the same 32-bit real (1.8, not the
// digits of its 64-bit widening).
std::string FloatText(float v);

// "05": a number written with two digits (0 to 99).
const std::string& TwoDigit(unsigned n);
// The ratio text (n, k): k, ":", n − k ("1:2" for n 3, k 1).
std::string RatioText(int n, int k);

// Headers of the keno-type game's remainder distributions: "除M余K - 分布"
// over the two-digit numbers 1 to 80 of remainder K modulo M; Width 1, Stat
// 4. A remainder of M or more gives a header without sub-titles.
ChartItem Div4ChartItem(int k);
ChartItem Div5ChartItem(int k);
ChartItem Div8ChartItem(int k);
ChartItem Div10ChartItem(int k);

// Helps of the remainder rows (every modulus) and of the odds-order and
// match-order rows of the pools.
Description Div5Help(int k, int m);
Description Div5CountHelp(int k, int m);
Description PxQHelp(int n);
Description PxHHelp(int n);
Description CxQHelp(int n);
Description CxHHelp(int n);

// The shared ratio headers of one chart set: "大小比例", "奇偶比例" and
// "质合比例" (Stat 3, Line true, Shape 1), whose sub-titles are the ratio
// texts of the set's number count.
struct RatioHeaders {
  ChartItem Big;
  ChartItem Odd;
  ChartItem Prime;
};
const RatioHeaders& Ratio3D();
const RatioHeaders& RatioQxc();
const RatioHeaders& RatioPl5();
const RatioHeaders& RatioSsq();
const RatioHeaders& RatioDlt();
const RatioHeaders& RatioQlc();
const RatioHeaders& Ratio11x5();

// The shared remainder-route headers "0路 - 分布", "1路 - 分布" and
// "2路 - 分布" (Stat 4, Width 1), whose sub-titles are the numbers of each
// remainder class modulo 3.
struct RoadHeaders {
  ChartItem R0;
  ChartItem R1;
  ChartItem R2;
};
const RoadHeaders& RoadKl8();  // 1 to 80, plain decimal
const RoadHeaders& RoadQlc();  // 1 to 30, two digits

// Fills the sub-titles of the shared headers above; runs once, and must run
// before any chart catalogue is built.
void Start();

}  // namespace tw::filter::help
