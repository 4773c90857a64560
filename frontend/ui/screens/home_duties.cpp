/*
 * Runs the release checks and the disclaimer step as detached coroutines and builds the two
 * dialogs the checks can open. `startHomeDuties` gives all three duties the same `stillShown`
 * test, which the two checks ask only after their answer has arrived, because the user may have
 * left by then. A failed check is logged and opens nothing. The update page appears first with a
 * loading indicator, and `loadChangelog` fills it later, guarded by a flag that falls with the
 * page.
 */
#include "frontend/ui/screens/home_duties.h"

#include "frontend/core/services/logger.h"
#include "frontend/core/widgets/help_state.h"
#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/help_views.h"
#include "frontend/ui/widgets/loading.h"

namespace tw::ui::screens {

namespace {

using painters::Rgba;
using painters::Theme;

// `stillShown` is taken by value so that the coroutine frame owns a copy after the caller has
// returned. `app` is only a reference and must outlive the wait.
async::Task<void> versionLimitCheck(AppContext& app, std::function<bool()> stillShown) {
  try {
    bool blocked = co_await models::versionBlocked(app.session);
    if (blocked && stillShown()) showPrevent(widgets::OverlayHost::app());
  } catch (const std::exception& e) {
    services::logInfo(std::string("version limit check: ") + e.what());
  }
}

async::Task<void> updateCheck(AppContext& app, std::function<bool()> stillShown) {
  // Shared because the page's install button and the change log load both go on using the model
  // after this coroutine ends.
  auto model = std::make_shared<models::VersionModel>();
  try {
    bool update = co_await model->check(app.session);
    if (update && stillShown()) showNewVersion(widgets::OverlayHost::app(), model, app.session);
  } catch (const std::exception& e) {
    services::logInfo(std::string("update check: ") + e.what());
  }
}

void disclaimerStep(AppContext& app, std::function<bool()> stillShown) {
  async::Scheduler* scheduler = &app.scheduler;
  // The second hook can run after this function has returned, so it holds the scheduler's address
  // rather than anything local. The host is looked up when the hook runs, not now.
  widgets::DisclaimerHooks hooks{stillShown, [scheduler](std::function<void()> onConfirm) {
                                   widgets::showDisclaimer(widgets::OverlayHost::app(), std::move(onConfirm),
                                                           *scheduler);
                                 }};
  widgets::disclaimerStep(services::Storage("user", &app.rpc), std::move(hooks)).detach();
}

async::Task<void> loadChangelog(std::shared_ptr<models::VersionModel> model, services::Session& session,
                                Gtk::Box* body, std::shared_ptr<bool> alive) {
  // Stays empty when the load throws, which leads to the "暂无" label below.
  std::optional<std::string> text;
  try {
    text = co_await model->getChangelog(session);
  } catch (const std::exception& e) {
    services::logInfo(std::string("change log: ") + e.what());
  }
  // `body` is a raw pointer into the page, and the page may have been freed during the wait.
  // Nothing may touch it before this test.
  if (!*alive) co_return;
  // Takes out the loading indicator. `get_children` returns a separate list, so removing while
  // looping is fine.
  for (auto* child : body->get_children()) body->remove(*child);
  if (text) {
    body->pack_start(*Gtk::manage(new widgets::MarkdownText(*text)), Gtk::PACK_EXPAND_WIDGET);
  } else {
    auto* none = Gtk::manage(new Gtk::Label("暂无"));
    none->set_name("tw-changelog-none");
    none->set_vexpand(true);
    body->pack_start(*none, Gtk::PACK_EXPAND_WIDGET);
  }
  // The page's own `show_all` ran before these children existed, and GTK 3 widgets start hidden.
  body->show_all();
}

}  // namespace

void startHomeDuties(AppContext& app, std::function<bool()> stillShown) {
  // The timers fire long after this call, so they capture the context's address; the context has
  // to live until the last one, at 30 seconds.
  AppContext* a = &app;
  app.scheduler.schedule(kVersionLimitDelay, [a, stillShown] { versionLimitCheck(*a, stillShown).detach(); });
  updateCheck(app, stillShown).detach();
  app.scheduler.schedule(kDisclaimerDelay, [a, stillShown] { disclaimerStep(*a, stillShown); });
}

void showPrevent(widgets::OverlayHost* host) {
  // `OverlayHost::app()` gives null when no host is set; there is then nowhere to show the dialog.
  if (host == nullptr) return;
  const auto& c = Theme::current().colors;
  // A scheme whose `errorContainer` is 0 counts as having none, and the plain error colour fills
  // the box.
  painters::Argb background = c.errorContainer != 0 ? c.errorContainer : c.error;
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 9));
  content->set_name("tw-prevent");
  content->set_border_width(24);
  // A provider added to one widget's style context does not reach its children, so the icon and
  // the text below get their own rules.
  painters::applyCss(*content, "box { background-color: " + Rgba::of(background).css() + "; }");
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(60);
  std::string colour = "color: " + Rgba::of(c.error).css() + ";";
  painters::applyCss(*icon, "image { " + colour + " }");
  auto* text = Gtk::manage(new Gtk::Label("此版本已经不维护，请升级到最新版本！"));
  text->set_line_wrap(true);
  painters::applyCss(*text, "label { " + colour + " }");
  auto* download = Gtk::manage(new Gtk::Button("下载新版"));
  download->set_name("tw-prevent-download");
  download->set_image_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_BUTTON);
  download->set_always_show_image(true);
  download->set_relief(Gtk::RELIEF_NONE);
  download->set_halign(Gtk::ALIGN_END);
  // An empty download page (the default build) does nothing.
  download->signal_clicked().connect([] {
    if (!models::downloadUrl().empty()) widgets::openUrl(models::downloadUrl());
  });
  content->pack_start(*icon, Gtk::PACK_SHRINK);
  content->pack_start(*text, Gtk::PACK_SHRINK);
  content->pack_start(*download, Gtk::PACK_SHRINK);
  content->show_all();
  // `false` makes the dialog refuse dismissal, and there is no close button either. The result is
  // dropped, as nothing waits for it.
  host->openDialog(content, false).detach();
}

