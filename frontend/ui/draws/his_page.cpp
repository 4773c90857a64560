/*
 * Shows one game's past draws as a list that loads page by page, with a floating button that opens
 * the query sheet or returns to the top. The model fetches the pages, the paged list holds the
 * items and the status, and a coalescer turns its changes into calls of sync(), which adds the
 * missing rows and renews the status line. Scrolling near the end tells the paged list which row
 * was reached, and a run in the sheet stores the new query and restarts the list. rows_ runs
 * parallel to the items, so one index serves for the row, its item and its open flag.
 */
#include "frontend/ui/draws/his_page.h"

#include "frontend/ui/draws/query_content.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/sections.h"

namespace tw::ui::draws {

using utils::ID;

HisPage::HisPage(AppContext& app, ID id) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), app_(app), id_(id) {
  set_name("tw-his-page");
  get_style_context()->add_class("tw-page");
  // The overlay host is looked up when an error is reported and not here, because the page has not
  // been placed in a window yet.
  model_ = std::make_unique<CodeHisModel>(
      id, [this](const std::string& text) { widgets::MessageBox::error(widgets::hostOf(this), text).detach(); },
      app.rpc);
  paging_ = std::make_unique<PagedList<HisCode>>([this](int key) { return model_->fetch(key); });
  watch_ = std::make_unique<models::RefreshCoalescer>(*paging_, [this] { sync(); }, app.scheduler);

  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_name("tw-his-list");
  // Puts a separator above each row but the first. A row that has become the first may still carry
  // one from before, so it is cleared.
  list_.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (before == nullptr) {
      row->unset_header();
      return;
    }
    auto* sep = Gtk::manage(new Gtk::Separator());
    sep->set_margin_start(18);
    sep->set_margin_end(18);
    row->set_header(*sep);
  });
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_name("tw-his-scroll");
  scroll_.add(list_);
  scroll_.get_vadjustment()->signal_value_changed().connect([this] { onScroll(); });
  // This signal reports new bounds, not movement. With it, rows that do not fill the window, or a
  // window made taller, can ask for the next page without any scrolling.
  scroll_.get_vadjustment()->signal_changed().connect([this] { onScroll(); });
  overlay_.add(scroll_);

  fab_.set_name("tw-his-fab");
  fab_.set_halign(Gtk::ALIGN_END);
  fab_.set_valign(Gtk::ALIGN_END);
  fab_.set_margin_end(16);
  fab_.set_margin_bottom(16);
  fab_.get_style_context()->add_class("tw-primary-button");
  fab_.set_image_from_icon_name("edit-find-symbolic");
  fab_.set_tooltip_text("查询奖号");
  // One button does two jobs; backTop_, kept by onScroll(), decides which, in step with the icon
  // and the tooltip.
  fab_.signal_clicked().connect([this] {
    if (backTop_) {
      scroll_.get_vadjustment()->set_value(0);
    } else {
      openQuery();
    }
  });
  overlay_.add_overlay(fab_);

  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  bar->get_style_context()->add_class("app-notification");
  bar->pack_start(*Gtk::manage(new Gtk::Label("出了点问题，未查到有效数据.")), Gtk::PACK_SHRINK);
  auto* retry = Gtk::manage(new Gtk::Button("重试"));
  retry->set_name("tw-his-retry");
  retry->signal_clicked().connect([this] {
    snack_.set_reveal_child(false);
    paging_->retry();
  });
  bar->pack_start(*retry, Gtk::PACK_SHRINK);
  snack_.add(*bar);
  snack_.set_halign(Gtk::ALIGN_CENTER);
  snack_.set_valign(Gtk::ALIGN_END);
  overlay_.add_overlay(snack_);
  pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*widgets::TipTile(), Gtk::PACK_SHRINK);
  show_all();
  snack_.set_reveal_child(false);
  // Starts the first page; the direct sync() then draws the status at once instead of waiting for
  // the coalescer.
  paging_->restart();
  sync();
}

// The timer holds a raw pointer to the page, so it goes first. The watcher goes before the list
// and the model are disposed of, so no late change can call sync() on a page being destroyed.
HisPage::~HisPage() {
  if (snackTimer_ != 0) g_source_remove(snackTimer_);
  watch_.reset();
  paging_->dispose();
  model_->dispose();
}

