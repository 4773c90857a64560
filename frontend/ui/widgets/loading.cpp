/*
 * Draws a ring of dots whose bright spot travels with the clock. A tick callback asks for a redraw
 * each frame, and on_draw derives the lit dot from the frame time alone, so no animation state is
 * kept and a late frame skips ahead instead of slowing the cycle.
 */
#include "frontend/ui/widgets/loading.h"

#include <cmath>

namespace tw::ui::widgets {

Loading::Loading(double size, std::optional<painters::Argb> color) : size_(size), color_(color) {
  set_size_request(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
  set_name("tw-loading");
  tick_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(gobj()),
      [](GtkWidget* w, GdkFrameClock*, gpointer) -> gboolean {
        gtk_widget_queue_draw(w);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  themeChanged_ = painters::Theme::changed().connect([this] { queue_draw(); });
}

// The tick callback holds nothing of ours and goes with the widget.
Loading::~Loading() { themeChanged_.disconnect(); }

int Loading::litDot(gint64 micros) {
  gint64 ms = (micros / 1000) % kCycleMs;
  // Each dot is lit for 150 ms. At 2,000,000 µs the cycle stands at 800 ms, and 800 * 8 / 1200
  // gives dot 5; multiplying first keeps the integer division exact enough.
  return static_cast<int>(ms * kDots / kCycleMs);
}

bool Loading::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double radius = size_ / 2;
  const double dot = size_ / 10;
  const double ring = radius - dot;
  painters::Argb color = color_.value_or(painters::Theme::current().colors.primary);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
  // Both sources share one time scale, so the fallback does not make the ring jump.
  gint64 now = clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
  int lit = litDot(now);
  for (int i = 0; i < kDots; ++i) {
    // The lit dot is full, the ones behind it fade out.
    int behind = (lit - i + kDots) % kDots;
    // Opacity drops by 0.1 per dot, from 1.0 at the lit one to 0.3 at the seventh behind it.
    double alpha = 1.0 - behind * (0.8 / kDots);
    // The quarter turn back puts dot 0 at the top; as y grows downwards, the dots run clockwise.
    double angle = 2 * M_PI * i / kDots - M_PI / 2;
    painters::setSource(cr->cobj(), color, alpha);
    cr->arc(w / 2 + ring * std::cos(angle), h / 2 + ring * std::sin(angle), behind == 0 ? dot * 1.3 : dot, 0,
            2 * M_PI);
    cr->fill();
  }
  return true;
}

}  // namespace tw::ui::widgets
