/*
 * Lets the user pick an issue number in a dialog and returns the confirmed value.
 * showIssuePicker() chooses one of three bodies by the form of the game's issues: wheels with a
 * typed alternative, three combo boxes filled by queries, or a day field. Each body reports its
 * changes through a callback into one shared value, and the confirm button closes the dialog with
 * whatever that value is by then. NumberWheel splits its work: motion_ keeps offset and value,
 * while the widget carries them to and from the scroll adjustment. Flags such as applying_,
 * filling_ and writing_ mark the code's own changes, so that they are not taken for user input.
 */
#include "frontend/ui/widgets/issue_picker.h"

#include <cmath>
#include <ctime>
#include <memory>

#include "frontend/core/models/issue/issue_dropdown_model.h"
#include "frontend/core/services/api_web_socket_client.h"
#include "frontend/ui/widgets/alerts.h"
#include "frontend/ui/widgets/fields.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

namespace {

constexpr int kRow = WheelModel::kRowHeight;

int currentYear() { return Day::today().year; }

}  // namespace

// ---- NumberWheel ----

// A looping wheel holds three turns and is kept on the middle one, so that
// scrolling past either end goes on without a jump.
NumberWheel::NumberWheel(WheelModel model, std::int64_t value, std::function<void(std::int64_t)> onChanged, int width)
    : m_(model), motion_(model, value, std::move(onChanged)) {
  // The external policy hides the scroll bar but still lets the list scroll and be smaller than
  // its content.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  set_kinetic_scrolling(true);
  set_size_request(width, kRow * WheelModel::kVisibleRows);
  set_min_content_height(kRow * WheelModel::kVisibleRows);
  set_max_content_height(kRow * WheelModel::kVisibleRows);
  add(rows_);
  // restyle() walks the labels that fill() creates, so the rows come first.
  fill();
  styled_ = value;
  restyle();
  get_vadjustment()->signal_value_changed().connect([this] {
    // The adjustment counts from the top of the list and motion_ from base(), hence the
    // subtraction here and the addition in apply(). applying_ filters out the wheel's own writes,
    // which would otherwise come back as scrolling by the user.
    if (!applying_) motion_.scrolled(get_vadjustment()->get_value() - base());
  });
  // The list's extent is known only once it is laid out.
  get_vadjustment()->signal_changed().connect([this] { apply(motion_.offset()); });
  motion_.onMotionStarted([this] {
    // One frame callback at a time: a motion that starts while another is running goes on with the
    // callback already registered.
    if (tick_ == 0) tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
    restyle();
  });
  // The toolkit drags with touch only; the mouse drags through this gesture.
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    auto device = drag_->get_device();
    if (device && device->get_source() == Gdk::SOURCE_TOUCHSCREEN) {
      // Denying the sequence leaves touch to the kinetic scrolling of the window; otherwise both
      // would move the list.
      drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      return;
    }
    dragFrom_ = get_vadjustment()->get_value() - base();
    motion_.holdStarted();
  });
  drag_->signal_drag_update().connect([this](double, double dy) {
    // Computed from the offset at the start of the drag, because dy is the total distance and not
    // a step. Pulling down shows earlier rows: from 100, a dy of 30 gives 70.
    double offset = dragFrom_ - dy;
    applying_ = true;
    get_vadjustment()->set_value(offset + base());
    applying_ = false;
    // Read back from the adjustment instead of using `offset`, since the adjustment clamps to the
    // ends of the list and motion_ has to know the real position.
    motion_.dragged(get_vadjustment()->get_value() - base());
  });
  drag_->signal_drag_end().connect([this](double, double) { motion_.released(); });
}

// The callback captures this, so one that is still running is taken off before the wheel goes
// away.
NumberWheel::~NumberWheel() {
  if (tick_ != 0) remove_tick_callback(tick_);
}

// Scroll position that stands for offset 0. In a looping wheel the last row of the first turn is
// then at the top edge and the middle turn starts right below it; with ten items that is nine rows
// down. A plain list starts at 0.
double NumberWheel::base() const { return m_.loop ? static_cast<double>(m_.itemCount() - 1) * kRow : 0; }

