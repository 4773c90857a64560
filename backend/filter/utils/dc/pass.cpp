/*
 * Builds the pass tables and looks rows up in them. MakePassTable reads X and Y from a row's name,
 * Passes keeps the one table it built on first use, and Find searches any table by name.
 */
#include "backend/filter/utils/dc/pass.h"

#include <charconv>

namespace tw::filter::utils::dc {

PassTable MakePassTable(std::initializer_list<std::pair<const char*, std::initializer_list<int>>> rows) {
  PassTable t;
  for (const auto& [name, sizes] : rows) {
    OnePass p;
    p.Name = name;
    const std::string_view n(name);
    // The name must contain a '*', since both numbers are read around it: "6*22" gives 6 and 22.
    const auto star = n.find('*');
    std::from_chars(n.data(), n.data() + star, p.Game);
    std::from_chars(n.data() + star + 1, n.data() + n.size(), p.Num);
    for (int k : sizes) p.Len.push_back(static_cast<std::uint8_t>(k));
    t.emplace(p.Name, std::move(p));
  }
  return t;
}

const PassTable& Passes() {
  // The sizes fit the name: 3*4 has sizes 2 and 3, so 3 pairs and 1 triple make 4 bets.
  static const PassTable t = MakePassTable({
      {"1*1", {1}},
      {"2*1", {2}}, {"2*3", {1, 2}},
      {"3*1", {3}}, {"3*4", {2, 3}}, {"3*7", {1, 2, 3}},
      {"4*1", {4}}, {"4*5", {3, 4}}, {"4*11", {2, 3, 4}}, {"4*15", {1, 2, 3, 4}},
      {"5*1", {5}}, {"5*6", {4, 5}}, {"5*16", {3, 4, 5}}, {"5*26", {2, 3, 4, 5}}, {"5*31", {1, 2, 3, 4, 5}},
      {"6*1", {6}}, {"6*7", {5, 6}}, {"6*22", {4, 5, 6}}, {"6*42", {3, 4, 5, 6}}, {"6*57", {2, 3, 4, 5, 6}},
      {"6*63", {1, 2, 3, 4, 5, 6}},
      {"7*1", {7}}, {"8*1", {8}}, {"9*1", {9}}, {"10*1", {10}}, {"11*1", {11}}, {"12*1", {12}},
      {"13*1", {13}}, {"14*1", {14}}, {"15*1", {15}},
  });
  return t;
}

const OnePass* Find(const PassTable& table, std::string_view name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace tw::filter::utils::dc
