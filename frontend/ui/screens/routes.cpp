/*
 * Maps a location to a finished page for the navigator. `routeBuilder` finds the route, checks its
 * argument and then looks for a builder under the screen's name; an unknown path or a refused
 * argument ends at the error screen, a known screen without a builder at a placeholder. Each page
 * comes with a title, which may be absent, and a probe that reports its state as JSON.
 */
#include "frontend/ui/screens/routes.h"

#include <map>
#include <set>

#include "frontend/core/screens/route_table.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/draws/his_page.h"
#include "frontend/ui/draws/lottery_code.h"
#include "frontend/ui/draws/tv_home.h"
#include "frontend/ui/screens/home_screen.h"

namespace tw::ui::screens {

namespace {

using Builder = std::function<BuiltPage(AppContext&, const Route&, const std::optional<json::value>&)>;

// Keyed by screen and not by path, so several paths can share one builder. The table is made on
// first use and then kept.
const std::map<std::string_view, Builder>& builders() {
  static const std::map<std::string_view, Builder> table = {
      {"HomeScreen",
       [](AppContext& app, const Route&, const std::optional<json::value>&) {
         auto* home = Gtk::manage(new HomeScreen(app));
         // The probe holds a raw pointer to a managed widget, so it may be called only while the
         // page exists.
         return BuiltPage{home, std::nullopt, [home] { return home->probeState(); }};
       }},
      {"LotteryCode",
       [](AppContext& app, const Route&, const std::optional<json::value>&) {
         auto* page = Gtk::manage(new draws::LotteryCode(app));
         return BuiltPage{page, std::string("开奖号"), [page] { return page->probeState(); }};
       }},
      {"TvHomePage",
       [](AppContext& app, const Route&, const std::optional<json::value>&) {
         auto* page = Gtk::manage(new draws::TvHomePage(app));
         return BuiltPage{page, std::nullopt, [page] { return page->probeState(); }};
       }},
      {"HisPage",
       [](AppContext& app, const Route&, const std::optional<json::value>& argument) {
         // Dereferenced without a test because `routeBuilder` has already turned away a missing
         // argument for this route. A value that yields no game falls back to `IdSsq`.
         const utils::ID id = gameArgument(*argument).value_or(utils::ID::IdSsq);
         auto* page = Gtk::manage(new draws::HisPage(app, id));
         return BuiltPage{page, std::string(utils::displayName(id)), [page] { return page->probeState(); }};
       }},
  };
  return table;
}

// "无效界面" with one button that goes back to "/", replacing the stack.
BuiltPage errorScreen(AppContext& app, const std::string& path) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  box->set_name("tw-error-screen");
  box->get_style_context()->add_class("tw-page");
  auto* back = Gtk::manage(new Gtk::Button("返回"));
  back->set_name("tw-error-back");
  back->get_style_context()->add_class("tw-primary-button");
  back->set_halign(Gtk::ALIGN_CENTER);
  back->set_valign(Gtk::ALIGN_CENTER);
  back->set_vexpand(true);
  // The navigator may be set after the builder is made, since it takes the builder in its own
  // constructor. The click therefore reads the pointer through its address.
  Navigator** nav = &app.navigator;
  back->signal_clicked().connect([nav] {
    if (*nav != nullptr) (*nav)->go(std::string(kInitialLocation));
  });
  box->pack_start(*back, Gtk::PACK_EXPAND_WIDGET);
  return BuiltPage{box, std::string("无效界面"), [path] {
                     return json::object{{"screen", "ErrorScreen"}, {"location", path}};
                   }};
}

// The path serves as title, and the probe reports the real screen name with `built` false. The
// strings are copied so that the probe owns what it returns.
BuiltPage notBuilt(const Route& route) {
  std::string screen(route.screen), path(route.path);
  auto* label = Gtk::manage(new Gtk::Label("「" + screen + "」界面尚未完成"));
  label->set_name("tw-not-built");
  label->set_vexpand(true);
  return BuiltPage{label, path, [screen, path] {
                     return json::object{{"screen", screen}, {"built", false}, {"path", path}};
                   }};
}

}  // namespace

PageBuilder routeBuilder(AppContext& app) {
  // `app` is held by reference and must outlive the returned builder.
  return [&app](const std::string& path, const std::optional<json::value>& argument) {
    const Route* route = findRoute(path);
    if (route == nullptr || !acceptsArgument(*route, argument)) return errorScreen(app, path);
    auto it = builders().find(route->screen);
    // "/charts" with `{"id": 2}` passes the argument check, but `LineChartHomePage` has no entry,
    // so it gets the placeholder rather than the error screen.
    if (it == builders().end()) return notBuilt(*route);
    return it->second(app, *route, argument);
  };
}

std::vector<std::string_view> unbuiltScreens() {
  std::vector<std::string_view> out;
  // Two paths can lead to one screen; only the first adds it to the list, which keeps table order.
  std::set<std::string_view> seen;
  for (const auto& r : routeTable()) {
    if (!builders().contains(r.screen) && seen.insert(r.screen).second) out.push_back(r.screen);
  }
  return out;
}

}  // namespace tw::ui::screens
