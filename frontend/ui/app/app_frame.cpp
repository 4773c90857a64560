#include "frontend/ui/app/app_frame.h"

#include "frontend/core/models/settings_model.h"
#include "frontend/core/models/theme_model.h"
#include "frontend/core/screens/route_table.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/screens/routes.h"

namespace tw::ui {

AppFrame::AppFrame(AppContext& app) : app_(app), host_(app.scheduler) {
  navigator_ = std::make_unique<Navigator>(screens::routeBuilder(app));
  app_.navigator = navigator_.get();
  frame_.setContent(*navigator_);
  host_.setContent(frame_);
  widgets::OverlayHost::setApp(&host_);
  if (app_.theme != nullptr) {
    themeWatch_ = std::make_unique<models::RefreshCoalescer>(*app_.theme, [this] { applyModels(); }, app_.scheduler);
  }
  if (app_.settings != nullptr) {
    settingsWatch_ =
        std::make_unique<models::RefreshCoalescer>(*app_.settings, [this] { applyModels(); }, app_.scheduler);
  }
  performance_.set_name("tw-performance");
  performance_.set_halign(Gtk::ALIGN_END);
  performance_.set_valign(Gtk::ALIGN_START);
  performance_.set_margin_top(4);
  performance_.set_margin_end(8);
  performance_.set_no_show_all(true);
  host_.add_overlay(performance_);
  host_.set_overlay_pass_through(performance_, true);
  applyModels();
  navigator_->push(std::string(screens::kInitialLocation)).detach();
  host_.show_all();
}

AppFrame::~AppFrame() {
  themeWatch_.reset();
  settingsWatch_.reset();
  if (widgets::OverlayHost::app() == &host_) widgets::OverlayHost::setApp(nullptr);
  app_.navigator = nullptr;
}

void AppFrame::applyModels() {
  if (app_.theme != nullptr) {
    auto settings = Gtk::Settings::get_default();
    bool prefersDark = settings && settings->property_gtk_application_prefer_dark_theme().get_value();
    painters::applyTheme(painters::Theme{app_.theme->current(prefersDark), app_.theme->fontFamily()});
  } else {
    painters::applyTheme(painters::Theme::fromSeed(painters::kDeepOrange, false));
  }
  frame_.setDevice(app_.settings != nullptr ? app_.settings->deviceFrame() : 0);
  bool overlay = app_.theme != nullptr && app_.theme->showPerformanceOverlay();
  performance_.set_visible(overlay);
  if (overlay && performanceTick_ == 0) {
    performanceTick_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(performance_.gobj()),
        [](GtkWidget* label, GdkFrameClock* clock, gpointer) -> gboolean {
          GdkFrameTimings* t = gdk_frame_clock_get_current_timings(clock);
          gint64 interval = t != nullptr ? gdk_frame_timings_get_refresh_interval(t) : 0;
          gint64 now = gdk_frame_clock_get_frame_time(clock);
          auto* last = static_cast<gint64*>(g_object_get_data(G_OBJECT(label), "tw-last"));
          if (last == nullptr) {
            last = g_new0(gint64, 1);
            g_object_set_data_full(G_OBJECT(label), "tw-last", last, g_free);
          }
          double ms = *last != 0 ? (now - *last) / 1000.0 : interval / 1000.0;
          *last = now;
          gtk_label_set_text(GTK_LABEL(label), (std::to_string(static_cast<int>(ms + 0.5)) + " ms/frame").c_str());
          return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
  } else if (!overlay && performanceTick_ != 0) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(performance_.gobj()), performanceTick_);
    performanceTick_ = 0;
  }
  host_.queue_draw();
}

bool AppFrame::back() {
  if (host_.dialogCount() > 0) return host_.dismissTop();
  return navigator_->pop();
}

boost::json::object AppFrame::probeState() const {
  boost::json::object state = navigator_->probeState();
  state["dialogs"] = static_cast<std::int64_t>(host_.dialogCount());
  state["clock"] = static_cast<std::int64_t>(app_.scheduler.now().count());
  if (const Gtk::Widget* top = host_.topDialog()) state["topDialog"] = std::string(top->get_name());
  state["deviceFrame"] = frame_.device();
  state["dark"] = painters::Theme::current().dark();
  state["primary"] = static_cast<std::int64_t>(painters::Theme::current().colors.primary);
  if (app_.theme != nullptr) state["theme"] = app_.theme->probeState();
  if (app_.settings != nullptr) state["settings"] = app_.settings->probeState();
  const auto& bar = const_cast<widgets::OverlayHost&>(host_).notifications().current();
  if (bar) state["notification"] = bar->text;
  return state;
}

}  // namespace tw::ui
