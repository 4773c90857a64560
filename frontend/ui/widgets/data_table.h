// A wide table with a fixed first column: the other columns scroll sideways
// under their header row, and the rows of both sides scroll up and down
// together (the side the user scrolls first leads until its scroll ends).
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/models/scroll_shadow_model.h"
#include "frontend/core/widgets/sync_scroll.h"

namespace tw::ui::widgets {

class HorizontalDataTable : public Gtk::Box {
 public:
  struct Config {
    double leftWidth = 80;
    double rightWidth = 400;
    // Built once: the left column's header first, then the right part's headers.
    std::function<std::vector<Gtk::Widget*>()> headers;
    int rows = 0;
    std::function<Gtk::Widget*(int row)> leftCell, rightCell;
    std::function<Gtk::Widget*()> divider;    // under the headers, once per side
    std::function<Gtk::Widget*()> separator;  // between two rows; none when empty
    std::function<void()> onScrollChanged;
  };
  explicit HorizontalDataTable(Config config, async::Scheduler& scheduler = async::mainScheduler());
  ~HorizontalDataTable() override;

  models::ScrollShadowModel& scrollModel() { return model_; }
  const SyncScrollControllerManager& manager() const { return manager_; }
  Gtk::ScrolledWindow& leftList() { return leftScroll_; }
  Gtk::ScrolledWindow& rightList() { return rightScroll_; }
  Gtk::ScrolledWindow& sideways() { return horizontal_; }
  Gtk::Box& leftHeader() { return leftHeader_; }
  Gtk::Box& rightHeader() { return rightHeader_; }

  // How long a list stays the leader after its last movement: a wheel step
  // animates and a fling decelerates before the scroll counts as ended.
  static constexpr async::Millis kScrollEndQuiet{250};

 private:
  // One vertical list as the manager sees it: user input starts a scroll,
  // every movement is an update, quiet ends it.
  class ListScroll : public ScrollController {
   public:
    ListScroll(HorizontalDataTable& table, Gtk::ScrolledWindow& window);
    ~ListScroll() override;
    double offset() const override { return window_.get_vadjustment()->get_value(); }
    bool attached() const override { return window_.get_mapped(); }
    void jumpTo(double offset) override { window_.get_vadjustment()->set_value(offset); }

   private:
    void userInput();
    void moved();
    void armEnd();
    HorizontalDataTable& table_;
    Gtk::ScrolledWindow& window_;
    bool active_ = false;
    async::Scheduler::TimerId end_ = 0;
    std::vector<sigc::connection> connections_;
  };

  Config config_;
  async::Scheduler& scheduler_;
  models::ScrollShadowModel model_;
  SyncScrollControllerManager manager_;
  Gtk::Box leftSide_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box leftHeader_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow leftScroll_;
  Gtk::Box leftRows_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow horizontal_;
  Gtk::Box rightSide_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box rightHeader_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow rightScroll_;
  Gtk::Box rightRows_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<ListScroll> left_, right_;
  std::vector<sigc::connection> connections_;
};

}  // namespace tw::ui::widgets
