/*
 * Draws a device body behind a page and a camera on top of it, and lays the page into the device's
 * screen. setDevice() stores the chosen model and asks for a new layout and redraw; position(),
 * drawFrame() and drawCamera() then each work out their geometry from placement(), so page and
 * drawing agree for the same allocation. Without a model the page fills the widget and neither
 * drawing handler paints. placement() reads the model unchecked, so its callers test device_
 * first.
 */
#include "frontend/ui/widgets/device_frame.h"

#include <algorithm>
#include <cmath>

#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

namespace {

// The phone's screen outline, in frame units, with the camera cut-out.
void phoneScreenPath(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The path runs clockwise from the left edge, each corner made of two curves that meet halfway.
  // Its extremes, 7.99023 to 787.018 across and 21.9727 to 1679.9 down, are the screen rectangle
  // deviceOf(1) returns; change both together or the page leaves the black screen.
  cr->move_to(7.99023, 65.9178);
  cr->curve_to(7.99023, 45.2018, 7.99023, 34.8439, 14.4259, 28.4083);
  cr->curve_to(20.8615, 21.9727, 31.2194, 21.9727, 51.9354, 21.9727);
  cr->line_to(743.073, 21.9727);
  cr->curve_to(763.789, 21.9727, 774.146, 21.9727, 780.582, 28.4083);
  cr->curve_to(787.018, 34.8439, 787.018, 45.2019, 787.018, 65.9178);
  cr->line_to(787.018, 1635.96);
  cr->curve_to(787.018, 1656.67, 787.018, 1667.03, 780.582, 1673.47);
  cr->curve_to(774.147, 1679.9, 763.789, 1679.9, 743.074, 1679.9);
  cr->line_to(51.9342, 1679.9);
  cr->curve_to(31.219, 1679.9, 20.8613, 1679.9, 14.4259, 1673.47);
  cr->curve_to(7.99023, 1667.03, 7.99023, 1656.67, 7.99023, 1635.96);
  cr->close_path();
}

void cameraPath(const Cairo::RefPtr<Cairo::Context>& cr) {
  // k is the usual handle length for drawing a quarter circle as one cubic curve, here about 9.93
  // for a radius of 17.98.
  const double cx = 398.978, cy = 53.9776, r = 17.9775, k = 0.5522847498 * r;
  cr->move_to(cx + r, cy);
  cr->curve_to(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  cr->curve_to(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  cr->curve_to(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  cr->curve_to(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  cr->close_path();
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  // A new sub-path keeps cairo from drawing a line from an earlier point to the first arc. The
  // straight edges come from cairo joining one arc's end to the next one's start, so r must not
  // exceed half the shorter side.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

std::optional<DeviceModel> deviceOf(std::int64_t setting) {
  switch (setting) {
    case 1:
      // The last number scales the 779-unit-wide screen to 412 logical pixels, about 0.529 per
      // unit.
      return DeviceModel{"samsung-galaxy-note20-ultra", "Samsung Galaxy Note 20 Ultra", 801, 1713.86, 7.99023,
                        21.9727, 787.018 - 7.99023, 1679.9 - 21.9727, 412 / (787.018 - 7.99023), true};
    // For the tablets the bezels and the screen add up to the frame: 40 + 600 + 40 = 680 across
    // and 40 + 960 + 40 = 1040 down.
    case 2: return DeviceModel{"small-tablet", "Small tablet", 680, 1040, 40, 40, 600, 960, 1, false};
    case 3: return DeviceModel{"medium-tablet", "Medium tablet", 1040, 680, 40, 40, 960, 600, 1, false};
    case 4: return DeviceModel{"large-tablet", "Large tablet", 1368, 888, 44, 44, 1280, 800, 1, false};
    default: return std::nullopt;
  }
}

DeviceFrame::DeviceFrame() {
  set_name("tw-device-frame");
  back_.set_name("tw-device-backdrop");
  back_.signal_draw().connect(sigc::mem_fun(*this, &DeviceFrame::drawFrame));
  // The camera cut-out is drawn over the page, after the children.
  signal_draw().connect(sigc::mem_fun(*this, &DeviceFrame::drawCamera), true);
  add(back_);
  // Connected ahead of GtkOverlay's default handler, whose own answer would otherwise settle the
  // child's place first.
  signal_get_child_position().connect(sigc::mem_fun(*this, &DeviceFrame::position), false);
  back_.show();
}

void DeviceFrame::setContent(Gtk::Widget& page) {
  if (page_ != nullptr) Gtk::Container::remove(*page_);
  // Stored before the page is added, since position() recognises the page by this pointer.
  page_ = &page;
  add_overlay(page);
  page.show();
}

void DeviceFrame::setDevice(std::int64_t setting) {
  setting_ = setting;
  device_ = deviceOf(setting);
  queue_resize();
  queue_draw();
}

DeviceFrame::Placement DeviceFrame::placement() const {
  double w = get_allocated_width(), h = get_allocated_height();
  // The frame may take 96% of either dimension, but is never enlarged beyond baseScale. The phone
  // in a 1000 by 800 widget: 960 / 801 = 1.199 and 768 / 1713.86 = 0.448, so the scale is 0.448
  // and the origin about (320.5, 16).
  double fit = std::min(w * 0.96 / device_->frameWidth, h * 0.96 / device_->frameHeight);
  double scale = std::min(device_->baseScale, fit);
  return {scale, (w - device_->frameWidth * scale) / 2, (h - device_->frameHeight * scale) / 2};
}

Gdk::Rectangle DeviceFrame::screenRect() const {
  if (!device_) return Gdk::Rectangle(0, 0, get_allocated_width(), get_allocated_height());
  Placement p = placement();
  // A small tablet in a 1000 by 1200 widget has scale 1 and origin (160, 80), so the page gets
  // (200, 120) with size 600 by 960.
  return Gdk::Rectangle(static_cast<int>(std::lround(p.x + device_->screenX * p.scale)),
                        static_cast<int>(std::lround(p.y + device_->screenY * p.scale)),
                        static_cast<int>(std::lround(device_->screenWidth * p.scale)),
                        static_cast<int>(std::lround(device_->screenHeight * p.scale)));
}

bool DeviceFrame::position(Gtk::Widget* child, Gdk::Rectangle& rect) {
  // False leaves any other overlay child to GtkOverlay's own placement.
  if (child != page_) return false;
  rect = screenRect();
  return true;
}

bool DeviceFrame::drawFrame(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& s = painters::Theme::current().colors;
  if (!device_) return false;
  painters::setSource(cr->cobj(), s.surfaceContainerHighest);
  cr->paint();
  Placement p = placement();
  cr->save();
  cr->translate(p.x, p.y);
  cr->scale(p.scale, p.scale);
  // The body: a dark rounded slab with a thin lighter rim.
  double radius = device_->phone ? 96 : 48;
  roundedRect(cr, 0, 0, device_->frameWidth, device_->frameHeight, radius);
  cr->set_source_rgb(0.11, 0.11, 0.12);
  // The path is kept because the rim strokes the same outline.
  cr->fill_preserve();
  cr->set_source_rgb(0.35, 0.35, 0.38);
  // Dividing by the scale keeps the rim 4 pixels wide at any size: at scale 0.5 it is 8 units.
  cr->set_line_width(4 / p.scale);
  cr->stroke();
  cr->set_source_rgb(0, 0, 0);
  if (device_->phone) {
    phoneScreenPath(cr);
  } else {
    roundedRect(cr, device_->screenX, device_->screenY, device_->screenWidth, device_->screenHeight, 8);
  }
  cr->fill();
  cr->restore();
  return true;
}

bool DeviceFrame::drawCamera(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!device_) return false;
  Placement p = placement();
  cr->save();
  cr->translate(p.x, p.y);
  cr->scale(p.scale, p.scale);
  cr->set_source_rgb(0.05, 0.05, 0.06);
  if (device_->phone) {
    cameraPath(cr);
  } else {
    // The tablets' camera sits in the bezel of the long side.
    bool landscape = device_->frameWidth > device_->frameHeight;
    // A frame on its side gets the camera in the left bezel at mid height, (20, 340) for 1040 by
    // 680; an upright one in the top bezel at mid width, (340, 20) for 680 by 1040.
    double cx = landscape ? device_->screenX / 2 : device_->frameWidth / 2;
    double cy = landscape ? device_->frameHeight / 2 : device_->screenY / 2;
    cr->arc(cx, cy, 8, 0, 2 * M_PI);
  }
  cr->fill();
  cr->restore();
  return false;
}

}  // namespace tw::ui::widgets
