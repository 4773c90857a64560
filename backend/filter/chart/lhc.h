// The repeat ("重码"), neighbour ("邻码") and isolated ("孤码") number rows:
// how each draw's numbers relate to the numbers of the draw before, from one
// settings record per game and zone. Rows made from a record keep their own
// copy of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/filter/chart/chart.h"

namespace tw::filter::chart {

// A number in decimal ("7").
std::string FmtP3(std::uint8_t n);
// A number with two digits ("07").
std::string FmtLtc(std::uint8_t n);

struct Lhc {
  std::function<std::string(std::uint8_t)> Fmt = FmtP3;
  // The numbers of the zone, picked from a draw's numbers.
  std::function<std::vector<std::uint8_t>(Numbers)> Code = [](Numbers b) {
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  const Utils* CT = nullptr;       // its codec decodes the draw before a table
  std::vector<std::uint8_t> Zero;  // the previous draw when none can be had
  lot::ID ID = 0;
  std::uint8_t Max = 0;
  std::uint8_t Min = 0;
  std::uint8_t LenOff = 0;
  int Len = 0;
  int LmLen = 0, LmOff = 0;
  int LenHit = 0;
  int GmLen = 0, GmOff = 0;
  int CmLen = 0, CmOff = 0;

  // The game's latest draw below the issue, decoded; "无效奖号" unless the
  // history gives exactly one.
  tw::Result<std::vector<std::uint8_t>> Previous(std::int64_t issue, lot::HisDB& db) const;
  // Len flags: the neighbours of the numbers, cycling between Min and Max,
  // with the numbers themselves cleared.
  std::vector<bool> FLmHit(const std::vector<std::uint8_t>& numbers) const;
  // The neighbour numbers, ascending.
  std::vector<std::uint8_t> FLm(const std::vector<std::uint8_t>& numbers) const;
  // Positions from Min to Len − 1 that are neither a number nor a neighbour.
  int FGmCount(const std::vector<std::uint8_t>& numbers) const;
  // Current numbers (each occurrence) that are neither a previous number nor
  // a neighbour of one.
  int FGmHit(const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& previous) const;

  RowFunc CtLmFb() const;
  RowFunc CtCmFb() const;
  RowFunc CtGmFb() const;
  RowFunc CtLmFbCount() const;
  RowFunc CtCmFbCount() const;
  RowFunc CtGmFbCount() const;
  RowFunc CtLmFbHit() const;
  RowFunc CtCmFbHit() const;
  RowFunc CtGmFbHit() const;
  // The amplitude at position p (from 0): |current − previous|.
  RowFunc CtDwZf(int p) const;

  // The full numbers of the draw before the current one: the history entry
  // before it, else the game's draw before the table (read once per table),
  // else Zero.
  std::vector<std::uint8_t> PreviousOf(const Params& p) const;
};

}  // namespace tw::filter::chart