void HisPage::sync() {
  const auto& items = paging_->items();
  // Fewer items than rows means the list was restarted. Removing a row destroys its panel as well,
  // so rows_ is cleared before the loop below builds from index 0.
  if (items.size() < rows_.size()) {
    // A restart: every row goes.
    for (auto* r : rows_) list_.remove(*r->get_parent());
    rows_.clear();
  }
  // Only the rows of new pages are made; the loaded ones stay as they are.
  for (std::size_t p = rows_.size(); p < items.size(); ++p) {
    const HisCode& h = items[p];
    LotInfo info{id_, h.i, drawDateText(h.d), h.c};
    // p is captured by value, so a click reports the open state under the index that getExpanded()
    // is asked for when the row is made again.
    auto* panel = Gtk::manage(new CodeHisPanel(app_.settings, app_.rpc, info, model_->getExpanded(p),
                                               [this, p](bool on) { model_->onExpansionItemChanged(p, on); }));
    auto* row = Gtk::manage(new Gtk::ListBoxRow());
    row->add(*panel);
    row->set_activatable(false);
    // Inserting at the status line's index pushes it down and keeps it last: with 20 rows it
    // stands at 20, the new row takes 20 and it moves to 21.
    if (status_ != nullptr) {
      list_.insert(*row, status_->get_index());
    } else {
      list_.append(*row);
    }
    row->show_all();
    rows_.push_back(panel);
  }
  statusLine();
  // The bar appears on the change into this error only. Further calls of sync() in the same state
  // leave it and its timer alone, which needs shownStatus_ to be updated after the test.
  if (paging_->status() == PagingStatus::subsequentPageError && shownStatus_ != PagingStatus::subsequentPageError) {
    showRetryBar();
  }
  shownStatus_ = paging_->status();
  shownLoading_ = paging_->loading();
}

