// The device-frame preview every page passes through: by the settings
// model's device-frame choice, 1 the phone frame (upright), 2 a small tablet
// (upright), 3 a medium tablet and 4 a large one (both on their side); 0 and
// every other value show the page filling the window. The frame is scaled to
// fit the window and the page is laid out in its screen.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>

namespace tw::ui::widgets {

struct DeviceModel {
  const char* id;
  const char* name;
  double frameWidth, frameHeight;
  double screenX, screenY, screenWidth, screenHeight;  // in frame units
  double baseScale;                                     // frame units to logical pixels at full size
  bool phone;
};

// The device of a setting; none for "no frame".
std::optional<DeviceModel> deviceOf(std::int64_t setting);

class DeviceFrame : public Gtk::Overlay {
 public:
  DeviceFrame();

  void setContent(Gtk::Widget& page);
  void setDevice(std::int64_t setting);
  std::int64_t device() const { return setting_; }
  // Where the page is, in this widget's coordinates.
  Gdk::Rectangle screenRect() const;

 private:
  // The frame's scale and origin in the current allocation.
  struct Placement {
    double scale, x, y;
  };
  Placement placement() const;
  bool drawFrame(const Cairo::RefPtr<Cairo::Context>& cr);
  bool drawCamera(const Cairo::RefPtr<Cairo::Context>& cr);
  bool position(Gtk::Widget* child, Gdk::Rectangle& rect);

  Gtk::DrawingArea back_;
  Gtk::Widget* page_ = nullptr;
  std::int64_t setting_ = 0;
  std::optional<DeviceModel> device_;
};

}  // namespace tw::ui::widgets