void NumberWheel::apply(double offset) {
  // A looping list shows the same rows a whole turn on: a long fling stays
  // within the three turns it holds.
  if (m_.loop) {
    double turn = static_cast<double>(m_.itemCount()) * kRow;
    // Rounding down also brings negative offsets into the range from 0 to one turn. With ten rows,
    // an offset of 23 rows becomes 3, and one of -1 row becomes 9.
    offset -= std::floor(offset / turn) * turn;
  }
  // The adjustment emits its signal inside set_value(), so the flag is needed only around this
  // call.
  applying_ = true;
  get_vadjustment()->set_value(offset + base());
  applying_ = false;
}

// Draws the position first and asks afterwards, so the final offset is applied too. Returning
// false removes the callback; tick_ is reset with it, so that the next motion registers a new one
// and the destructor does not remove an old id.
bool NumberWheel::tick() {
  apply(motion_.offset());
  if (motion_.moving()) return true;
  tick_ = 0;
  return false;
}

// Creates all labels up front, and a label's index is its row number. A looping wheel repeats its
// values three times: for the digits 0 to 9 that is 30 rows, and row 23 shows 3. In a plain list
// rowValue() may give nothing for a row, which then stays blank.
void NumberWheel::fill() {
  std::int64_t n = m_.itemCount();
  std::int64_t count = m_.loop ? 3 * n : m_.listRows();
  for (std::int64_t r = 0; r < count; ++r) {
    std::optional<std::int64_t> v = m_.loop ? std::optional(m_.minValue + r % n) : m_.rowValue(r);
    auto* l = Gtk::manage(new Gtk::Label(v ? m_.display(*v) : ""));
    l->set_size_request(-1, kRow);
    rows_.pack_start(*l, Gtk::PACK_SHRINK);
    labels_.push_back(l);
  }
  show_all_children();
}

// The rows of the value are drawn stronger.
void NumberWheel::restyle() {
  // Uses the same row-to-value rule as fill(). In a looping wheel three rows match, one in each
  // turn, so the mark is there whichever turn is in view.
  styled_ = motion_.value();
  for (std::size_t r = 0; r < labels_.size(); ++r) {
    auto ctx = labels_[r]->get_style_context();
    std::optional<std::int64_t> v = m_.loop ? std::optional(m_.minValue + static_cast<std::int64_t>(r) % m_.itemCount())
                                            : m_.rowValue(static_cast<std::int64_t>(r));
    if (v && *v == styled_) {
      ctx->add_class("tw-wheel-selected");
      labels_[r]->set_markup("<b>" + m_.display(*v) + "</b>");
    } else {
      ctx->remove_class("tw-wheel-selected");
      // Plain text replaces the bold markup of a row that was selected before.
      labels_[r]->set_text(v ? m_.display(*v) : "");
    }
  }
}

void NumberWheel::setValue(std::int64_t value) {
  motion_.setValue(value);
  // Restyling goes through every row, so it is skipped when the marked value is unchanged.
  if (styled_ != motion_.value()) restyle();
}

namespace {

// ---- the number games' picker ----

class IssueBody : public Gtk::Box {
 public:
  // Year wheel and three digit wheels write into parts_, from which update() forms the issue; the
  // entry is the alternative to them. issue_ keeps the number the dialog was opened with.
  IssueBody(std::int64_t issue, std::function<void(std::int64_t)> onChanged)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), issue_(issue), onChanged_(std::move(onChanged)) {
    set_name("tw-issue-widget");
    parts_ = parseNormalIssue(issue);
    mode_.set_name("tw-issue-mode");
    mode_.set_relief(Gtk::RELIEF_NONE);
    mode_.signal_clicked().connect([this] { toggle(); });
    pack_start(mode_, Gtk::PACK_SHRINK);
    // The range ends with the next year, so issues of the coming year can be chosen as well. The
    // callback reaches the wheel through year_, which is assigned only after the wheel is
    // constructed.
    year_ = Gtk::manage(new NumberWheel({kFirstWheelYear, currentYear() + 1, false, false}, parts_.year,
                                        [this](std::int64_t y) {
                                          parts_.year = y;
                                          year_->setValue(y);
                                          update();
                                        },
                                        80));
    year_->set_name("tw-issue-year");
    wheels_.pack_start(*year_, Gtk::PACK_SHRINK);
    for (int k = 0; k < 3; ++k) {
      auto* w = Gtk::manage(new NumberWheel({0, 9, true, true}, parts_.digits[static_cast<std::size_t>(k)],
                                            [this, k](std::int64_t v) {
                                              // `k` is captured by value, so each wheel writes its
                                              // own digit. setValue() then moves the bold mark to
                                              // the new value.
                                              parts_.digits[static_cast<std::size_t>(k)] = static_cast<int>(v);
                                              digits_[k]->setValue(v);
                                              update();
                                            },
                                            45));
      w->set_name("tw-issue-digit" + std::to_string(k));
      digits_[k] = w;
      wheels_.pack_start(*w, Gtk::PACK_SHRINK);
    }
    wheels_.set_halign(Gtk::ALIGN_CENTER);
    manual_.set_name("tw-issue-manual");
    manual_.set_placeholder_text("输入期号，如 2024001");
    manual_.set_alignment(0.5);
    manual_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    // Set before the handler is connected, so filling in the opening value reports nothing.
    manual_.set_text(std::to_string(issue));
    manual_.signal_changed().connect([this] {
      // Text that cannot be read as an issue reports nothing, so the last reported value stays in
      // force while the user is typing.
      if (auto n = readTypedIssue(manual_.get_text().raw()); n && onChanged_) onChanged_(*n);
    });
    pack_start(wheels_, Gtk::PACK_SHRINK);
    pack_start(manual_, Gtk::PACK_SHRINK);
    show_all_children();
    // The mode alone decides which of the two is shown.
    wheels_.set_no_show_all(true);
    manual_.set_no_show_all(true);
    showMode();
  }

