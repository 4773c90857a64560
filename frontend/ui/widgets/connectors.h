// Thin lines between marked cells: a container paints, above its content and
// letting all input through, one line from each registered cell to each of
// its targets.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "frontend/core/widgets/connector_lines.h"

namespace tw::ui::widgets {

class ArrowContainer : public Gtk::Overlay {
 public:
  explicit ArrowContainer(Gtk::Widget& child);
  ~ArrowContainer() override;
  ArrowRegistry& registry() { return registry_; }
  // A further source whose changes repaint the lines.
  void addChangeSource(models::ChangeNotifier& source);
  // The lines of the last painting.
  const std::vector<ConnectorLine>& painted() const { return painted_; }

 private:
  class Layer : public Gtk::DrawingArea {
   public:
    explicit Layer(ArrowContainer& owner) : owner_(owner) {}

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    ArrowContainer& owner_;
  };

  ArrowRegistry registry_;
  Layer layer_;
  std::vector<ConnectorLine> painted_;
  std::vector<std::pair<models::ChangeNotifier*, models::ChangeNotifier::ListenerId>> sources_;
  std::vector<std::weak_ptr<void>> sourceLives_;
};

// A cell that takes part: registers with the nearest enclosing container
// while it is shown.
class ArrowElement : public Gtk::Box {
 public:
  ArrowElement(Gtk::Widget& child, ArrowLink link);
  ~ArrowElement() override;
  // The cell was rebuilt with new settings.
  void setLink(ArrowLink link);
  ArrowContainer* container() const { return container_; }

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  void leave();
  std::optional<Rect> bounds() const;

  ArrowEntry entry_;
  ArrowContainer* container_ = nullptr;
  std::weak_ptr<void> containerLife_;
};

}  // namespace tw::ui::widgets
