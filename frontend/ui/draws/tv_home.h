// The big-screen page "/tv": the newest draw of every game of one lottery
// authority as large panels, two to a row on wide windows; a drawer switches
// between the welfare and the sports lottery.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "frontend/ui/app/app_context.h"
#include "frontend/ui/draws/draw_tiles.h"

namespace tw::ui::draws {

class TvHomePage : public Gtk::Box {
 public:
  explicit TvHomePage(AppContext& app);
  // true: the welfare lottery; false (or no value): the sports lottery.
  void onChangeID(std::optional<bool> welfare);
  boost::json::object probeState() const;

 private:
  void build();
  void openDrawer();

  AppContext& app_;
  bool welfare_ = true;
  bool built_ = false;
  int width_ = 0;
  Gtk::Label title_;
  Gtk::ScrolledWindow scroll_;
  Gtk::FlowBox wrap_;
  std::vector<CodeTile*> tiles_;
};

}  // namespace tw::ui::draws
