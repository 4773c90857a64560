// The issue chooser of the game pages and the bet-multiple spinner, as
// controlled views: they show what their owner passes and report changes
// through callbacks; only the chooser's remembered issue is stored.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "frontend/core/models/issue/issue_dropdown_model.h"
#include "frontend/core/widgets/number_fields.h"

namespace tw::ui::widgets {

class OverlayHost;

// "期号", the drop-down of issues on sale (newest first), the selection's
// draw time and the buttons "切换当前期" and "添加期号".
class IssueDropdownButton : public Gtk::EventBox {
 public:
  IssueDropdownButton(utils::ID game, std::function<void(const std::optional<issue::Issue>&)> onChanged,
                      issue::IssueDropdownModel::ChangeIssue changeIssue, bool useCard = true,
                      services::RpcCaller& via = services::rpcClientProvider(),
                      issue::IssueDropdownModel::WallClock clock = {}, OverlayHost* host = nullptr);

  issue::IssueDropdownModel& model() { return *model_; }

 private:
  void rebuild();
  void addIssue();

  std::unique_ptr<issue::IssueDropdownModel> model_;
  OverlayHost* host_;
  services::RpcCaller& via_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box title_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label label_{"期号"};
  Gtk::ComboBoxText combo_;
  Gtk::Label date_{"-"};
  Gtk::Button current_, add_;
  bool filling_ = false;
};

// Minus, the value and plus; tapping the value opens the integer input box.
class TouchSpin : public Gtk::Box {
 public:
  TouchSpin(std::int64_t value, std::function<void(std::int64_t)> onChanged, OverlayHost* host = nullptr);
  void setValue(std::int64_t value);
  std::int64_t value() const { return value_; }

 private:
  std::int64_t value_;
  std::function<void(std::int64_t)> onChanged_;
  OverlayHost* host_;
  SpinLimits limits_;
  Gtk::Button minus_, number_, plus_;
};

}  // namespace tw::ui::widgets
