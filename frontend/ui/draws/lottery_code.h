// The latest draws page "/code_list": the newest draw of every followed game,
// marked "今" when the game draws today; a card opens the game's history,
// and the side drawer sets the ball colours every draw display uses.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "frontend/core/models/draws/models.h"
#include "frontend/ui/app/app_context.h"
#include "frontend/ui/draws/draw_views.h"

namespace tw::ui::draws {

// One game's draw: name, issue and date, the numbers; a chevron when asked
// for and wide enough.
class LotteryCodePanel : public Gtk::Box {
 public:
  LotteryCodePanel(models::SettingsModel* settings, const LotInfo& info, bool arrow, double width);
  const CodeButtonWidget& balls() const { return *balls_; }

 private:
  CodeButtonWidget* balls_ = nullptr;
};

class LotteryCode : public Gtk::Box {
 public:
  explicit LotteryCode(AppContext& app);
  ~LotteryCode() override;
  boost::json::object probeState() const;

 private:
  void refresh();
  void openColors();

  AppContext& app_;
  CodeListModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> init_;
  void onScroll();

  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button top_;
  bool backTop_ = false;
  std::vector<LotteryCodePanel*> panels_;  // one per card, in the model's order
};

}  // namespace tw::ui::draws
