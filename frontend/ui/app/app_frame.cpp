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
  host_.queue_draw();
}

bool AppFrame::back() {
  if (host_.dialogCount() > 0) return host_.dismissTop();
  return navigator_->pop();
}

boost::json::object AppFrame::probeState() const {
  boost::json::object state = navigator_->probeState();
  state["dialogs"] = static_cast<std::int64_t>(host_.dialogCount());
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
