// Small painted views: the QR symbol, the sparkline, gradient titles, the
// cell caption, the sort arrow, the selectable colour tile and the colour
// bands.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/widgets/qr.h"
#include "frontend/core/widgets/selectable_tile.h"
#include "frontend/core/widgets/sort_arrow.h"
#include "frontend/ui/painters/shapes.h"

namespace tw::ui::widgets {

// A text as a QR symbol filling a square; encoded and repainted only when
// the text changes. A text beyond the largest symbol shows an empty square.
class PrettyQr : public Gtk::DrawingArea {
 public:
  PrettyQr(double size, std::string data, Argb color = 0xFF000000);
  void setData(std::string data);
  const QrMatrix& matrix() const { return matrix_; }
  int encodes() const { return encodes_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string data_;
  Argb color_;
  QrMatrix matrix_;
  int encodes_ = 0;
};

// One thin line through the values filling the box; a change of values
// moves to the new line over 150 ms.
class Sparkline : public Gtk::DrawingArea {
 public:
  explicit Sparkline(std::vector<double> values, Argb color = 0xFF2196F3);
  void setValues(std::vector<double> values);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::vector<double> values_;
  std::vector<Point> from_;  // the line shown when the values changed
  gint64 changedAt_ = 0;
  Argb color_;
  guint tick_ = 0;
  std::vector<Point> lastDrawn_;
};

// A text whose letters are filled with a gradient over the text's own box;
// white, 40 and bold unless a style is given.
class GradientText : public Gtk::DrawingArea {
 public:
  GradientText(std::string text, painters::Gradient gradient,
               painters::TextStyle style = {40, 700, {}}, PangoAlignment alignment = PANGO_ALIGN_LEFT);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string text_;
  painters::Gradient gradient_;
  painters::TextStyle style_;
  PangoAlignment alignment_;
};

// A one-line caption above a strip of cells, its size following the cell
// width unless a size above 0 is given; cut with an ellipsis.
class ChipText : public Gtk::Label {
 public:
  ChipText(const std::string& text, double cellWidth, double fontSize, Argb textColor,
           Argb backgroundColor = 0x00000000);
  double fontSize() const { return size_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double size_;
  Argb background_;
};

// The arrow in a sortable column's header; turns by half a turn on each
// change of direction.
class SortArrow : public Gtk::DrawingArea {
 public:
  explicit SortArrow(bool ascending, async::Scheduler& scheduler = async::mainScheduler());
  ~SortArrow() override;
  // The header was rebuilt with this direction.
  void setAscending(bool ascending);
  double angle() const { return motion_.angle(); }
  bool animating() const { return motion_.animating(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  SortArrowMotion motion_;
  guint tick_ = 0;
};

// A coloured square with a centred label that a click selects and deselects;
// hover shows a thin border.
class SelectableColorTile : public Gtk::DrawingArea {
 public:
  struct Config {
    Argb color = 0xFFE0E0E0;
    double width = 40, height = 40;
    std::string label;
    double fontSize = 0;
    Argb labelColor = 0xFF000000;
    bool selected = false;
    std::function<void(bool)> onChanged;
    Argb selectionColor = 0xFF2196F3;
    double borderWidth = 1.5;
  };
  explicit SelectableColorTile(Config config);
  ~SelectableColorTile() override;
  // The owner rebuilt the tile: its `selected` wins only when it changed.
  void configure(Config config);
  bool selected() const { return state_.selected(); }
  bool hovered() const { return state_.hovered(); }

  // Room around the tile for its shadow.
  static constexpr int kShadowRoom = 6;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  TileLook target() const;
  double progress() const;
  void changed();  // the look moves to the current state over 200 ms
  void restyle(const std::function<void()>& change);

  Config config_;
  SelectableTileState state_;
  TileLook from_;
  gint64 changedAt_ = 0;
  guint tick_ = 0;
};

// A box filled with equal vertical bands of colours inside its rounded corners.
class ColorBands : public Gtk::DrawingArea {
 public:
  ColorBands(std::vector<Argb> colors, Corners corners = Corners::all(3));

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::vector<Argb> colors_;
  Corners corners_;
};

}  // namespace tw::ui::widgets
