/*
 * Turns CSV text into draw rows and pushes those rows through the history's own item encoding.
 * Reading keeps date and numbers as text; dates are parsed when rows are added, so a malformed
 * date shows up there as an error. WriteHistory has to set the history folder before the registry
 * is used, and then leaves the work to AddDraws.
 */
#include "tests/support/draws.h"

#include <filesystem>
#include <fstream>

#include "backend/db/db.h"

namespace tw::testing {

std::vector<DrawRow> ReadDrawFile(const std::string& name) {
  // The 300-row cuts first, else the repository's whole published history.
  std::ifstream in(std::string(TW_FIXTURES_DIR) + "/draws/" + name + ".csv");
  if (!in) in.open(std::string(TW_DRAWS_DIR) + "/" + name + ".csv");
  std::vector<DrawRow> out;
  std::string line;
  if (!std::getline(in, line)) return out;  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without any comma a is npos and a + 1 wraps to 0, so b is npos as well and the check below
    // skips the row.
    const auto a = line.find(','), b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    // Only the numbers column: some files carry sales and prizes after it.
    const auto c = line.find(',', b + 1);
    out.push_back({std::stoll(line.substr(0, a)), line.substr(a + 1, b - a - 1),
                   line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1)});
  }
  return out;
}

tw::Error AddDraws(lot::HisDB& reg, lot::ID game, const std::vector<DrawRow>& rows, const DrawLevels& levels) {
  auto h = reg.Get(game);
  if (!h) return h.error();
  std::vector<db::Item> items;
  for (const auto& r : rows) {
    lot::Qkj q;
    q.Code = r.code;
    q.Issue = r.issue;
    if (auto l = levels.find(r.issue); l != levels.end()) q.Level = l->second;
    auto at = db::ParseDate(r.date + " 21:15:00+08:00");
    if (!at) return at.error();
    q.Date = *at;
    auto it = q.DbItem();
    if (!it) return it.error();
    it->Since = q.Issue;
    items.push_back(std::move(*it));
  }
  // Reached once every row has converted, so one bad date means nothing is added.
  return (*h)->Add(items);
}

tw::Error WriteHistory(const std::string& dbDir, lot::ID game, const std::vector<DrawRow>& rows,
                       const DrawLevels& levels) {
  std::filesystem::create_directories(dbDir);
  db::SetDir(dbDir);
  lot::HisDB reg;
  return AddDraws(reg, game, rows, levels);
}

std::vector<int> DrawNumbers(const std::string& code) {
  std::vector<int> n;
  // -1 means no number is open; "01 02+03" gives 1, 2, 3.
  int v = -1;
  for (char c : code) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v * 10) + (c - '0');
    } else if (v >= 0) {
      n.push_back(v);
      v = -1;
    }
  }
  if (v >= 0) n.push_back(v);
  return n;
}

}  // namespace tw::testing
