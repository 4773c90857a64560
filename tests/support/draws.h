// The real draw files of tests/fixtures/draws (issue,date,numbers) and
// filling a history with them through the history's own write path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::testing {

struct DrawRow {
  std::int64_t issue = 0;
  std::string date;  // YYYY-MM-DD
  std::string code;  // the numbers as the file writes them
};

// The rows of draws/<name>.csv, in file order (oldest first); nothing when
// the file cannot be read.
std::vector<DrawRow> ReadDrawFile(const std::string& name);

// Adds the rows to the game's history of reg, each drawn at 21:15 Beijing
// time on its date.
tw::Error AddDraws(lot::HisDB& reg, lot::ID game, const std::vector<DrawRow>& rows);

}  // namespace tw::testing
