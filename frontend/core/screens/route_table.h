// The route table: every full screen that is opened by name, with the kind
// of argument it takes and its position in the table. Paths are literals,
// compared exactly (case included); the argument travels beside the path.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/utils/lot_id.h"

namespace tw::ui::screens {

namespace json = boost::json;

enum class ArgKind { none, game, gameOrNone, chartArguments, hitArguments, filterCode, text, codeMap };
std::string_view argKindName(ArgKind k);

struct Route {
  Route(std::string_view p, std::string_view s, ArgKind k, int o, utils::ID g = utils::ID::IdEmpty,
        std::optional<int> pos = std::nullopt)
      : path(p), screen(s), kind(k), order(o), game(g), position(pos) {}

  std::string_view path;
  std::string_view screen;  // the screen the route builds
  ArgKind kind;
  int order;  // 1 to 96
  // Fixed values the table gives the screen: the game it is built for
  // (IdEmpty when none) and the prize calculator's first game position.
  utils::ID game = utils::ID::IdEmpty;
  std::optional<int> position;
};

inline constexpr std::string_view kInitialLocation = "/";

// All routes in table order.
const std::vector<Route>& routeTable();
// The route of a path; none when the table does not hold it.
const Route* findRoute(std::string_view path);

// A game given as its member name ("IdSsq") or its game index.
std::optional<utils::ID> gameArgument(const json::value& v);
// Whether an argument (none when absent) fits the route's kind.
bool acceptsArgument(const Route& route, const std::optional<json::value>& argument);

}  // namespace tw::ui::screens
