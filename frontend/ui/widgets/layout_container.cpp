/*
 * Keeps the child widgets in insertion order and leaves their placing to subclasses. Adding a
 * child parents it, removing it or destroying the container unparents it, and GTK's walks over the
 * children read the same list, so list and parent links must change together.
 */
#include "frontend/ui/widgets/layout_container.h"

#include <algorithm>

namespace tw::ui::widgets {

LayoutContainer::LayoutContainer() { set_has_window(false); }

LayoutContainer::~LayoutContainer() {
  for (auto* child : std::vector<Gtk::Widget*>(children_)) child->unparent();
}

void LayoutContainer::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
}

void LayoutContainer::on_remove(Gtk::Widget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read before unparenting: a hidden child took no room, so its removal needs no new layout.
  bool visible = child->get_visible();
  children_.erase(it);
  child->unparent();
  if (visible) queue_resize();
}

void LayoutContainer::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // A copy: the callback may remove the child.
  for (auto* child : std::vector<Gtk::Widget*>(children_)) callback(child->gobj(), data);
}

GType LayoutContainer::child_type_vfunc() const { return Gtk::Widget::get_type(); }

void LayoutContainer::naturalSize(Gtk::Widget& child, int& width, int& height) {
  int min = 0, nat = 0;
  child.get_preferred_width(min, nat);
  width = nat;
  // `min` is only a dump here: the minimum height is dropped and the natural one goes to `height`.
  child.get_preferred_height_for_width(nat, min, height);
}

}  // namespace tw::ui::widgets