 private:
  void update() {
    std::int64_t v = calculateNormalIssue(parts_.year, parts_.digits, issue_);
    if (onChanged_) onChanged_(v);
    // Keeps the hidden entry in step with the wheels. The new text triggers the entry's own
    // handler, so the same value may be reported twice. In manual mode it is left out, so a wheel
    // that is still settling does not overwrite what is typed.
    if (!manualMode_) manual_.set_text(std::to_string(v));
  }
  void toggle() {
    manualMode_ = !manualMode_;
    if (manualMode_) {
      manual_.set_text(std::to_string(issue_));
      // The focus waits for the idle loop because the entry becomes visible only in showMode()
      // below.
      Glib::signal_idle().connect_once([this] { manual_.grab_focus(); });
    }
    showMode();
  }
  // The label names the current mode, the tooltip the one a click switches to.
  void showMode() {
    mode_.set_label(manualMode_ ? "手动输入" : "选择器");
    mode_.set_tooltip_text(manualMode_ ? "切换到选择器模式" : "切换到手动输入");
    wheels_.set_visible(!manualMode_);
    manual_.set_visible(manualMode_);
  }

  std::int64_t issue_;
  std::function<void(std::int64_t)> onChanged_;
  IssueParts parts_;
  bool manualMode_ = false;
  Gtk::Button mode_;
  Gtk::Box wheels_{Gtk::ORIENTATION_HORIZONTAL, 0};
  NumberWheel* year_ = nullptr;
  NumberWheel* digits_[3] = {nullptr, nullptr, nullptr};
  Gtk::Entry manual_;
};

// ---- the single-match picker ----

