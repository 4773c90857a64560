// What every route builder and screen of the front end is handed: the shared
// models, the service link, the desktop platform, the timers and the
// navigator. Models take only the parts they use; the process-wide instances
// stay the defaults.
#pragma once

#include "frontend/core/async/scheduler.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/session.h"
#include "frontend/embedding/platform/platform.h"

namespace tw::ui {

namespace models {
class SettingsModel;
class ThemeModel;
}  // namespace models
class Navigator;

struct AppContext {
  models::SettingsModel* settings = nullptr;
  models::ThemeModel* theme = nullptr;
  services::RpcClientProvider& rpc;
  services::Session& session;
  platform::Platform& platform;
  async::Scheduler& scheduler;
  Navigator* navigator = nullptr;
};

}  // namespace tw::ui
