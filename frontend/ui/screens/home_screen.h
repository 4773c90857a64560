// The home screen's frame: the top bar with the shown game, the rail of
// followed games and the home tabs.
#pragma once

#include <gtkmm.h>

namespace tw::ui::screens {

class HomeScreen : public Gtk::Box {
 public:
  HomeScreen();

 private:
  Gtk::Label title_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ListBox rail_;
  Gtk::Notebook tabs_;
};

}  // namespace tw::ui::screens
