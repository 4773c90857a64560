/*
 * Connects the widgets of ten query tabs to a QueryEditor, which holds the query and decides what
 * each input does to it. Input travels from a widget's signal to an editor call; values travel
 * back when fill() writes the text fields and page() builds the chips, spinners and slider from
 * the editor's query. filling_ is raised while code itself sets a widget, so that the change is
 * not taken for user input. A query handed in is shown at once; otherwise the pages are built
 * first and filled again when the stored query has been read. alive_ tells coroutines that resume
 * late whether the panel still exists.
 */
#include "frontend/ui/draws/query_content.h"

#include "frontend/core/services/settings_key.h"
#include "frontend/core/services/logger.h"
#include "frontend/ui/widgets/fields.h"
#include "frontend/ui/widgets/issue_picker.h"
#include "frontend/ui/widgets/message_box.h"

namespace tw::ui::draws {

namespace {

Gtk::Label* text(const std::string& s) { return Gtk::manage(new Gtk::Label(s)); }

Gtk::FlowBox* chipRow() {
  auto* f = Gtk::manage(new Gtk::FlowBox());
  f->set_selection_mode(Gtk::SELECTION_NONE);
  f->set_max_children_per_line(12);
  f->set_column_spacing(4);
  f->set_row_spacing(4);
  return f;
}

}  // namespace

// With a query the editor works on the caller's object and no box is opened. Without one, box_ is
// created and the stored query is read in the background, after the pages are already on show.
QueryContent::QueryContent(query::QueryItem* query, std::function<void(query::QueryItem&)> onChanged, utils::ID id,
                           bool popOnQuery, bool queryButton, std::function<void()> pop)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      id_(id),
      editor_(
          query, queryButton, popOnQuery, std::move(onChanged),
          [this](const boost::json::object& m) {
            // box_ exists only when no query was handed in, so in the other mode this callback
            // stores nothing.
            if (box_) box_->put("q", m);
          },
          [this](const std::string& title, const std::string& message) {
            widgets::MessageBox::warning(widgets::hostOf(this), message, title).detach();
          },
          std::move(pop)) {
  set_name("tw-query-content");
  tabScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  tabScroll_.add(tabRow_);
  const auto& methods = queryMethods();
  for (int k = 0; k < 10; ++k) {
    const auto& m = methods[static_cast<std::size_t>(k)];
    auto* b = Gtk::manage(new Gtk::ToggleButton(m.tabName));
    b->set_name("tw-query-tab-" + std::to_string(k));
    b->set_tooltip_text(m.description + "\n" + m.example);
    b->signal_clicked().connect([this, k, b] {
      // Setting a toggle button from code emits clicked as well, so without this test showTab()
      // would re-enter the handler for each button it changes.
      if (filling_) return;
      // Clicking the tab that is already open would switch its button off and leave no tab marked.
      // With tab 3 open, a click on button 3 arrives here inactive and is pressed in again, and
      // the editor is not told.
      if (!b->get_active() && editor_.tab() == k) {
        filling_ = true;
        b->set_active(true);
        filling_ = false;
        return;
      }
      editor_.selectTab(k);
      showTab(k);
    });
    tabs_.push_back(b);
    tabRow_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  pack_start(tabScroll_, Gtk::PACK_SHRINK);
  strip_.set_size_request(-1, 135);
  strip_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  pack_start(strip_, Gtk::PACK_SHRINK);
  if (queryButton) {
    auto* run = Gtk::manage(new Gtk::Button("查询"));
    run->set_name("tw-query-run");
    run->get_style_context()->add_class("tw-primary-button");
    run->set_halign(Gtk::ALIGN_END);
    run->signal_clicked().connect([this] {
      // Typed fields that have not left focus still count.
      editor_.countTyped(count_.get_text().raw());
      editor_.run();
    });
    pack_start(*run, Gtk::PACK_SHRINK);
  }
  count_.signal_changed().connect([this] {
    if (!filling_) editor_.countTyped(count_.get_text().raw());
  });
  // The bound fields are not typed into: a tap opens the issue or date picker.
  auto tapped = [this](Gtk::Entry& e, std::function<void()> open) {
    e.set_editable(false);
    e.add_events(Gdk::BUTTON_RELEASE_MASK);
    // The last argument places this handler ahead of the entry's own, and returning false lets the
    // entry still see the release. Only the primary button opens a picker.
    e.signal_button_release_event().connect(
        [open](GdkEventButton* ev) {
          if (ev->button == 1) open();
          return false;
        },
        false);
  };
  tapped(issueMin_, [this] { pickIssue(true).detach(); });
  tapped(issueMax_, [this] { pickIssue(false).detach(); });
  tapped(dateMin_, [this] { pickDate(true).detach(); });
  tapped(dateMax_, [this] { pickDate(false).detach(); });
  sameIssue_.signal_changed().connect([this] {
    if (filling_) return;
    editor_.sameIssueTyped(sameIssue_.get_text().raw());
    // The slider follows the value the editor settled on, not the raw text. It is null while its
    // page does not exist. filling_ stops the slider's own handler from writing back into the
    // field that is being typed in.
    if (sameScale_ != nullptr) {
      filling_ = true;
      sameScale_->set_value(static_cast<double>(editor_.q().issue_same));
      filling_ = false;
    }
  });
  if (query != nullptr) {
    fill();
  } else {
    // page() places the text fields but does not write them; their values come from fill() once
    // the read below has finished.
    for (int k = 0; k < 10; ++k) strip_.add(*page(k), std::to_string(k));
    showTab(editor_.tab());
    box_ = std::make_unique<services::Box>(services::SettingsKey::Q(id));
    // The lambda captures nothing and takes everything as parameters. A coroutine copies its
    // parameters into its frame, while captures would live in this temporary lambda and be gone by
    // the time it resumes.
    reading_.emplace([](QueryContent* self, std::shared_ptr<bool> alive, services::Box* box) -> async::Task<void> {
      try {
        co_await box->init();
      } catch (const std::exception& e) {
        services::logWarning(std::string("query box: ") + e.what());
        co_return;
      }
      // The panel may have been destroyed while the box was opening, and the box with it, so
      // neither self nor box may be touched before this test.
      if (!*alive) co_return;
      self->editor_.loaded(box->get("q"));
      self->read_ = true;
      // Runs after loaded(), because the chips and spinners take their state from the query only
      // when they are built; the first set of pages is thrown away here.
      self->fill();
    }(this, alive_, box_.get()));
  }
}

// The coroutines hold their own share of this flag, so they can still read it after the panel has
// gone.
QueryContent::~QueryContent() { *alive_ = false; }

boost::json::object QueryContent::probeState() const {
  return {{"tab", editor_.tab()},
          {"query", editor_.q().toMap()},
          {"issueMin", issueMin_.get_text().raw()},
          {"issueMax", issueMax_.get_text().raw()},
          {"read", read_}};
}

// Opens the picker at the present lower or upper bound. The editor is told the outcome even when
// nothing was chosen, but the field's text changes only with a real choice.
async::Task<void> QueryContent::pickIssue(bool first) {
  // Copied into the coroutine's frame before the wait; reading the member afterwards would go
  // through a panel that may no longer exist.
  auto alive = alive_;
  const std::int64_t from = first ? editor_.q().issue.n : editor_.q().issue.x;
  auto chosen = co_await widgets::showIssuePicker(widgets::hostOf(this), id_, from);
  if (!*alive) co_return;
  editor_.issuePicked(first, chosen);
  if (chosen) {
    filling_ = true;
    (first ? issueMin_ : issueMax_).set_text(std::to_string(*chosen));
    filling_ = false;
  }
}

// Offers days from 1900 to 2100, starting at the present bound. Unlike pickIssue(), a dismissed
// picker ends here without a call to the editor.
async::Task<void> QueryContent::pickDate(bool start) {
  auto alive = alive_;
  const query::LocalDateTime at = start ? editor_.q().date.n : editor_.q().date.x;
  auto picked = co_await widgets::showDatePicker(widgets::hostOf(this), {1900, 1, 1}, {at.year, at.month, at.day},
                                                 {2100, 1, 1});
  if (!*alive || !picked) co_return;
  const query::LocalDateTime day{picked->year, picked->month, picked->day};
  editor_.datePicked(start, day);
  filling_ = true;
  (start ? dateMin_ : dateMax_).set_text(day.date());
  filling_ = false;
}

// Brings all widgets in line with the editor's query. The text fields are members and are only
// rewritten, whereas the pages around them are dropped and built anew.
void QueryContent::fill() {
  filling_ = true;
  // The number fields outlive the pages they sit on.
  for (Gtk::Entry* e : {&count_, &issueMin_, &issueMax_, &sameIssue_, &dateMin_, &dateMax_}) {
    // Must come before the pages are removed: they are managed, and a container that is destroyed
    // takes the children still inside it along.
    if (e->get_parent() != nullptr) e->get_parent()->remove(*e);
  }
  // Points into a page that is about to go; page(5) sets it again.
  sameScale_ = nullptr;
  for (auto* c : strip_.get_children()) strip_.remove(*c);
  auto& q = editor_.q();
  count_.set_text(std::to_string(q.limit));
  issueMin_.set_text(std::to_string(q.issue.n));
  issueMax_.set_text(std::to_string(q.issue.x));
  sameIssue_.set_text(std::to_string(q.issue_same));
  dateMin_.set_text(q.date.n.date());
  dateMax_.set_text(q.date.x.date());
  // filling_ is a plain flag and does not count nesting. showTab() raises and lowers it itself, so
  // it is called only after this section has ended.
  filling_ = false;
  for (int k = 0; k < 10; ++k) strip_.add(*page(k), std::to_string(k));
  showTab(editor_.tab());
}

// Marks the button of the given tab, unmarks the other nine, and brings up the page that was added
// to the stack under the same number as its name.
void QueryContent::showTab(int kind) {
  filling_ = true;
  for (int k = 0; k < 10; ++k) tabs_[static_cast<std::size_t>(k)]->set_active(k == kind);
  filling_ = false;
  // A stack switches only to a child that is itself visible, so newly built pages have to be shown
  // before one is selected.
  strip_.show_all();
  strip_.set_visible_child(std::to_string(kind));
}

Gtk::ToggleButton* QueryContent::chip(const std::string& label, const std::string& name, bool on,
                                      std::function<void()> tap) {
  auto* b = Gtk::manage(new Gtk::ToggleButton(label));
  b->set_name(name);
  // Set before the handler is connected, so the starting state does not count as a tap. The tap
  // callback is not told the new state, only that it flipped, so chip and query must start out
  // equal.
  b->set_active(on);
  b->signal_toggled().connect([this, tap] {
    if (!filling_) tap();
  });
  return b;
}

// Builds one tab's page from the query as it is now. Later changes to the query do not reach chips
// or spinners already built, except by another fill().
Gtk::Widget* QueryContent::page(int kind) {
  auto& q = editor_.q();
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  box->pack_start(*line, Gtk::PACK_SHRINK);
  auto entry = [&](Gtk::Entry& e, const char* name, const char* a11y) {
    // A widget can have only one parent, so a field still sitting on an earlier page is taken out
    // before it is packed here.
    if (e.get_parent() != nullptr) e.get_parent()->remove(e);
    e.set_name(name);
    e.set_width_chars(9);
    e.get_accessible()->set_name(a11y);
    line->pack_start(e, Gtk::PACK_SHRINK);
  };
  switch (kind) {
    case 0: {
      line->pack_start(*text("查询最近"), Gtk::PACK_SHRINK);
      entry(count_, "tw-query-count", "期数");
      line->pack_start(*text("期"), Gtk::PACK_SHRINK);
      auto* chips = chipRow();
      for (int n : kCountChips) {
        auto* b = Gtk::manage(new Gtk::Button(std::to_string(n)));
        b->set_name("tw-query-chip-" + std::to_string(n));
        b->signal_clicked().connect([this, n] {
          // Muted so that the new text does not also arrive as typed input; the editor hears of
          // the chip once, through countChip().
          filling_ = true;
          count_.set_text(std::to_string(n));
          filling_ = false;
          editor_.countChip(n);
        });
        chips->add(*b);
      }
      box->pack_start(*chips, Gtk::PACK_SHRINK);
      break;
    }
    case 1: {
      line->pack_start(*text("从"), Gtk::PACK_SHRINK);
      entry(issueMin_, "tw-query-issue-min", "开始期号");
      line->pack_start(*text("到"), Gtk::PACK_SHRINK);
      entry(issueMax_, "tw-query-issue-max", "截止期号");
      break;
    }
    case 2: {
      line->pack_start(*text(" 从 "), Gtk::PACK_SHRINK);
      entry(dateMin_, "tw-query-date-min", "开始日期");
      line->pack_start(*text(" 到 "), Gtk::PACK_SHRINK);
      entry(dateMax_, "tw-query-date-max", "截止日期");
      break;
    }
    case 3: {
      auto* chips = chipRow();
      for (int d = 0; d < 7; ++d) {
        // The stored week may have fewer than seven entries, and the missing days show as off:
        // with five entries, chips 5 and 6 start unpressed.
        const bool on = d < static_cast<int>(q.week.week.size()) && q.week.week[static_cast<std::size_t>(d)];
        chips->add(*chip(query::WeekRange::name()[static_cast<std::size_t>(d)], "tw-query-week-" + std::to_string(d),
                         on, [this, d] { editor_.weekToggled(d); }));
      }
      box->pack_start(*chips, Gtk::PACK_SHRINK);
      break;
    }
    case 4: {
      // The last selectable year is next year, taken from the clock when the page is built: during
      // 2030 it is 2031.
      const int next = query::LocalDateTime::now().year + 1;
      auto* spin = Gtk::manage(new Gtk::SpinButton(Gtk::Adjustment::create(static_cast<double>(q.year), 1997, next, 1)));
      spin->set_name("tw-query-year");
      spin->signal_value_changed().connect([this, spin] {
        if (!filling_) editor_.yearTurned(spin->get_value_as_int());
      });
      line->pack_start(*spin, Gtk::PACK_SHRINK);
      break;
    }
    case 5: {
      line->pack_start(*text("期号"), Gtk::PACK_SHRINK);
      auto* scale = Gtk::manage(new Gtk::Scale(Gtk::Adjustment::create(static_cast<double>(q.issue_same), 1, 365, 1)));
      scale->set_digits(0);
      scale->set_name("tw-query-same-slider");
      sameScale_ = scale;
      entry(sameIssue_, "tw-query-same", "期数");
      line->pack_start(*text("期(不含年份)"), Gtk::PACK_SHRINK);
      scale->signal_value_changed().connect([this, scale] {
        if (filling_) return;
        editor_.sameIssueSlid(scale->get_value());
        filling_ = true;
        // The field shows the number the editor kept, not the slider's own fractional value.
        // Without the flag this text would be handled as typed and move the slider in turn.
        sameIssue_.set_text(std::to_string(editor_.q().issue_same));
        filling_ = false;
      });
      box->pack_start(*scale, Gtk::PACK_SHRINK);
      break;
    }
    case 6:
    case 7:
    case 8: {
      auto* chips = chipRow();
      // Kind 6 offers the digits 0 to 9, kind 7 the months 1 to 12 and kind 8 the days 1 to 31.
      // The three share one loop and differ in the list they read and the editor call they make.
      const int lo = kind == 6 ? 0 : 1, hi = kind == 6 ? 9 : kind == 7 ? 12 : 31;
      const auto& list = kind == 6 ? q.issue_wei : kind == 7 ? q.month : q.day;
      for (int v = lo; v <= hi; ++v) {
        const bool on = std::find(list.begin(), list.end(), v) != list.end();
        chips->add(*chip(std::to_string(v), "tw-query-" + std::to_string(kind) + "-" + std::to_string(v), on,
                         [this, kind, v] {
                           if (kind == 6) editor_.digitToggled(v);
                           if (kind == 7) editor_.monthToggled(v);
                           if (kind == 8) editor_.dayToggled(v);
                         }));
      }
      // With at most 12 chips in a line, 31 days need at least three rows, and more when narrow,
      // so this page scrolls inside the strip's fixed height.
      if (kind == 8) {
        auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll->set_vexpand(true);
        scroll->add(*chips);
        box->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
      } else {
        box->pack_start(*chips, Gtk::PACK_SHRINK);
      }
      break;
    }
    // Kind 9, the one left over: a month and a day. Both spinners wrap, so a step up from 12 gives
    // month 1.
    default: {
      auto* month = Gtk::manage(new Gtk::SpinButton(Gtk::Adjustment::create(static_cast<double>(q.same_month), 1, 12, 1)));
      auto* day = Gtk::manage(new Gtk::SpinButton(Gtk::Adjustment::create(static_cast<double>(q.same_day), 1, 31, 1)));
      for (auto* s : {month, day}) {
        s->set_wrap(true);
        // Shows two digits, so 7 reads as 07. Returning true tells the spin button that its text
        // has been set, otherwise it would write its own format over it.
        s->signal_output().connect([s] {
          char buf[8];
          std::snprintf(buf, sizeof buf, "%02d", s->get_value_as_int());
          s->set_text(buf);
          return true;
        });
        // Turning either spinner reports both values, so the editor receives the pair together.
        s->signal_value_changed().connect([this, month, day] {
          if (!filling_) editor_.sameDayTurned(month->get_value_as_int(), day->get_value_as_int());
        });
      }
      month->set_name("tw-query-same-month");
      day->set_name("tw-query-same-day");
      line->pack_start(*month, Gtk::PACK_SHRINK);
      line->pack_start(*text("月"), Gtk::PACK_SHRINK);
      line->pack_start(*day, Gtk::PACK_SHRINK);
      line->pack_start(*text("日"), Gtk::PACK_SHRINK);
      break;
    }
  }
  return box;
}

}  // namespace tw::ui::draws
