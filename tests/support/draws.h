// The real draw files of tests/fixtures/draws and data/draws (issue,date,numbers) and
// filling a history with them through the history's own write path.
#pragma once

#include <cstdint>
#include <map>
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

// The rows of tests/fixtures/draws/<name>.csv, else of the repository's
// data/draws/<name>.csv, in file order (oldest first), with the numbers
// column only; nothing when neither file can be read.
std::vector<DrawRow> ReadDrawFile(const std::string& name);

// The numbers of a draw text as written ('8 5 5 8 5 1+1', '01 02+03'), in
// order, whatever separates them.
std::vector<int> DrawNumbers(const std::string& code);

// Prize levels of the details of some issues.
using DrawLevels = std::map<std::int64_t, std::vector<lot::QKjLevel>>;

// Adds the rows to the game's history of reg, each drawn at 21:15 Beijing
// time on its date, with the prize levels given for its issue.
tw::Error AddDraws(lot::HisDB& reg, lot::ID game, const std::vector<DrawRow>& rows, const DrawLevels& levels = {});

// Writes the rows into the game's history in the folder dbDir (created when
// missing) through the history's own write path, for a service that will
// open that folder; the folder stays the process's history folder.
tw::Error WriteHistory(const std::string& dbDir, lot::ID game, const std::vector<DrawRow>& rows,
                       const DrawLevels& levels = {});

}  // namespace tw::testing
