// The draw views: a draw's numbers in its game's form and colours, the
// details of one issue (prize levels, sales, jackpot; the keno plays one by
// one) and the expandable history row.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "frontend/core/models/change_notifier.h"
#include "frontend/core/models/draws/models.h"
#include "frontend/core/models/settings_model.h"

namespace tw::ui::draws {

using Argb = std::uint32_t;

// The balls (or result boxes) of one draw, rebuilt when the colours change.
class CodeButtonWidget : public Gtk::Box {
 public:
  // width: the width the balls may take (keno rows), 0 for the screen's.
  CodeButtonWidget(models::SettingsModel* settings, utils::ID game, std::string code, double width = 0);
  ~CodeButtonWidget() override;
  // The colours the balls were last drawn in, first zone then second.
  std::pair<Argb, Argb> shownColors() const { return shown_; }

 private:
  void build();
  Argb color(utils::ID game, int group) const;

  models::SettingsModel* settings_;
  utils::ID game_;
  std::string code_;
  double width_;
  std::pair<Argb, Argb> shown_{0, 0};
  std::unique_ptr<models::RefreshCoalescer> watch_;
};

// The keno plays of a draw: ten chips "选10" … "选1", the table of the chosen play.
class Kl8Details : public Gtk::Box {
 public:
  explicit Kl8Details(std::vector<LevelElement> levels);
  int play() const { return play_; }
  // The level names of the table as shown ("中5").
  std::vector<std::string> shown() const;

 private:
  void showTable();

  std::vector<LevelElement> levels_;
  int play_ = 10;
  bool setting_ = false;
  Gtk::FlowBox chips_;
  std::vector<Gtk::ToggleButton*> buttons_;
  Gtk::Widget* table_ = nullptr;
};

// The details of one issue, loaded once when made.
class CodeDetailsWidget : public Gtk::Box {
 public:
  CodeDetailsWidget(utils::ID game, std::int64_t issue, services::RpcCaller& via);
  ~CodeDetailsWidget() override;
  const CodeDetailsModel& model() const { return model_; }
  // The keno view while it is shown, else null.
  const Kl8Details* keno() const { return keno_; }

 private:
  void refresh();

  utils::ID game_;
  CodeDetailsModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> load_;
  Kl8Details* keno_ = nullptr;
};

// The prize table of a list of levels; keno names shown without their play.
Gtk::Widget* prizeTable(const std::vector<LevelElement>& levels, int kenoPlay = 0);

// An expandable history row: issue, date and numbers; opened, the details.
class CodeHisPanel : public Gtk::Box {
 public:
  CodeHisPanel(models::SettingsModel* settings, services::RpcCaller& via, const LotInfo& info, bool expanded,
               std::function<void(bool)> onExpansionChanged);
  bool expanded() const { return revealer_.get_reveal_child(); }
  void setExpanded(bool on);
  std::int64_t issue() const { return info_.issue; }
  const LotInfo& info() const { return info_; }
  const CodeDetailsWidget* details() const { return details_; }

 private:
  LotInfo info_;
  services::RpcCaller& via_;
  Gtk::Button header_;
  Gtk::Revealer revealer_;
  CodeDetailsWidget* details_ = nullptr;
  std::function<void(bool)> onChanged_;
};

// One draw row on a line: the issue and "期", then the month-day and weekday
// in the body style, both on one baseline.
class IssueTile : public Gtk::Box {
 public:
  explicit IssueTile(const HisCode& code);
};

// A grey caption over a box with soft corners holding a coloured value.
class DualTextWidget : public Gtk::Box {
 public:
  DualTextWidget(const std::string& caption, const std::string& value, Argb valueColor, Argb background);

 private:
  class ValueBox : public Gtk::Box {
   public:
    explicit ValueBox(Argb fill) : fill_(fill) {}

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    Argb fill_;
  };
  ValueBox box_;
};

}  // namespace tw::ui::draws
