// The history query editor: ten tabs over a strip of fixed height, with or
// without its query button. Without a query handed in it keeps the game's
// last query in the game's "_query" box.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "frontend/core/models/draws/query_editor.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::draws {

class QueryContent : public Gtk::Box {
 public:
  QueryContent(query::QueryItem* query, std::function<void(query::QueryItem&)> onChanged, utils::ID id,
               bool popOnQuery, bool queryButton, std::function<void()> pop = {});
  ~QueryContent() override;

  QueryEditor& editor() { return editor_; }
  // False once the panel is gone: for holders of a pointer to it.
  std::shared_ptr<bool> alive() const { return alive_; }
  // The tab, the query and the bound fields as shown; whether the game's
  // stored query has been read.
  boost::json::object probeState() const;

 private:
  Gtk::Widget* page(int kind);
  void fill();
  void showTab(int kind);
  async::Task<void> pickIssue(bool first);
  async::Task<void> pickDate(bool start);
  Gtk::ToggleButton* chip(const std::string& text, const std::string& name, bool on, std::function<void()> tap);

  utils::ID id_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<services::Box> box_;
  QueryEditor editor_;
  Gtk::ScrolledWindow tabScroll_;
  Gtk::Box tabRow_{Gtk::ORIENTATION_HORIZONTAL, 2};
  std::vector<Gtk::ToggleButton*> tabs_;
  Gtk::Stack strip_;
  Gtk::Scale* sameScale_ = nullptr;
  Gtk::Entry count_, issueMin_, issueMax_, sameIssue_, dateMin_, dateMax_;
  std::optional<async::Task<void>> reading_;
  bool filling_ = false;
  bool read_ = false;
};

}  // namespace tw::ui::draws
