// The home screen, the page at "/": the top bar with the shown game, the
// rail of the games the user follows (the settings model's `active`) and the
// home tabs. Choosing a game in the rail makes it the theme model's game.
#pragma once

#include <gtkmm.h>

#include <boost/json/object.hpp>
#include <memory>
#include <optional>

#include "frontend/core/models/change_notifier.h"
#include "frontend/ui/app/app_context.h"

namespace tw::ui::screens {

class HomeScreen : public Gtk::Box {
 public:
  explicit HomeScreen(AppContext& app);
  ~HomeScreen() override;

  boost::json::object probeState() const;

 private:
  void refresh();

  AppContext& app_;
  Gtk::Label title_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ListBox rail_;
  // The home tabs; a GtkNotebook logs criticals when it is realized inside the view.
  Gtk::Stack tabs_;
  Gtk::StackSwitcher switcher_;
  std::vector<utils::ID> games_;
  bool filling_ = false;
  std::unique_ptr<models::RefreshCoalescer> settingsWatch_, themeWatch_;
  // Read by the once-per-start duties, which outlive the screen.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool laidOut_ = false;
  // When the duties started, on the app's clock (for the screen check).
  std::optional<async::Millis> dutiesStarted_;
};

}  // namespace tw::ui::screens
