// The draw history page "/lot_code_his": one game's draws newest first,
// loaded page by page while scrolling, each an expandable row with its
// details; the floating button opens the query sheet, or returns to the top
// once the list has scrolled by one visible height.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>

#include "frontend/core/models/draws/models.h"
#include "frontend/core/models/draws/paging.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/draws/draw_views.h"

namespace tw::ui::draws {

class QueryContent;

class HisPage : public Gtk::Box {
 public:
  HisPage(AppContext& app, utils::ID id);
  ~HisPage() override;

  boost::json::object probeState() const;

 private:
  void sync();
  void statusLine();
  void onScroll();
  void openQuery();
  void showRetryBar();

  AppContext& app_;
  utils::ID id_;
  std::unique_ptr<CodeHisModel> model_;
  std::unique_ptr<PagedList<HisCode>> paging_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
  Gtk::ListBoxRow* status_ = nullptr;
  std::vector<CodeHisPanel*> rows_;  // in list order, one per loaded draw
  Gtk::Button fab_;
  Gtk::Revealer snack_;
  bool backTop_ = false;
  PagingStatus shownStatus_ = PagingStatus::loadingFirstPage;
  bool shownLoading_ = true;
  guint snackTimer_ = 0;
  QueryContent* sheet_ = nullptr;  // the open query sheet's editor, while sheetAlive_
  std::shared_ptr<bool> sheetAlive_;
};

}  // namespace tw::ui::draws
