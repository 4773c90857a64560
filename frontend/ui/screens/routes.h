// The view side of the route table: the builder of every path the table
// holds, the error screen for the ones it does not (or a missing or wrong
// argument), and a page for the screens that are not built yet.
#pragma once

#include <string_view>
#include <vector>

#include "frontend/ui/app/navigator.h"

namespace tw::ui::screens {

// Builds the pages of the app's navigator.
PageBuilder routeBuilder(AppContext& app);
// The table's screens that have no builder yet, in table order.
std::vector<std::string_view> unbuiltScreens();

}  // namespace tw::ui::screens
