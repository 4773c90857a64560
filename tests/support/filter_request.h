// The filter requests the per-game end-to-end tests send: one condition
// alone, run over a pasted code with no earlier result to start from.
#pragma once

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <string>

#include "tests/support/service.h"

namespace tw::testing {

// One group holding one condition, so each key is judged on its own.
inline boost::json::value TreeOf(const std::string& key, const boost::json::value& params) {
  boost::json::object cond{{"m", key}, {"p", params}};
  return boost::json::object{
      {"m", ""}, {"p", boost::json::array{boost::json::object{{"m", ""}, {"p", boost::json::array{cond}}}}}};
}
inline boost::json::value Tree(const std::string& key, const std::string& params) {
  return TreeOf(key, boost::json::parse(params));
}

inline boost::json::value RunFilter(Service& service, std::int64_t game, const boost::json::value& co,
                                    const boost::json::value& tree) {
  boost::json::object p{{"fi", boost::json::object{{"b", ""}}}, {"co", co}, {"cn", tree}};
  return service.Post("/v1/tools/filter/" + std::to_string(game), boost::json::object{{"m", "f"}, {"p", p}});
}

}  // namespace tw::testing
