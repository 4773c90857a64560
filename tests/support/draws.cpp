#include "tests/support/draws.h"

#include <fstream>

#include "backend/db/db.h"

namespace tw::testing {

std::vector<DrawRow> ReadDrawFile(const std::string& name) {
  std::ifstream in(std::string(TW_FIXTURES_DIR) + "/draws/" + name + ".csv");
  std::vector<DrawRow> out;
  std::string line;
  if (!std::getline(in, line)) return out;  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto a = line.find(','), b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out.push_back({std::stoll(line.substr(0, a)), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

tw::Error AddDraws(lot::HisDB& reg, lot::ID game, const std::vector<DrawRow>& rows) {
  auto h = reg.Get(game);
  if (!h) return h.error();
  std::vector<db::Item> items;
  for (const auto& r : rows) {
    lot::Qkj q;
    q.Code = r.code;
    q.Issue = r.issue;
    auto at = db::ParseDate(r.date + " 21:15:00+08:00");
    if (!at) return at.error();
    q.Date = *at;
    auto it = q.DbItem();
    if (!it) return it.error();
    it->Since = q.Issue;
    items.push_back(std::move(*it));
  }
  return (*h)->Add(items);
}

}  // namespace tw::testing
