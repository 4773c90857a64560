/*
 * Turns typed filter values into the JSON bodies and paths of the filter requests. The run, bet,
 * code page, open and root builders all end in envelope, which starts from an empty Params and
 * fills in the payload, and the longer routes extend filterRoute, so a change to either reaches
 * the rest. Nothing here sends a request or keeps state.
 */
#include "frontend/core/models/filter/requests.h"

namespace tw::ui::filter {

Params envelope(std::string op, json::value payload) {
  Params p = Params::empty(std::move(op));
  p.p = std::move(payload);
  return p;
}

std::string filterRoute(utils::ID game) { return "/v1/tools/filter/" + std::to_string(utils::index(game)); }
std::string codeRoute(utils::ID game) { return filterRoute(game) + "/code"; }
std::string openRoute(utils::ID game) { return filterRoute(game) + "/open"; }
std::string moduleRoute(utils::ID game) { return filterRoute(game) + "/module"; }

Params runRoot(const std::vector<Params>& entries) {
  json::array list;
  list.reserve(entries.size());
  for (const auto& e : entries) list.emplace_back(e.toMap());
  return envelope("", std::move(list));
}

FileCode runSource(const std::string& bucket, const std::string& version, std::int64_t versionCount) {
  FileCode fi;
  fi.b = bucket;
  // A key alone is not enough: key "k1" with count 0 leaves f unset, just as an empty key does.
  if (!version.empty() && versionCount > 0) fi.f = version;
  return fi;
}

FileCode betSource(bool newFile, const std::string& bucket, const std::string& version) {
  FileCode fi;
  if (newFile) return fi;
  fi.f = version;
  fi.b = bucket;
  return fi;
}

Params runRequest(FilterParams payload) { return envelope("f", payload.toMap()); }

Params betRequest(FilterParams payload) {
  // The payload came by value, so clearing cn here leaves the caller's parameters as they were.
  payload.cn = Params::empty("");
  return envelope("b", payload.toMap());
}

Params codePageRequest(const std::string& key, std::int64_t offset, std::int64_t count, const std::string& shareType) {
  json::object p{{"f", key}, {"o", offset}, {"c", count}};
  if (!shareType.empty()) p["t"] = shareType;
  return envelope("c", std::move(p));
}

Params openRequest(std::vector<std::string> lines, const std::string& name) {
  FileCode fi;
  fi.c = std::move(lines);
  fi.f = name;
  return envelope("o", json::object{{"fi", fi.toMap()}});
}

}  // namespace tw::ui::filter
