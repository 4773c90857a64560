/*
 * Lays the visible items on one line at their natural sizes and puts an indicator in place of
 * those that do not fit. The size request asks for no width and for the height of the tallest
 * visible child, so the choice of items falls in on_size_allocate, which measures them, lets
 * layoutOverflow pick, and asks the owner to fill the indicator for a hidden count before that is
 * measured.
 */
#include "frontend/ui/widgets/overflow_view.h"

#include <algorithm>

namespace tw::ui::widgets {

OverflowView::OverflowView(std::vector<Gtk::Widget*> items, Gtk::Widget& indicator,
                           std::function<void(int)> indicatorFor, MainAxisAlignment alignment)
    : indicator_(&indicator), indicatorFor_(std::move(indicatorFor)), alignment_(alignment) {
  for (auto* item : items) add(*item);
  add(indicator);
}

void OverflowView::setAlignment(MainAxisAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  queue_resize();
}

Gtk::SizeRequestMode OverflowView::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

void OverflowView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The row takes the width it is given and shows what fits there.
  minimum = natural = 0;
}

void OverflowView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int tallest = 0;
  // The indicator counts here while it is visible, even if the allocation then leaves it out.
  for (auto* child : children_) {
    if (!child->get_visible()) continue;
    int w = 0, h = 0;
    naturalSize(*child, w, h);
    tallest = std::max(tallest, h);
  }
  minimum = natural = tallest;
}

void OverflowView::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void OverflowView::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void OverflowView::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  std::vector<Gtk::Widget*> items;
  std::vector<Size> sizes;
  for (auto* child : children_) {
    if (child == indicator_ || !child->get_visible()) continue;
    int w = 0, h = 0;
    naturalSize(*child, w, h);
    items.push_back(child);
    sizes.push_back({double(w), double(h)});
  }
  auto measure = [this](int hidden) {
    // lastHidden_ starts at -1, so the first count reaches the owner; the same count again skips
    // the callback and is just measured.
    if (indicatorFor_ && hidden != lastHidden_) indicatorFor_(hidden);
    lastHidden_ = hidden;
    int w = 0, h = 0;
    naturalSize(*indicator_, w, h);
    return Size{double(w), double(h)};
  };
  layout_ = layoutOverflow(sizes, measure, allocation.get_width(), allocation.get_height(), alignment_);

  std::vector<bool> shown(items.size(), false);
  bool indicatorShown = false;
  for (const auto& p : layout_.shown) {
    // p.item indexes items, which leaves out invisible children and the indicator, so it is no
    // index into children_.
    Gtk::Widget* child = p.item == OverflowLayout::kIndicator ? indicator_ : items[p.item];
    if (p.item == OverflowLayout::kIndicator) {
      indicatorShown = true;
    } else {
      shown[p.item] = true;
    }
    child->set_child_visible(true);
    Gtk::Allocation a(allocation.get_x() + int(p.rect.x), allocation.get_y() + int(p.rect.y), int(p.rect.width),
                      int(p.rect.height));
    child->size_allocate(a);
  }
  // Hiding by child visibility leaves get_visible() true, so the item is measured again at the
  // next allocation.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!shown[i]) items[i]->set_child_visible(false);
  }
  indicator_->set_child_visible(indicatorShown);
}

}  // namespace tw::ui::widgets

namespace tw::ui::widgets {

bool OverflowView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The indicator alone in too narrow a row is clipped to the row.
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  return LayoutContainer::on_draw(cr);
}

}  // namespace tw::ui::widgets
