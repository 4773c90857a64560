/*
 * Builds an issue chooser and a number spinner that show state and hand changes to callbacks. The
 * chooser leaves its data to an IssueDropdownModel: list choices and buttons call the model, and
 * the model's onRebuild refills the list. The spinner keeps just the value it shows; its buttons
 * and input box report a wanted value, and the display moves when the owner calls setValue.
 */
#include "frontend/ui/widgets/pickers.h"

#include "frontend/core/widgets/issue_forms.h"
#include "frontend/ui/widgets/alerts.h"
#include "frontend/ui/widgets/issue_picker.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

namespace {

void iconButton(Gtk::Button& b, const char* icon, const char* tip, const char* name) {
  b.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  b.set_relief(Gtk::RELIEF_NONE);
  b.set_tooltip_text(tip);
  b.set_name(name);
}

}  // namespace

IssueDropdownButton::IssueDropdownButton(utils::ID game,
                                         std::function<void(const std::optional<issue::Issue>&)> onChanged,
                                         issue::IssueDropdownModel::ChangeIssue changeIssue, bool useCard,
                                         services::RpcCaller& via, issue::IssueDropdownModel::WallClock clock,
                                         OverlayHost* host)
    : model_(std::make_unique<issue::IssueDropdownModel>(game, std::move(changeIssue), via, std::move(clock))),
      host_(host),
      via_(via) {
  set_name("tw-issue-dropdown");
  set_valign(Gtk::ALIGN_CENTER);
  combo_.set_valign(Gtk::ALIGN_CENTER);
  label_.get_style_context()->add_class("dim-label");
  combo_.set_name("tw-issue-list");
  date_.set_name("tw-issue-date");
  title_.pack_start(label_, Gtk::PACK_SHRINK);
  title_.pack_start(combo_, Gtk::PACK_SHRINK);
  title_.pack_start(date_, Gtk::PACK_SHRINK);
  // The label, list and date scroll sideways together on a narrow row.
  scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll_.set_propagate_natural_width(true);
  scroll_.add(title_);
  iconButton(current_, "go-jump-symbolic", "切换当前期", "tw-issue-current");
  iconButton(add_, "list-add-symbolic", "添加期号", "tw-issue-add");
  row_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_start(current_, Gtk::PACK_SHRINK);
  row_.pack_start(add_, Gtk::PACK_SHRINK);
  row_.set_border_width(8);
  if (useCard) {
    row_.get_style_context()->add_class("tw-card");
    row_.set_margin_start(16);
    row_.set_margin_end(16);
    row_.set_margin_top(4);
    row_.set_margin_bottom(4);
  }
  add(row_);
  show_all_children();

  // Both callbacks and the signals are connected before start(), so nothing the first load reports
  // is lost.
  model_->onChanged = std::move(onChanged);
  model_->onRebuild = [this] { rebuild(); };
  combo_.signal_changed().connect([this] {
    // rebuild() changes the active row itself; without this test that would count as a choice by
    // the user.
    if (filling_) return;
    int at = combo_.get_active_row_number();
    // No active row gives -1. The lone remembered issue is shown while issues() is empty, so
    // picking its row 0 fails the test 0 >= 0 and is ignored.
    if (at < 0 || at >= static_cast<int>(model_->issues().size())) return;
    // Copied, so that the chosen issue does not depend on the model's list while choose() runs.
    issue::Issue chosen = model_->issues()[static_cast<std::size_t>(at)];
    model_->choose(chosen);
  });
  current_.signal_clicked().connect([this] { model_->switchToCurrent(); });
  add_.signal_clicked().connect([this] { addIssue(); });
  model_->start().detach();
}

