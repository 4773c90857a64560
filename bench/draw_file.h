// The published histories of data/draws (issue,date,numbers rows) read for
// the omission benchmarks, as the omission store's calculator takes them.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"
#include "backend/filter/utils/codec.h"

namespace tw::bench {

// The numbers column of data/draws/<name>.csv through the codec, oldest
// first; rows the codec refuses are left out.
inline std::vector<tw::filter::omit::CodeItem> Draws(const std::string& name, const tw::filter::utils::Code& codec) {
  std::ifstream in(std::string(TW_DRAWS_DIR) + "/" + name + ".csv");
  std::vector<tw::filter::omit::CodeItem> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // some files have CRLF line ends
    const auto a = line.find(','), b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    auto ds = codec.NewDs(line.substr(b + 1, line.find(',', b + 1) - b - 1));
    if (!ds) continue;
    const std::int64_t issue = std::stoll(line.substr(0, a));
    out.push_back({*ds, issue, issue});
  }
  return out;
}

}  // namespace tw::bench
