// The front end's C entry: start-up with the service, the theme and settings
// models, the app frame with the home screen, the first frame's release, and
// the close confirmation with the shutdown step.
//
// With TALLYWISE_UI_REPORT set it prints, one "key=value" line each, what the
// desktop tests check from outside: the window's id, size and title at the
// first frame, each close request, the shown confirmation and the end of the
// shutdown step. With TALLYWISE_UI_PROBE set it answers the screen check's probe.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/core/app/startup.h"
#include "frontend/core/models/settings_model.h"
#include "frontend/core/models/theme_model.h"
#include "frontend/core/services/logger.h"
#include "frontend/embedding/platform/channel_platform.h"
#include "frontend/embedding/tw_ui_entry.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/app/app_frame.h"
#include "frontend/ui/app/platform_tasks.h"
#include "frontend/ui/app/probe.h"
#include "frontend/ui/painters/theme_css.h"
#include "frontend/ui/widgets/balls.h"
#include "frontend/ui/widgets/help_views.h"
#include "frontend/ui/widgets/message_box.h"

// Last: Xlib defines macros (Bool, Status) that break C++ headers after it.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

using tw::ui::async::Task;

bool Reporting() { return std::getenv("TALLYWISE_UI_REPORT") != nullptr; }

void Report(const std::string& key, const std::string& value) {
  if (!Reporting()) return;
  std::printf("%s=%s\n", key.c_str(), value.c_str());
  std::fflush(stdout);
}

// Everything the front end keeps for the life of its view.
struct App {
  TwEmbeddingContext* context = nullptr;
  std::unique_ptr<tw::ui::seedpack::DirectoryAssets> assets;
  std::unique_ptr<tw::ui::app::StartupEnv> env;
  std::unique_ptr<tw::platform::ChannelPlatform> platform;
  std::unique_ptr<tw::ui::models::ThemeModel> theme;
  std::unique_ptr<tw::ui::models::SettingsModel> settings;
  std::unique_ptr<tw::ui::AppContext> ctx;
  std::unique_ptr<tw::ui::AppFrame> frame;
  std::unique_ptr<tw::ui::Probe> probe;
  bool started = false;     // the home screen is up and GET /_start went out
  bool closing = false;     // a confirmation or the shutdown is under way
  std::function<void(bool)> closeDuringStartup;  // a close that came before the home screen
};

void OnFirstFrame(GtkWidget* view, gpointer data) {
  auto* context = static_cast<TwEmbeddingContext*>(data);
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(top)) return;
  GtkWindow* window = GTK_WINDOW(top);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const char* title = gtk_window_get_title(window);
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (bar != nullptr && GTK_IS_HEADER_BAR(bar)) title = gtk_header_bar_get_title(GTK_HEADER_BAR(bar));
  unsigned long xid = 0;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(top);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) xid = GDK_WINDOW_XID(gdk_window);
#endif
  std::string args;
  if (const gchar* const* a = tw_embedding_context_get_arguments(context)) {
    for (; *a != nullptr; ++a) {
      if (!args.empty()) args += ',';
      args += *a;
    }
  }
  Report("args", args);
  Report("xid", std::to_string(xid));
  Report("size", std::to_string(width) + "x" + std::to_string(height));
  Report("title", title != nullptr ? title : "");
  Report("event", "first-frame");
}

Task<void> Shutdown(App& app, std::function<void(bool)> answer) {
  try {
    co_await tw::ui::app::unInitVelvet(*app.env);
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Shutdown failed: ") + e.what());
  }
  Report("event", "shutdown-done");
  // The window may close even when the service could not be told.
  answer(true);
}

// "您确定要退出吗？": only an answer of exactly true shuts the service down.
Task<void> ConfirmClose(App& app, std::function<void(bool)> answer) {
  auto confirmed = tw::ui::widgets::MessageBox::showConfirm(&app.frame->root(), "您确定要退出吗？", "操作确认?",
                                                              "取消", "退出");
  Report("event", "close-confirmation");
  std::optional<bool> yes = co_await std::move(confirmed);
  if (yes != std::optional<bool>(true)) {
    app.closing = false;
    Report("event", "close-cancelled");
    answer(false);
    co_return;
  }
  co_await Shutdown(app, std::move(answer));
}

// Finishes once the desktop intercepts the close, so no service is started
// while a close could still go past the front end.
Task<void> InstallCloseHandler(App& app) {
  co_await tw::ui::platform_tasks::done([&app](std::function<void(tw::Error)> done) {
    app.platform->SetCloseHandler(
        [&app](std::function<void(bool)> answer) {
        Report("event", "close-requested");
        // A second request while one is on its way sends nothing more.
        if (app.closing || app.closeDuringStartup) return answer(false);
        if (!app.started) {
          // Before the home screen: answered once start-up has made sure the
          // service it may have started is told, so none is left behind.
          app.closeDuringStartup = std::move(answer);
          return;
        }
        app.closing = true;
        ConfirmClose(app, std::move(answer)).detach();
        },
        std::move(done));
  });
}

// The window closed while starting: one /_start and one /_shutdown, paired,
// so a service this front end started ends and one shared with another
// front end keeps its count.
Task<void> CloseAfterStartup(App& app) {
  app.closing = true;
  try {
    co_await app.env->session.start();
  } catch (const std::exception& e) {
    tw::ui::services::logWarning(std::string("Start announcement failed: ") + e.what());
  }
  co_await Shutdown(app, std::move(app.closeDuringStartup));
}

void LogVersions() {
  tw::ui::services::logInfo("GTK " + std::to_string(gtk_get_major_version()) + "." +
                            std::to_string(gtk_get_minor_version()) + "." + std::to_string(gtk_get_micro_version()) +
                            ", GLib " + std::to_string(glib_major_version) + "." + std::to_string(glib_minor_version) +
                            "." + std::to_string(glib_micro_version) + ", C++ " + std::to_string(__cplusplus));
}

