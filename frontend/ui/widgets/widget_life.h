// Taking a managed widget out of its container: gtkmm 3 keeps a removed
// managed widget alive (it adds a reference), so its remover frees it. The
// freeing waits for an idle turn, because a widget is often removed from
// inside one of its own signal handlers.
#pragma once

#include <gtkmm.h>

namespace tw::ui::widgets {

inline void removeAndFree(Gtk::Container& parent, Gtk::Widget* child) {
  parent.remove(*child);
  Glib::signal_idle().connect_once([child] { delete child; });
}

}  // namespace tw::ui::widgets