class DcBody : public Gtk::Box {
 public:
  // Starts on today's year and month. A positive issue is then looked up for its own date; with
  // zero or less no query is made and the boxes stay as filled here.
  DcBody(std::int64_t issue, std::function<void(std::int64_t)> onChanged, services::RpcCaller& via)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), onChanged_(std::move(onChanged)), via_(via) {
    set_name("tw-issue-dc");
    Day today = Day::today();
    year_ = today.year;
    month_ = today.month;
    for (int y : dcYears(today.year)) years_.append(std::to_string(y), dcYearLabel(y));
    for (int m : dcMonths()) months_.append(std::to_string(m), dcMonthLabel(m));
    years_.set_name("tw-dc-year");
    months_.set_name("tw-dc-month");
    issues_.set_name("tw-dc-issue");
    for (auto* c : {&years_, &months_, &issues_}) pack_start(*c, Gtk::PACK_SHRINK);
    years_.signal_changed().connect([this] {
      // refresh() sets the active rows itself, which must not count as a choice. The id is empty
      // while no row is active, and converting an empty text to a number would throw.
      if (filling_ || years_.get_active_id().empty()) return;
      year_ = std::stoi(years_.get_active_id().raw());
      notifyParent();
    });
    months_.signal_changed().connect([this] {
      if (filling_ || months_.get_active_id().empty()) return;
      month_ = std::stoi(months_.get_active_id().raw());
      notifyParent();
    });
    issues_.signal_changed().connect([this] {
      if (filling_ || issues_.get_active_id().empty()) return;
      selected_ = std::stoll(issues_.get_active_id().raw());
      notifyParent();
    });
    // A single placeholder that matches the initial selected_, so the issue box has an active row
    // before a list arrives.
    list_ = {1};
    refresh();
    show_all_children();
    if (issue > 0) start(issue).detach();
  }
  ~DcBody() override { *alive_ = false; }

 private:
  async::Task<void> start(std::int64_t issue) {
    // A local copy of the pointer: after the wait the widget may be gone, and its member alive_
    // with it.
    auto alive = alive_;
    auto r = co_await services::ApiWebSocketClient::queryIssueDetails(utils::ID::IdDc, issue, via_);
    if (!*alive) co_return;
    if (r.error()) {
      showNotification("期号查询为空", 3, alerts::MessageType::info, this);
      co_return;
    }
    year_ = r.result()->d.year;
    month_ = r.result()->d.month;
    // Set before the list is loaded, since updateIssueList() compares the selection with the
    // month's issues. After a failed lookup, year, month and selection stay as they were.
    selected_ = issue;
    co_await updateIssueList();
  }
  // Reports at once, without waiting for the list. After a change of year or month this is still
  // the earlier issue; updateIssueList() reports again if the selection has to be replaced.
  void notifyParent() {
    updateIssueList().detach();
    if (onChanged_) onChanged_(selected_);
  }
  async::Task<void> updateIssueList() {
    auto alive = alive_;
    auto list = co_await issue::queryMonthIssues(utils::ID::IdDc, year_, month_, via_);
    if (!*alive) co_return;
    if (!list) {
      // Without a list the issue box is emptied, while selected_ keeps its value.
      list_.clear();
    } else {
      // The rule may replace the selection when it does not fit the new list; only a change marked
      // for reporting goes to the callback. selected_ has to be updated before refresh(), which
      // activates its row.
      auto change = applyDcIssueList(selected_, *list);
      list_ = *list;
      selected_ = change.selected;
      if (change.report && onChanged_) onChanged_(selected_);
    }
    refresh();
  }
  // Writes the state into the three boxes, with filling_ set all the while because every call here
  // can emit a changed signal. If selected_ is not in list_, no issue row becomes active.
  void refresh() {
    filling_ = true;
    years_.set_active_id(std::to_string(year_));
    months_.set_active_id(std::to_string(month_));
    issues_.remove_all();
    for (auto i : list_) issues_.append(std::to_string(i), dcIssueLabel(i));
    issues_.set_active_id(std::to_string(selected_));
    filling_ = false;
  }

  std::function<void(std::int64_t)> onChanged_;
  services::RpcCaller& via_;
  int year_, month_;
  std::int64_t selected_ = 1;
  std::vector<std::int64_t> list_;
  Gtk::ComboBoxText years_, months_, issues_;
  bool filling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- the match-bet day ----

