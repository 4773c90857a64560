/*
 * Builds the home page and keeps it in step with the settings and theme models. `refresh()`
 * refills the rail and the title from the models; a click in the rail writes the game to the theme
 * model, and the watch on that model calls `refresh()` again. `filling_` keeps the rail's own
 * rebuild from being taken for a click. The first layout starts the home duties, which share only
 * a flag with the screen because they can outlive it.
 */
#include "frontend/ui/screens/home_screen.h"

#include <string>

#include "frontend/core/models/settings_model.h"
#include "frontend/core/models/theme_model.h"
#include "frontend/core/utils/lot_id.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/screens/home_duties.h"

namespace tw::ui::screens {

namespace {

using utils::ID;

Gtk::Widget* page(const char* text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_vexpand(true);
  return label;
}

}  // namespace

HomeScreen::HomeScreen(AppContext& app) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), app_(app) {
  set_name("tw-home");
  get_style_context()->add_class("tw-page");
  title_.set_name("tw-home-title");
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_margin_start(16);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("tw-title");
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  bar->get_style_context()->add_class("tw-appbar");
  bar->pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);

  rail_.set_name("tw-rail");
  rail_.get_style_context()->add_class("tw-rail");
  rail_.set_size_request(90, -1);
  rail_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    // Removing or selecting rows in `refresh()` also raises this signal, with a null row when the
    // selection is lost. Without the guard a rebuild would write to the theme model.
    if (filling_ || row == nullptr || app_.theme == nullptr) return;
    int i = row->get_index();
    // Choosing the game already shown is skipped, so it causes no model change.
    if (i >= 0 && i < static_cast<int>(games_.size()) && games_[i] != app_.theme->chosenGame()) {
      app_.theme->ChangeChartID(games_[i]);
    }
  });
  body_.pack_start(rail_, Gtk::PACK_SHRINK);
  body_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), Gtk::PACK_SHRINK);

  tabs_.add(*page("tallywise"), "discover", "发现");
  tabs_.add(*page("工具"), "tools", "工具");
  tabs_.add(*page("设置"), "settings", "设置");
  tabs_.set_hexpand(true);
  switcher_.set_stack(tabs_);
  switcher_.set_halign(Gtk::ALIGN_CENTER);
  switcher_.set_margin_top(6);
  auto* tabs = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  tabs->pack_start(switcher_, Gtk::PACK_SHRINK);
  tabs->pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(*tabs, Gtk::PACK_EXPAND_WIDGET);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  // Either model may be null; the screen then goes unwatched on that side and `refresh()` uses its
  // fallbacks.
  if (app_.settings != nullptr) {
    settingsWatch_ = std::make_unique<models::RefreshCoalescer>(*app_.settings, [this] { refresh(); }, app_.scheduler);
  }
  if (app_.theme != nullptr) {
    themeWatch_ = std::make_unique<models::RefreshCoalescer>(*app_.theme, [this] { refresh(); }, app_.scheduler);
  }
  refresh();
  show_all();
  // GTK raises this on every layout, so `laidOut_` lets only the first one through.
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    if (laidOut_) return;
    laidOut_ = true;
    dutiesStarted_ = app_.scheduler.now();
    // The duties may ask up to 30 seconds later, so their test captures no `this`. If the screen
    // goes after 3 seconds, the check at 6 finds the flag false and opens nothing.
    std::shared_ptr<bool> alive = alive_;
    // The address of the context's pointer, not its value: a navigator set or cleared later is
    // still seen. Depth 1 means no page lies over this one.
    Navigator** nav = &app_.navigator;
    startHomeDuties(app_, [alive, nav] { return *alive && (*nav == nullptr || (*nav)->depth() == 1); });
  });
}

// The flag is shared, so the duties can still read it after the screen is gone.
HomeScreen::~HomeScreen() { *alive_ = false; }

void HomeScreen::refresh() {
  filling_ = true;
  games_ = app_.settings != nullptr ? app_.settings->active() : models::SettingsModel::followedGames();
  for (auto* row : rail_.get_children()) rail_.remove(*row);
  // Without a theme model the first followed game is shown, which needs a list that is not empty.
  ID shown = app_.theme != nullptr ? app_.theme->chosenGame() : games_.front();
  for (ID id : games_) {
    auto* name = Gtk::manage(new Gtk::Label(std::string(utils::displayName(id))));
    name->set_margin_top(6);
    name->set_margin_bottom(6);
    rail_.append(*name);
  }
  rail_.show_all();
  // A shown game that is not followed selects no row, yet the title still names it.
  for (size_t i = 0; i < games_.size(); ++i) {
    if (games_[i] == shown) rail_.select_row(*rail_.get_row_at_index(static_cast<int>(i)));
  }
  title_.set_text("tallywise - " + std::string(utils::displayName(shown)));
  filling_ = false;
}

boost::json::object HomeScreen::probeState() const {
  boost::json::array games;
  for (ID g : games_) games.emplace_back(std::string(utils::memberName(g)));
  boost::json::object state{{"screen", "HomeScreen"}, {"games", games}, {"title", std::string(title_.get_text())}};
  // Left out until the first layout has happened.
  if (dutiesStarted_) state["dutiesStarted"] = static_cast<std::int64_t>(dutiesStarted_->count());
  return state;
}

}  // namespace tw::ui::screens
