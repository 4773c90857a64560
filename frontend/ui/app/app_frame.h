// The root view of the app (`MyApp`): the overlay host with the device-frame
// preview and the navigator inside, drawn in the theme model's current theme
// and rebuilt when the theme or the settings model changes.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "frontend/core/models/change_notifier.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/widgets/device_frame.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui {

class AppFrame {
 public:
  explicit AppFrame(AppContext& app);
  ~AppFrame();

  widgets::OverlayHost& root() { return host_; }
  Navigator& navigator() { return *navigator_; }
  widgets::DeviceFrame& deviceFrame() { return frame_; }

  // Back: the top dialog when it may be dismissed, else the top page.
  bool back();
  // The theme and device frame of the models, now.
  void applyModels();
  boost::json::object probeState() const;

 private:
  AppContext& app_;
  widgets::OverlayHost host_;
  widgets::DeviceFrame frame_;
  std::unique_ptr<Navigator> navigator_;
  std::unique_ptr<models::RefreshCoalescer> themeWatch_, settingsWatch_;
  // The developer overlay: the time between the last two frames.
  Gtk::Label performance_;
  guint performanceTick_ = 0;
};

}  // namespace tw::ui
