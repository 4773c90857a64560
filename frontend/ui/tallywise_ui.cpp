// The front end's C entry: start-up with the service, the home screen frame,
// the first frame's release and the shutdown step on window close.
//
// With TALLYWISE_UI_REPORT set it prints, one "key=value" line each, what the
// desktop test checks from outside: the window's id, size and title at the
// first frame, each close request and the end of the shutdown step.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/core/app/startup.h"
#include "frontend/core/services/logger.h"
#include "frontend/embedding/platform/channel_platform.h"
#include "frontend/embedding/tw_ui_entry.h"
#include "frontend/ui/screens/home_screen.h"
#include "frontend/ui/widgets/balls.h"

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
  bool closing = false;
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

void InstallCloseHandler(App& app) {
  app.platform->SetCloseHandler(
      [&app](std::function<void(bool)> answer) {
        Report("event", "close-requested");
        // A second request while the first one is on its way sends nothing more.
        if (app.closing) return answer(false);
        app.closing = true;
        Shutdown(app, std::move(answer)).detach();
      },
      nullptr);
}

Task<void> Run(App& app) {
  try {
    co_await tw::ui::app::initVelvet(*app.env);
  } catch (const std::exception& e) {
    tw::ui::services::logError(std::string("Start-up failed: ") + e.what());
  }
  app.platform->SetWindowTitle("tallywise on Linux", nullptr);

  // The home screen's start duties: announce this front end, guard the close.
  [](App& a) -> Task<void> {
    try {
      co_await a.env->session.start();
    } catch (const std::exception&) {
      // Not counted by the service; the front end works on.
    }
  }(app).detach();
  InstallCloseHandler(app);

  auto* home = Gtk::manage(new tw::ui::screens::HomeScreen());
  auto released = std::make_shared<bool>(false);
  TwEmbeddingContext* context = app.context;
  home->signal_size_allocate().connect([context, released](Gtk::Allocation&) {
    if (*released) return;
    *released = true;
    Glib::signal_idle().connect_once([context] { tw_embedding_context_release_first_frame(context); });
  });
  gtk_container_add(GTK_CONTAINER(tw_embedding_context_get_view(context)), GTK_WIDGET(home->gobj()));
  home->show();
}

}  // namespace

gboolean tallywise_ui_main(TwEmbeddingContext* context) {
  Gtk::Main::init_gtkmm_internals();
  // Nothing is drawn until the home screen has been laid out once.
  tw_embedding_context_hold_first_frame(context);
  g_signal_connect(tw_embedding_context_get_view(context), "first-frame", G_CALLBACK(OnFirstFrame), context);

  // Under the C locale Pango would pick the Japanese forms of the CJK font.
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "* { font-family: \"Noto Sans CJK SC\"; }\n"
      ".tw-title { font-size: 20px; font-weight: 700; color: #ffffff; }\n");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  // One per view, never freed: the close handler must outlast the window.
  auto* app = new App();
  app->context = context;
  const gchar* assets = tw_embedding_context_get_assets_path(context);
  app->assets = std::make_unique<tw::ui::seedpack::DirectoryAssets>(assets != nullptr ? assets : "");
  tw::ui::widgets::LotAvatar::setAssetsFolder(assets != nullptr ? assets : "");
  app->env = std::make_unique<tw::ui::app::StartupEnv>(tw::ui::app::defaultStartupEnv(*app->assets));
  app->platform = std::make_unique<tw::platform::ChannelPlatform>(tw_embedding_context_get_messenger(context));
  Run(*app).detach();
  return TRUE;
}
