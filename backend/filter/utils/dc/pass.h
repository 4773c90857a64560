// Pass-type tables: what "X*Y" means for a game. A group of X matches is bet
// as every sub-combination of each listed size, which makes Y bets a group.
// Tables are built once and only read afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::filter::utils::dc {

struct OnePass {
  std::string Name;               // "name": "X*Y"
  std::int64_t Game = 0;          // "g": X
  std::int64_t Num = 0;           // "n": Y
  std::vector<std::uint8_t> Len;  // "l": the sub-combination sizes
};

using PassTable = std::map<std::string, OnePass, std::less<>>;

// A table from its rows, each a name and its sizes; X and Y come from the name.
PassTable MakePassTable(std::initializer_list<std::pair<const char*, std::initializer_list<int>>> rows);

// The single-match pools' table (30 rows).
const PassTable& Passes();

// The row of a name; nullptr when the table has none.
const OnePass* Find(const PassTable& table, std::string_view name);

}  // namespace tw::filter::utils::dc
