// A window-less container of any number of children whose places a subclass
// computes: the base of the overflow row and the wrap of equal tiles.
#pragma once

#include <gtkmm.h>

#include <vector>

namespace tw::ui::widgets {

class LayoutContainer : public Gtk::Container {
 public:
  LayoutContainer();
  ~LayoutContainer() override;
  const std::vector<Gtk::Widget*>& children() const { return children_; }

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;

  // The natural size of a child (its preferred width, then the height for it).
  static void naturalSize(Gtk::Widget& child, int& width, int& height);

  std::vector<Gtk::Widget*> children_;
};

}  // namespace tw::ui::widgets