class DayBody : public Gtk::Box {
 public:
  DayBody(std::int64_t value, std::function<void(std::int64_t)> onChanged, OverlayHost* host)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), onChanged_(std::move(onChanged)), host_(host) {
    set_name("tw-issue-day");
    field_.set_name("tw-day-field");
    field_.set_placeholder_text("日期 (YYYYMMDD)");
    field_.set_max_length(8);
    field_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    field_.set_icon_from_icon_name("x-office-calendar-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    pick_.set_name("tw-day-pick");
    pick_.set_label("选择日期");
    pick_.set_image_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
    pick_.set_always_show_image(true);
    line_.set_name("tw-day-line");
    line_.set_xalign(0);
    row_.pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(pick_, Gtk::PACK_SHRINK);
    pack_start(row_, Gtk::PACK_SHRINK);
    pack_start(line_, Gtk::PACK_SHRINK);
    field_.signal_changed().connect([this] {
      // The handler rewrites the field itself, which emits the signal again; writing_ stops that
      // inner call.
      if (writing_) return;
      std::string kept = filterMatchDayText(field_.get_text().raw());
      if (kept != field_.get_text().raw()) {
        writing_ = true;
        field_.set_text(kept);
        writing_ = false;
      }
      // Eight characters make a full YYYYMMDD, so the day is taken without Enter. A shorter text
      // is judged only on Enter.
      if (kept.size() == 8) typed();
    });
    field_.signal_activate().connect([this] { typed(); });
    pick_.signal_clicked().connect([this] { selectDate().detach(); });
    day_ = parseMatchDay(value, Day::today());
    // write() also reports, so the dialog's value is the parsed day even before any input.
    write();
    show_all_children();
  }
  ~DayBody() override { *alive_ = false; }

 private:
  void typed() {
    // A readable day is reported without touching the field, so the cursor stays where the user is
    // typing.
    if (auto d = readTypedMatchDay(field_.get_text().raw())) {
      day_ = *d;
      line_.set_text(matchDayLine(day_));
      if (onChanged_) onChanged_(matchDayValue(day_));
      return;
    }
    // Any other text: back to the previous day, reported again.
    Glib::signal_idle().connect_once([this, alive = alive_] {
      // Runs later from the idle loop, since typed() can be called from inside the entry's changed
      // signal. By then the dialog may be closed, hence the captured flag.
      if (*alive) write();
    });
  }
  // Shows day_ in the field and the line below and reports it. The signal is muted while writing,
  // and position -1 puts the cursor at the end.
  void write() {
    writing_ = true;
    field_.set_text(matchDayText(day_));
    field_.set_position(-1);
    writing_ = false;
    line_.set_text(matchDayLine(day_));
    if (onChanged_) onChanged_(matchDayValue(day_));
  }
  async::Task<void> selectDate() {
    auto alive = alive_;
    auto picked = co_await showDatePicker(host_, firstMatchDay(), day_, lastMatchDay(Day::today()));
    // The flag is tested first, because day_ may be read only while the widget exists. A cancelled
    // calendar or the same day changes and reports nothing.
    if (!*alive || !picked || *picked == day_) co_return;
    day_ = *picked;
    write();
  }

  std::function<void(std::int64_t)> onChanged_;
  OverlayHost* host_;
  Day day_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry field_;
  Gtk::Button pick_;
  Gtk::Label line_;
  bool writing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

// Gives no value when there is no host, on cancel, and when the dialog is closed in another way;
// otherwise the confirmed number.
async::Task<std::optional<std::int64_t>> showIssuePicker(OverlayHost* host, utils::ID game, std::int64_t issue,
                                                         services::RpcCaller& via) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return std::nullopt;
  // Shared by the body's callback and the confirm button, so it lives as long as either handler
  // does. It starts with the passed issue, which is returned if the body never reports.
  auto current = std::make_shared<std::int64_t>(issue);
  auto report = [current](std::int64_t v) { *current = v; };
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  box->set_name("tw-issue-picker");
  box->set_margin_start(24), box->set_margin_end(24), box->set_margin_top(20), box->set_margin_bottom(12);
  auto* title = Gtk::manage(new Gtk::Label("选择期号"));
  title->set_xalign(0);
  title->get_style_context()->add_class("tw-dialog-title");
  box->pack_start(*title, Gtk::PACK_SHRINK);
  Gtk::Widget* body = nullptr;
  switch (issueForm(game)) {
    case IssueForm::singleMatch:
      body = Gtk::manage(new DcBody(issue, report, via));
      break;
    case IssueForm::matchDay:
      body = Gtk::manage(new DayBody(issue, report, host));
      break;
    case IssueForm::yearSequence:
      body = Gtk::manage(new IssueBody(issue, report));
      break;
  }
  box->pack_start(*body, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* ok = textButton("确定", "tw-dialog-confirm");
  auto* cancel = textButton("取消", "tw-dialog-cancel");
  buttons->pack_end(*ok, Gtk::PACK_SHRINK);
  buttons->pack_end(*cancel, Gtk::PACK_SHRINK);
  box->pack_start(*buttons, Gtk::PACK_SHRINK);
  // `*current` is read at the click, not when the handler is connected, so the latest report
  // counts.
  ok->signal_clicked().connect([host, box, current] { host->closeDialog(box, json::value(*current)); });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  box->show_all();
  auto r = co_await host->openDialog(box, true);
  // Cancel closes the dialog without a value, so anything but an integer means that nothing was
  // chosen.
  if (!r || !r->is_int64()) co_return std::nullopt;
  co_return r->as_int64();
}

}  // namespace tw::ui::widgets
