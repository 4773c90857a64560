/*
 * Keeps a vector of pages in step with the children of a GTK stack, the last entry being the page
 * on show. Opening, closing and replacing pages change both together, and each page carries a
 * completer whose future its opener awaits, so a page that goes away resumes the opener with a
 * value or with nullopt. Screens come from the injected builder and are wrapped in an app bar when
 * they have a title.
 */
#include "frontend/ui/app/navigator.h"

#include "frontend/ui/widgets/sections.h"
#include "frontend/ui/widgets/widget_life.h"

namespace tw::ui {

Navigator::Navigator(PageBuilder builder) : builder_(std::move(builder)) {
  set_name("tw-navigator");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_hexpand(true);
  set_vexpand(true);
}

Navigator::~Navigator() {
  // Empties the member first: completing a page may run its opener's code, which then meets an
  // empty stack instead of the one being walked.
  auto pages = std::move(pages_);
  for (auto& p : pages) p->done.complete(std::nullopt);
}

Gtk::Widget* Navigator::frame(BuiltPage& built, bool withBack) {
  if (!built.title) return built.content;
  auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  page->get_style_context()->add_class("tw-page");
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  bar->get_style_context()->add_class("tw-appbar");
  if (withBack) {
    auto* back = Gtk::manage(new Gtk::Button());
    back->set_name("tw-back");
    back->set_relief(Gtk::RELIEF_NONE);
    back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    back->signal_clicked().connect([this] { pop(); });
    bar->pack_start(*back, Gtk::PACK_SHRINK);
  }
  auto* title = Gtk::manage(new Gtk::Label(*built.title));
  title->set_name("tw-page-title");
  title->get_style_context()->add_class("tw-title");
  title->set_margin_top(8);
  title->set_margin_bottom(8);
  title->set_margin_start(withBack ? 0 : 8);
  bar->pack_start(*title, Gtk::PACK_SHRINK);
  page->pack_start(*bar, Gtk::PACK_SHRINK);
  page->pack_start(*Gtk::manage(built.content), Gtk::PACK_EXPAND_WIDGET);
  return page;
}

std::unique_ptr<Navigator::Page> Navigator::make(const std::string& path, const std::optional<json::value>& argument,
                                                 bool withBack) {
  BuiltPage built = builder_(path, argument);
  auto page = std::make_unique<Page>();
  page->path = path;
  page->probe = built.probeState;
  page->widget = frame(built, withBack);
  widgets::attachPageStorage(*page->widget);
  add(*Gtk::manage(page->widget), "page" + std::to_string(++counter_));
  // GtkStack does not switch to a hidden child, so the page has to be shown before it is made the
  // visible one.
  page->widget->show_all();
  set_visible_child(*page->widget);
  return page;
}

async::Task<PageResult> Navigator::push(std::string path, std::optional<json::value> argument) {
  // The emptiness test runs before the append, so the first page gets no back button and each
  // later push does.
  pages_.push_back(make(path, argument, !pages_.empty()));
  // Nothing of the navigator is touched after the wait, so the page, or the whole navigator, may
  // be gone by then.
  auto future = pages_.back()->done.future();
  PageResult r = co_await std::move(future);
  co_return r;
}

bool Navigator::pop(PageResult value) {
  if (!canPop()) return false;
  // Owning the page here keeps its completer alive after the vector lets go. Completion comes
  // last, so an opener that pushes again at once finds the page beneath already on show.
  std::unique_ptr<Page> top = std::move(pages_.back());
  pages_.pop_back();
  set_visible_child(*pages_.back()->widget);
  widgets::removeAndFree(*this, top->widget);
  top->done.complete(std::move(value));
  return true;
}

void Navigator::go(std::string path, std::optional<json::value> argument) {
  // The new page is built before the old ones are dropped, so a builder that throws leaves the
  // stack as it was.
  auto next = make(path, argument, false);
  // The member already holds just the new page when the old openers are resumed, from the top page
  // down.
  auto old = std::move(pages_);
  pages_.clear();
  pages_.push_back(std::move(next));
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    widgets::removeAndFree(*this, (*it)->widget);
    (*it)->done.complete(std::nullopt);
  }
}

std::string Navigator::currentPath() const { return pages_.empty() ? "" : pages_.back()->path; }

json::object Navigator::probeState() const {
  json::object state{{"path", currentPath()}, {"depth", static_cast<std::int64_t>(pages_.size())}};
  if (!pages_.empty() && pages_.back()->probe) state["screen"] = pages_.back()->probe();
  return state;
}

}  // namespace tw::ui