// Removes the old line and makes a new one where the state calls for it; when nothing is loading
// and there is no error or empty result, the list ends without one. The line is not part of rows_.
void HisPage::statusLine() {
  if (status_ != nullptr) {
    list_.remove(*status_);
    status_ = nullptr;
  }
  Gtk::Widget* content = nullptr;
  const auto st = paging_->status();
  // Loading is tested before the status, so a page being fetched shows the spinner whatever the
  // status says.
  if (paging_->loading()) {
    auto* s = Gtk::manage(new Gtk::Spinner());
    s->start();
    s->set_margin_top(16);
    s->set_margin_bottom(16);
    s->set_name("tw-his-loading");
    content = s;
  } else if (st == PagingStatus::noItemsFound) {
    auto* b = Gtk::manage(new Gtk::Button());
    b->set_relief(Gtk::RELIEF_NONE);
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    line->pack_start(*Gtk::manage(new Gtk::Image("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON)), Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::manage(new Gtk::Label("未找到匹配数据，请调整查询条件后重试。")), Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::manage(new Gtk::Image("go-next-symbolic", Gtk::ICON_SIZE_BUTTON)), Gtk::PACK_SHRINK);
    b->add(*line);
    b->set_name("tw-his-no-rows");
    b->signal_clicked().connect([this] { openQuery(); });
    content = b;
  } else if (st == PagingStatus::firstPageError || st == PagingStatus::subsequentPageError) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    line->pack_start(*Gtk::manage(new Gtk::Image("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON)), Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::manage(new Gtk::Label("出了点问题，未查到有效数据。")), Gtk::PACK_SHRINK);
    line->set_name("tw-his-failed");
    line->set_halign(Gtk::ALIGN_CENTER);
    content = line;
  }
  if (content == nullptr) return;
  status_ = Gtk::manage(new Gtk::ListBoxRow());
  status_->set_activatable(false);
  status_->add(*content);
  list_.append(*status_);
  status_->show_all();
}

void HisPage::showRetryBar() {
  snack_.set_reveal_child(true);
  // A timer still running from an earlier error would hide the bar too soon, so the four seconds
  // start again.
  if (snackTimer_ != 0) g_source_remove(snackTimer_);
  snackTimer_ = g_timeout_add(
      4000,
      [](gpointer self) -> gboolean {
        auto* page = static_cast<HisPage*>(self);
        // The source ends with this call. Its id is cleared so that neither the destructor nor the
        // next error tries to remove a source that is gone.
        page->snackTimer_ = 0;
        page->snack_.set_reveal_child(false);
        return G_SOURCE_REMOVE;
      },
      this);
}

void HisPage::onScroll() {
  auto adj = scroll_.get_vadjustment();
  const double value = adj->get_value(), page = adj->get_page_size(), upper = adj->get_upper();
  // True once a full page has been scrolled past: with a page of 600, a value of 599 keeps the
  // query button and 600 turns it into the way back. The page size is 0 before layout, which must
  // not count as scrolled.
  const bool top = page > 0 && value >= page;
  if (top != backTop_) {
    backTop_ = top;
    fab_.set_tooltip_text(top ? "返回顶部" : "查询奖号");
    fab_.set_image_from_icon_name(top ? "go-top-symbolic" : "edit-find-symbolic");
  }
  // Within about three rows of the end of the loaded rows: the next page.
  if (!rows_.empty() && upper > 0) {
    // An average height, with one more row counted for the status line. With 20 rows and an upper
    // of 1050 it is 50, so a page of 400 asks for more from a value of 500 on, as 500 + 400
    // reaches 1050 - 150.
    const double rowHeight = upper / static_cast<double>(rows_.size() + 1);
    if (value + page >= upper - 3 * rowHeight) paging_->shown(rows_.size() - 1);
  }
}

void HisPage::openQuery() {
  auto* host = widgets::hostOf(this);
  if (host == nullptr) return;
  auto* sheet = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  sheet->set_name("tw-his-query-sheet");
  sheet->set_size_request(660, -1);
  auto* content = Gtk::manage(new QueryContent(
      nullptr,
      [this](query::QueryItem& q) {
        // The query is stored before the restart, so that the first page is fetched with the new
        // conditions.
        model_->query() = q;
        paging_->restart();
      },
      id_, true, true, [host, sheet] {
        // Closed after the run's handler has returned: the sheet holds the button.
        Glib::signal_idle().connect_once([host, sheet] { host->closeDialog(sheet); });
      }));
  sheet_ = content;
  // The sheet belongs to the dialog and can be gone while the page lives on, so sheet_ is read
  // only while this flag is true.
  sheetAlive_ = content->alive();
  sheet->pack_start(*content, Gtk::PACK_SHRINK);
  sheet->show_all();
  host->openDialog(sheet, true, 720).detach();
}

boost::json::object HisPage::probeState() const {
  boost::json::array issues, expanded;
  for (const auto* r : rows_) {
    issues.push_back(r->issue());
    expanded.push_back(r->expanded());
  }
  // Indexed by the numeric value of PagingStatus, so the order here has to follow the order of
  // that enum.
  const char* names[] = {"loadingFirstPage", "ongoing", "completed", "noItemsFound", "firstPageError",
                         "subsequentPageError"};
  // The level names shown in each open row whose details have come.
  boost::json::object levels, keno;
  for (const auto* r : rows_) {
    // An open row whose details are still loading or came back empty gets no entry in levels,
    // which sets it apart from one with an empty list.
    if (!r->expanded() || r->details() == nullptr || !r->details()->model().details()) continue;
    boost::json::array names;
    for (const auto& l : r->details()->model().details()->l) names.push_back(boost::json::value(l.n));
    levels[std::to_string(r->issue())] = std::move(names);
    // Set only while the keno view is on show, so rows of other games add nothing to keno.
    if (const auto* k = r->details()->keno()) {
      boost::json::array shown;
      for (const auto& n : k->shown()) shown.push_back(boost::json::value(n));
      keno[std::to_string(r->issue())] = boost::json::object{{"play", k->play()}, {"shown", shown}};
    }
  }
  return {{"screen", "HisPage"},
          {"game", utils::memberName(id_)},
          {"rows", issues},
          {"expanded", expanded},
          {"levels", levels},
          {"keno", keno},
          {"status", names[static_cast<int>(paging_->status())]},
          {"loading", paging_->loading()},
          {"backTop", backTop_},
          {"query", model_->query().toMap()},
          {"sheet", sheetAlive_ && *sheetAlive_ ? boost::json::value(sheet_->probeState()) : nullptr}};
}

}  // namespace tw::ui::draws