void ShowFrame(App& app) {
  app.ctx = std::make_unique<tw::ui::AppContext>(tw::ui::AppContext{
      app.settings.get(), app.theme.get(), app.env->rpc, app.env->session, *app.platform, app.env->scheduler, nullptr});
  app.frame = std::make_unique<tw::ui::AppFrame>(*app.ctx);
  auto& root = app.frame->root();
  GtkWidget* view = tw_embedding_context_get_view(app.context);
  // Released once the home screen has been laid out.
  auto released = std::make_shared<bool>(false);
  TwEmbeddingContext* context = app.context;
  root.signal_size_allocate().connect([context, released](Gtk::Allocation&) {
    if (*released) return;
    *released = true;
    Glib::signal_idle().connect_once([context] { tw_embedding_context_release_first_frame(context); });
  });
  gtk_container_add(GTK_CONTAINER(view), GTK_WIDGET(root.gobj()));
  root.show();
  // Escape goes back: a dialog first, then the top page. The "select" key
  // of remote controls activates the focused control.
  if (auto* top = dynamic_cast<Gtk::Window*>(root.get_toplevel())) {
    top->signal_key_press_event().connect(
        [&app, top](GdkEventKey* e) {
          if (e->keyval == GDK_KEY_Select) {
            Gtk::Widget* focus = top->get_focus();
            return focus != nullptr && focus->activate();
          }
          return e->keyval == GDK_KEY_Escape && app.frame && app.frame->back();
        },
        false);
  }
  app.probe = tw::ui::Probe::fromEnvironment(tw::ui::ProbeTarget{
      [&app]() -> Gtk::Widget* { return app.frame ? app.frame->root().get_toplevel() : nullptr; },
      [&app]() -> tw::ui::Navigator* { return app.frame ? &app.frame->navigator() : nullptr; },
      [&app] { return app.frame ? app.frame->probeState() : boost::json::object{}; },
      [](std::chrono::milliseconds d) { tw::ui::async::mainScheduler().advance(d); }});
}

Task<void> Run(App& app) {
  // From the entry on: a close during start-up is handled too.
  try {
    co_await InstallCloseHandler(app);
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Close interception failed: ") + e.what());
  }
  try {
    co_await tw::ui::app::initVelvet(*app.env);
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Start-up failed: ") + e.what());
  }
  // The theme and the settings before the first screen; a box that cannot
  // be read leaves the defaults.
  try {
    co_await app.theme->init();
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Theme loading failed: ") + e.what());
  }
  try {
    co_await app.settings->init();
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Settings loading failed: ") + e.what());
  }
  if (app.closeDuringStartup) {
    co_await CloseAfterStartup(app);
    co_return;
  }
  try {
    co_await tw::ui::platform_tasks::setWindowTitle(*app.platform, "tallywise on Linux");
  } catch (const std::exception& e) {
    tw::ui::services::logWarning(std::string("Window title: ") + e.what());
  }
  try {
    app.theme->setSystemAccent(co_await tw::ui::platform_tasks::accentColor(*app.platform));
  } catch (const std::exception&) {
    app.theme->setSystemAccent(std::nullopt);
  }
  LogVersions();
  if (app.closeDuringStartup) {
    co_await CloseAfterStartup(app);
    co_return;
  }

  ShowFrame(app);
  // The home screen's start duty: announce this front end (not awaited).
  app.started = true;
  [](App& a) -> Task<void> {
    try {
      co_await a.env->session.start();
    } catch (const std::exception&) {
      // Not counted by the service; the front end works on.
    }
  }(app).detach();
}

}  // namespace

gboolean tallywise_ui_main(TwEmbeddingContext* context) {
  Gtk::Main::init_gtkmm_internals();
  // Nothing is drawn until the home screen has been laid out once.
  tw_embedding_context_hold_first_frame(context);
  g_signal_connect(tw_embedding_context_get_view(context), "first-frame", G_CALLBACK(OnFirstFrame), context);
  // The app's texts keep their size whatever the desktop's text scale.
  if (auto settings = Gtk::Settings::get_default()) settings->property_gtk_xft_dpi() = 96 * 1024;
  tw::ui::painters::applyTheme(tw::ui::painters::Theme::fromSeed(tw::ui::painters::kDeepOrange, false));

  // One per view, never freed: the close handler must outlast the window.
  auto* app = new App();
  app->context = context;
  const gchar* assets = tw_embedding_context_get_assets_path(context);
  app->assets = std::make_unique<tw::ui::seedpack::DirectoryAssets>(assets != nullptr ? assets : "");
  tw::ui::widgets::LotAvatar::setAssetsFolder(assets != nullptr ? assets : "");
  app->env = std::make_unique<tw::ui::app::StartupEnv>(tw::ui::app::defaultStartupEnv(*app->assets));
  app->platform = std::make_unique<tw::platform::ChannelPlatform>(tw_embedding_context_get_messenger(context));
  tw::ui::widgets::MarkdownAssetContent::setAssetsFolder(assets != nullptr ? assets : "");
  tw::platform::Platform* platform = app->platform.get();
  tw::ui::widgets::setLinkLauncher(
      [platform](const std::string& url) { platform->LaunchUrl(url, [](tw::Result<bool>) {}); });
  app->theme = std::make_unique<tw::ui::models::ThemeModel>(&app->env->rpc, app->env->scheduler);
  app->settings = std::make_unique<tw::ui::models::SettingsModel>(&app->env->rpc, app->env->scheduler);
  Run(*app).detach();
  return TRUE;
}
