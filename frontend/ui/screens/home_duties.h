// The home screen's once-per-start duties after its first layout: the update
// check at once, the version-limit check after 6 seconds and the disclaimer
// step after 30 seconds. None is awaited or cancelled; each opens something
// only while the home screen is still the shown page.
#pragma once

#include <functional>
#include <memory>

#include "frontend/core/models/version_model.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::screens {

inline constexpr async::Millis kVersionLimitDelay{6000};
inline constexpr async::Millis kDisclaimerDelay{30000};

void startHomeDuties(AppContext& app, std::function<bool()> stillShown);

// The blocking dialog of an unsupported release: nothing closes it.
void showPrevent(widgets::OverlayHost* host);
// The update page over the app: the change log and "下载安装"; without a
// back button, and deaf to Escape, when the update is forced.
void showNewVersion(widgets::OverlayHost* host, std::shared_ptr<models::VersionModel> model,
                    services::Session& session);

}  // namespace tw::ui::screens
