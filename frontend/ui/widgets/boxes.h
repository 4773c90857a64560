// Grouped cards, label boxes with their captions and corner ribbon, and the
// wrap of equal-width tiles.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "frontend/core/widgets/boxes.h"
#include "frontend/ui/painters/shapes.h"
#include "frontend/ui/widgets/layout_container.h"

namespace tw::ui::widgets {

// Applies outer space as the widget's margins.
void setMargins(Gtk::Widget& w, const Insets& m);

// A card whose corners show its place in a group, with a 1-pixel outline
// inside its edge; the child is clipped to the shape.
class CardBox : public Gtk::EventBox {
 public:
  struct Config {
    std::optional<Insets> margin;  // 16 at the sides and 8 above and below when none
    bool first = false, last = false;
    double elevation = 0;
    std::optional<Argb> color;  // the theme's low surface container when none
  };
  CardBox(Gtk::Widget& child, Config config);
  Corners corners() const { return cardBoxCorners(config_.first, config_.last); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Config config_;
};

// A caption tag: a text on a filled shape with its own corners; a click
// calls back.
class CaptionTag : public Gtk::EventBox {
 public:
  CaptionTag(const std::string& text, Argb fill, Argb textColor, Corners corners);
  sigc::signal<void()>& signal_tapped() { return tapped_; }
  Gtk::Label& label() { return label_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  Gtk::Label label_;
  Argb fill_;
  Corners corners_;
  sigc::signal<void()> tapped_;
};

// A bordered box with a caption at its top left, an optional caption at its
// bottom left and an optional corner ribbon; a click on a caption toggles
// the highlighted border.
class LabelBox : public Gtk::Overlay {
 public:
  struct Config {
    std::string caption;
    std::optional<std::string> badge;
    std::optional<std::string> bottomCaption;
    std::optional<std::string> captionTip, bottomCaptionTip;
    std::optional<Insets> margin;   // 16 at the sides and 8 above and below when none
    std::optional<Insets> padding;  // 24 above, 4 below when none
    std::optional<Argb> captionColor;
    bool first = false, last = false;  // the wide top and bottom corners
  };
  LabelBox(Gtk::Widget& content, Config config);

  bool highlighted() const { return highlighted_; }
  void toggleHighlight();
  CaptionTag& caption() { return *caption_; }
  CaptionTag* bottomCaption() { return bottom_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  class Frame : public Gtk::EventBox {
   public:
    explicit Frame(LabelBox& box) : box_(box) { set_visible_window(false); }

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    LabelBox& box_;
  };
  class Badge : public Gtk::DrawingArea {
   public:
    explicit Badge(std::string text) : text_(std::move(text)) { set_size_request(-1, int(kBadgeSize)); }

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    std::string text_;
  };

  Config config_;
  Frame frame_;
  CaptionTag* caption_ = nullptr;
  CaptionTag* bottom_ = nullptr;
  bool highlighted_ = false;
};

// Tiles in lines: as many whole items of the item width as fit, widened to
// fill each line exactly, no gaps.
class WrapAuto : public LayoutContainer {
 public:
  WrapAuto(double itemWidth, const std::vector<Gtk::Widget*>& children);
  WrapLine line(int width) const { return wrapAutoLine(width, itemWidth_); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::vector<int> lineHeights(int width) const;
  double itemWidth_;
};

}  // namespace tw::ui::widgets
