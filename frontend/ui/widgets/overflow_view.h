// A row of items on one line: as many as fit, then an indicator that the
// owner fills with the number of hidden items. Hidden items are neither
// drawn nor hit.
#pragma once

#include <functional>

#include "frontend/core/widgets/overflow_layout.h"
#include "frontend/ui/widgets/layout_container.h"

namespace tw::ui::widgets {

class OverflowView : public LayoutContainer {
 public:
  // indicator: the last child; indicatorFor(hidden) sets it up for that many
  // hidden items before it is measured.
  OverflowView(std::vector<Gtk::Widget*> items, Gtk::Widget& indicator, std::function<void(int hidden)> indicatorFor,
               MainAxisAlignment alignment = MainAxisAlignment::start);
  void setAlignment(MainAxisAlignment alignment);
  const OverflowLayout& layout() const { return layout_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Widget* indicator_;
  std::function<void(int)> indicatorFor_;
  MainAxisAlignment alignment_;
  OverflowLayout layout_;
  int lastHidden_ = -1;
};

}  // namespace tw::ui::widgets