void IssueDropdownButton::rebuild() {
  filling_ = true;
  combo_.remove_all();
  int active = -1;
  const auto& list = model_->issues();
  for (std::size_t k = 0; k < list.size(); ++k) {
    combo_.append(std::to_string(list[k].i));
    // The first match wins if an issue is listed twice. A selection that is not in the list leaves
    // active at -1, which clears the active row.
    if (model_->selected() && list[k].i == model_->selected()->i && active < 0) active = static_cast<int>(k);
  }
  // A remembered issue shown alone while the sale list failed.
  if (list.empty() && model_->selected()) {
    combo_.append(std::to_string(model_->selected()->i));
    active = 0;
  }
  combo_.set_active(active);
  date_.set_text(model_->startDate());
  filling_ = false;
}

void IssueDropdownButton::addIssue() {
  OverlayHost* host = host_ ? host_ : OverlayHost::app();
  std::int64_t start = model_->dialogStart();
  auto* model = model_.get();
  utils::ID game = model_->game();
  services::RpcCaller* via = &via_;
  // The coroutine takes its values as parameters, which are copied into its frame; captures would
  // be lost with the temporary lambda at the first suspension.
  [](OverlayHost* host, utils::ID game, std::int64_t start, issue::IssueDropdownModel* model, services::RpcCaller* via,
     Gtk::Widget* self) -> async::Task<void> {
    // The picker may outlast this view. Unmapping it clears the shared flag, and the coroutine
    // then ends before it touches model or self.
    auto alive = std::make_shared<bool>(true);
    sigc::connection gone = self->signal_unmap().connect([alive] { *alive = false; });
    auto number = co_await showIssuePicker(host, game, start, *via);
    if (!*alive) co_return;
    gone.disconnect();
    if (!number) co_return;
    bool found = co_await model->addIssue(*number);
    if (!found) showNotification("期号查询为空", 3, alerts::MessageType::info, self);
  }(host, game, start, model, via, this)
                                                .detach();
}

TouchSpin::TouchSpin(std::int64_t value, std::function<void(std::int64_t)> onChanged, OverlayHost* host)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), value_(value), onChanged_(std::move(onChanged)), host_(host) {
  set_name("tw-touch-spin");
  set_valign(Gtk::ALIGN_CENTER);
  minus_.set_image_from_icon_name("list-remove-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  plus_.set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  minus_.set_name("tw-spin-minus");
  plus_.set_name("tw-spin-plus");
  number_.set_name("tw-spin-value");
  for (Gtk::Button* b : {&minus_, &number_, &plus_}) b->set_relief(Gtk::RELIEF_NONE);
  pack_start(minus_, Gtk::PACK_SHRINK);
  pack_start(number_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(plus_, Gtk::PACK_SHRINK);
  // The click reports and leaves value_ alone: at 1 with a step of 1 it would ask for 0, and plus
  // for 2, while the label stays at 1 until the owner passes the new value. The limits are tested
  // again although setValue also greys the buttons out.
  minus_.signal_clicked().connect([this] {
    if (!limits_.minusDisabled(value_) && onChanged_) onChanged_(value_ - limits_.step);
  });
  plus_.signal_clicked().connect([this] {
    if (!limits_.plusDisabled(value_) && onChanged_) onChanged_(value_ + limits_.step);
  });
  number_.signal_clicked().connect([this] {
    OverlayHost* h = host_ ? host_ : OverlayHost::app();
    IntInputOptions o;
    o.value = value_;
    std::int64_t current = value_;
    // The callback and the value are copied, so the box's answer does not reach into the spinner,
    // which may be gone by then. Confirming the unchanged value reports nothing.
    auto report = onChanged_;
    showIntInputBox(
        h,
        [current, report](std::int64_t p) {
          if (p != current && report) report(p);
        },
        o)
        .detach();
  });
  setValue(value);
  show_all_children();
}

// Does not call onChanged_, so an owner can call it from its own change handler without a loop.
void TouchSpin::setValue(std::int64_t value) {
  value_ = value;
  number_.set_label(std::to_string(value));
  minus_.set_sensitive(!limits_.minusDisabled(value));
  plus_.set_sensitive(!limits_.plusDisabled(value));
}

}  // namespace tw::ui::widgets