void showNewVersion(widgets::OverlayHost* host, std::shared_ptr<models::VersionModel> model,
                    services::Session& session) {
  if (host == nullptr) return;
  // Read once, so that the back button and the dismissal rule of this page cannot disagree.
  bool force = model->force();
  auto* page = Gtk::manage(new Gtk::Overlay());
  page->set_name("tw-new-version");
  page->set_size_request(520, 420);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  bar->get_style_context()->add_class("tw-appbar");
  if (!force) {
    auto* back = Gtk::manage(new Gtk::Button());
    back->set_name("tw-new-version-back");
    back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    back->set_relief(Gtk::RELIEF_NONE);
    // The button belongs to the page, so this handler cannot outlast `page`; `host` must live at
    // least as long as the page.
    back->signal_clicked().connect([host, page] { host->closeDialog(page); });
    bar->pack_start(*back, Gtk::PACK_SHRINK);
  }
  auto* title = Gtk::manage(new Gtk::Label("🎉软件更新🎉"));
  title->get_style_context()->add_class("tw-title");
  title->set_hexpand(true);
  bar->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*bar, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  body->set_name("tw-changelog");
  body->pack_start(*Gtk::manage(new widgets::Loading(21)), Gtk::PACK_EXPAND_WIDGET);
  scroll->add(*body);
  column->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  page->add(*column);
  auto* install = Gtk::manage(new Gtk::Button("下载安装"));
  install->set_name("tw-new-version-install");
  install->set_image_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_BUTTON);
  install->set_always_show_image(true);
  install->get_style_context()->add_class("tw-primary-button");
  install->set_halign(Gtk::ALIGN_CENTER);
  install->set_valign(Gtk::ALIGN_END);
  install->set_margin_bottom(16);
  // The handler holds a share of the model, which keeps it alive while the page is open. With no
  // install URL a click does nothing.
  install->signal_clicked().connect([model] {
    if (auto url = model->installUrl()) widgets::openUrl(*url);
  });
  // Laid over the scrolling log, so the button stays in view however long the text is.
  page->add_overlay(*install);
  page->show_all();
  // The flag has two owners, the copy attached to the page and the one passed to `loadChangelog`.
  // It therefore outlives the page for as long as the load still needs to read it.
  auto alive = std::make_shared<bool>(true);
  // The flag falls when the page is freed, so a late change log touches nothing.
  page->set_data("tw-alive", new std::shared_ptr<bool>(alive), [](void* p) {
    auto* flag = static_cast<std::shared_ptr<bool>*>(p);
    **flag = false;
    delete flag;
  });
  host->openDialog(page, !force, 640).detach();
  // Started after the page is handed to the host. `session` goes in by reference and must outlive
  // the load.
  loadChangelog(model, session, body, alive).detach();
}

}  // namespace tw::ui::screens
