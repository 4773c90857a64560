#include "frontend/core/models/chart/func_help.h"

#include "frontend/core/models/filter/params/read.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::chart {

FuncHelp FuncHelp::fromMap(const boost::json::object& m) {
  using namespace filter;
  FuncHelp h;
  h.name = need(m, "n", asText);
  h.tag = need(m, "t", asText);
  h.memo = need(m, "m", asText);
  h.avatar = readOr(m, "a", asText, h.name.empty() ? std::string("?") : h.name);
  return h;
}

boost::json::object FuncHelp::toMap() const { return {{"n", name}, {"m", memo}, {"t", tag}, {"a", avatar}}; }

std::string FuncHelp::toJson() const { return utils::toJson(toMap()); }

}  // namespace tw::ui::chart
