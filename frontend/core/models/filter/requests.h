// The bodies and routes of the filter-route requests the workspace sends.
// Every body is a Params envelope: "m" the operation letter, "p" the payload,
// an empty title, "d" false and no "e".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/core/models/filter/records.h"

namespace tw::ui::filter {

// The envelope of one request.
Params envelope(std::string op, json::value payload);

// "/v1/tools/filter/<index>", with "/code", "/open" or "/module" appended by
// the helpers below.
std::string filterRoute(utils::ID game);
std::string codeRoute(utils::ID game);
std::string openRoute(utils::ID game);
std::string moduleRoute(utils::ID game);

// The root of a run: "m" empty, "p" the root entries' maps.
Params runRoot(const std::vector<Params>& entries);

// "fi" of a run: an empty "c" always; "b" the selected bucket; "f" its
// current version's key when that version has a key and a count above 0.
FileCode runSource(const std::string& bucket, const std::string& version, std::int64_t versionCount);
// "fi" of a bet: an empty "c" alone for a new file; else the current
// version's key and the bucket, each left out when empty.
FileCode betSource(bool newFile, const std::string& bucket, const std::string& version);

// The run ("f") and bet ("b") bodies.
Params runRequest(FilterParams payload);
// A bet sends the empty root whose "p" is null.
Params betRequest(FilterParams payload);
// The code page ("c"): lines from offset, count lines (0 to the end),
// shareType for a share-formatted page (left out when empty).
Params codePageRequest(const std::string& key, std::int64_t offset, std::int64_t count,
                       const std::string& shareType = "");
// The open request ("o"): the lines and the path or name they came from.
Params openRequest(std::vector<std::string> lines, const std::string& name);

}  // namespace tw::ui::filter
