/*
 * Draws lines between cells on a transparent layer above the content. An element registers its
 * entry with the nearest enclosing container when it is mapped and withdraws it when unmapped, and
 * each drawing asks the registry for the current lines. Lifetime tokens guard the raw pointers
 * between elements, containers and change sources, which may be destroyed in any order.
 */
#include "frontend/ui/widgets/connectors.h"

#include "frontend/ui/painters/shapes.h"

namespace tw::ui::widgets {

ArrowContainer::ArrowContainer(Gtk::Widget& child) : layer_(*this) {
  add(child);
  add_overlay(layer_);
  set_overlay_pass_through(layer_, true);
  registry_.addListener([this] { layer_.queue_draw(); });
  signal_size_allocate().connect([this](Gtk::Allocation&) { layer_.queue_draw(); });
}

ArrowContainer::~ArrowContainer() {
  registry_.setShown(false);
  // Both vectors are filled together and share one index. A source that is already gone must not
  // be touched.
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    if (!sourceLives_[i].expired()) sources_[i].first->removeListener(sources_[i].second);
  }
}

void ArrowContainer::addChangeSource(models::ChangeNotifier& source) {
  sources_.emplace_back(&source, source.addListener([this] { layer_.queue_draw(); }));
  sourceLives_.push_back(source.lifetime());
}

bool ArrowContainer::Layer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  owner_.painted_ = owner_.registry_.lines();
  painters::paintConnectors(cr->cobj(), owner_.painted_);
  return true;
}

ArrowElement::ArrowElement(Gtk::Widget& child, ArrowLink link) {
  entry_.link = std::move(link);
  entry_.bounds = [this] { return bounds(); };
  pack_start(child, Gtk::PACK_EXPAND_WIDGET);
}

ArrowElement::~ArrowElement() { leave(); }

void ArrowElement::setLink(ArrowLink link) {
  entry_.link = std::move(link);
  // An element that is not shown only stores the link, and on_map registers it later.
  if (container_ != nullptr && !containerLife_.expired()) container_->registry().addArrow(&entry_);
}

void ArrowElement::on_map() {
  Gtk::Box::on_map();
  // A cell may have been moved to another container, so any earlier registration is dropped first.
  leave();
  for (Gtk::Widget* w = get_parent(); w != nullptr; w = w->get_parent()) {
    if (auto* c = dynamic_cast<ArrowContainer*>(w)) {
      container_ = c;
      containerLife_ = c->registry().lifetime();
      c->registry().addArrow(&entry_);
      break;
    }
  }
}

void ArrowElement::on_unmap() {
  leave();
  Gtk::Box::on_unmap();
}

void ArrowElement::leave() {
  if (container_ != nullptr && !containerLife_.expired()) container_->registry().removeArrow(&entry_);
  container_ = nullptr;
  containerLife_.reset();
}

std::optional<Rect> ArrowElement::bounds() const {
  if (container_ == nullptr || containerLife_.expired() || !get_mapped()) return std::nullopt;
  int x = 0, y = 0;
  auto* self = const_cast<ArrowElement*>(this);
  // Fails when the two widgets share no toplevel window, and then the cell has no usable position.
  if (!self->translate_coordinates(*container_, 0, 0, x, y)) return std::nullopt;
  return Rect{double(x), double(y), double(get_allocated_width()), double(get_allocated_height())};
}

}  // namespace tw::ui::widgets
