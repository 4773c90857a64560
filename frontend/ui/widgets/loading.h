// The shared loader: a ring of dots that light up one after another, one
// cycle every 1.2 s, centred in its area, in the given colour or the theme's
// primary colour.
#pragma once

#include <gtkmm.h>

#include <optional>

#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

class Loading : public Gtk::DrawingArea {
 public:
  static constexpr int kCycleMs = 1200;
  static constexpr int kDots = 8;

  explicit Loading(double size = 36, std::optional<painters::Argb> color = std::nullopt);
  ~Loading() override;

  // The dot that is lit at a time into the cycle.
  static int litDot(gint64 micros);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double size_;
  std::optional<painters::Argb> color_;
  guint tick_ = 0;
  sigc::connection themeChanged_;
};

}  // namespace tw::ui::widgets
