/*
 * Builds the calendar dialog and the input fields on top of it or beside it, with the rules kept
 * in separate state and model objects. User events go from the GTK widgets to those objects, and
 * their answers are written back as text, visibility or sensitivity. Writing to a widget fires the
 * same change signals as typing, so several writes are bracketed by a flag that the handlers test.
 * Work put off to the main loop checks a shared alive flag before touching a field that may be
 * gone.
 */
#include "frontend/ui/widgets/fields.h"

#include "frontend/core/widgets/calendar_month.h"
#include "frontend/ui/widgets/alerts.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

namespace {

// std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes 124, 2, 5. The time of
// day stays zero.
std::tm tmOf(const Day& d) {
  std::tm t{};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  return t;
}

// The reverse of tmOf(); the time of day is dropped.
Day dayOf(const std::tm& t) { return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}; }

// The calendar's own light look, blue on white, above the app's theme.
void installCalendarLook() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  // One provider serves the whole process; adding it for every dialog would pile up copies on the
  // screen.
  if (provider) return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".tw-dialog.tw-calendar-card { background-color: #ffffff; }\n"
      ".tw-calendar-light label { color: #1c1b1f; }\n"
      ".tw-calendar-light label.tw-cal-heading { color: #49454f; font-size: 13px; }\n"
      ".tw-calendar-light label.tw-cal-selected { font-size: 20px; }\n"
      ".tw-calendar-light label.tw-cal-weekday { color: #49454f; }\n"
      ".tw-calendar-light button { background-image: none; background-color: transparent; border: none;"
      " box-shadow: none; border-radius: 20px; min-width: 32px; min-height: 30px; padding: 0; }\n"
      ".tw-calendar-light button:hover { background-color: rgba(33,150,243,0.12); }\n"
      ".tw-calendar-light button.tw-cal-today label { color: #2196f3; }\n"
      ".tw-calendar-light button.tw-cal-chosen { background-color: #2196f3; }\n"
      ".tw-calendar-light button.tw-cal-chosen label { color: #ffffff; }\n"
      ".tw-calendar-light button:disabled label { color: rgba(28,27,31,0.38); }\n"
      ".tw-calendar-light button.tw-text-button label { color: #2196f3; }\n");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::string dayName(const Day& d) { return "tw-cal-day-" + matchDayText(d); }

// Gives the keyboard focus away, so that the field's next click focuses it anew.
void dropFocus(Gtk::Widget& w) {
  // A widget that is not inside a window has some other widget as its top level; the cast then
  // fails and nothing happens.
  if (auto* top = dynamic_cast<Gtk::Window*>(w.get_toplevel())) top->unset_focus();
}

}  // namespace

// ---- the calendar dialog ----

async::Task<std::optional<Day>> showDatePicker(OverlayHost* host, Day first, Day initial, Day last) {
  // Without a host given, the application's host is used, and without that the answer is "no day".
  // The host pointer is used again by the buttons, so it must live as long as the dialog.
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return std::nullopt;
  installCalendarLook();
  // Shared, because the button handlers and the page function below all keep it.
  auto state = std::make_shared<CalendarState>(first, initial, last);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  box->set_name("tw-calendar-dialog");
  box->get_style_context()->add_class("tw-calendar-light");
  box->set_margin_start(16), box->set_margin_end(16), box->set_margin_top(16), box->set_margin_bottom(12);
  auto* heading = Gtk::manage(new Gtk::Label(std::string(kCalendarTitle)));
  heading->set_xalign(0);
  heading->get_style_context()->add_class("tw-cal-heading");
  auto* chosen = Gtk::manage(new Gtk::Label());
  chosen->set_name("tw-cal-selected");
  chosen->set_xalign(0);
  chosen->get_style_context()->add_class("tw-cal-selected");
  auto* nav = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  auto* years = Gtk::manage(new Gtk::ComboBoxText());
  years->set_name("tw-cal-year");
  // The id is the bare year, which the change handler reads back as a number; only the visible
  // text has the suffix.
  for (int y : state->years()) years->append(std::to_string(y), std::to_string(y) + "年");
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_name("tw-cal-title");
  auto* prev = Gtk::manage(new Gtk::Button());
  prev->set_name("tw-cal-prev");
  prev->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  prev->set_tooltip_text("上个月");
  auto* next = Gtk::manage(new Gtk::Button());
  next->set_name("tw-cal-next");
  next->set_image_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  next->set_tooltip_text("下个月");
  nav->pack_start(*title, Gtk::PACK_SHRINK);
  nav->pack_start(*years, Gtk::PACK_SHRINK);
  nav->pack_end(*next, Gtk::PACK_SHRINK);
  nav->pack_end(*prev, Gtk::PACK_SHRINK);
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_name("tw-calendar");
  grid->set_column_homogeneous(true);
  grid->set_row_spacing(0);
  grid->set_column_spacing(2);
  for (int k = 0; k < 7; ++k) {
    auto* w = Gtk::manage(new Gtk::Label(std::string(kCalendarWeekdays[static_cast<std::size_t>(k)])));
    w->get_style_context()->add_class("tw-cal-weekday");
    // Row 0 holds the weekday names and is never cleared; the days use rows 1 to 6.
    grid->attach(*w, k, 0);
  }
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* ok = textButton("确定", "tw-calendar-confirm");
  auto* cancel = textButton("取消", "tw-calendar-cancel");
  buttons->pack_end(*ok, Gtk::PACK_SHRINK);
  buttons->pack_end(*cancel, Gtk::PACK_SHRINK);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{heading, chosen, nav, grid, buttons})
    box->pack_start(*w, Gtk::PACK_SHRINK);

  // Rebuilt on every move: the six weeks of the month shown.
  auto filling = std::make_shared<bool>(false);
  // The dialog's task holds the page function; its buttons only reach it.
  auto page = std::make_shared<std::function<void()>>();
  // The page function captures "again", so a strong pointer in it would make the function own
  // itself and never be freed. Once the task has ended, the lock fails and a late call does
  // nothing.
  std::weak_ptr<std::function<void()>> pageRef = page;
  auto again = [pageRef] {
    if (auto p = pageRef.lock()) (*p)();
  };
  *page = [state, grid, chosen, title, years, prev, next, filling, again] {
    for (int row = 1; row <= 6; ++row) {
      for (int col = 0; col < 7; ++col) {
        // Removing a managed child from the grid also destroys it, so old day buttons and their
        // handlers do not pile up.
        if (auto* old = grid->get_child_at(col, row)) grid->remove(*old);
      }
    }
    Day today = Day::today();
    auto cells = state->cells();
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const auto& cell = cells[k];
      // Cells run week by week: cell 10 lands in column 3, row 2.
      int col = static_cast<int>(k % 7), row = static_cast<int>(k / 7) + 1;
      if (!cell.inMonth) {
        // An empty label holds the place, so a week without days of this month still keeps its
        // height.
        grid->attach(*Gtk::manage(new Gtk::Label("")), col, row);
        continue;
      }
      auto* b = Gtk::manage(new Gtk::Button(std::to_string(cell.day.day)));
      b->set_name(dayName(cell.day));
      b->set_sensitive(cell.selectable);
      if (cell.day == state->selected()) b->get_style_context()->add_class("tw-cal-chosen");
      if (cell.day == today) b->get_style_context()->add_class("tw-cal-today");
      Day d = cell.day;
      b->signal_clicked().connect([state, d, again] {
        // The rebuild removes the very button whose click is being handled, so it waits until the
        // main loop is idle. A day the state refuses changes nothing.
        if (state->select(d)) Glib::signal_idle().connect_once(again);
      });
      grid->attach(*b, col, row);
    }
    grid->show_all();
    chosen->set_text(calendarDayTitle(state->selected()));
    title->set_text(calendarMonthTitle(state->year(), state->month()));
    *filling = true;
    // Setting the year fires the combo's change signal; the flag set around it stops that handler
    // from asking for another rebuild.
    years->set_active_id(std::to_string(state->year()));
    *filling = false;
    prev->set_sensitive(state->canGoBack());
    next->set_sensitive(state->canGoForward());
  };
  // The arrows are not part of the grid and survive a rebuild, so they can call it directly.
  prev->signal_clicked().connect([state, again] {
    if (state->back()) again();
  });
  next->signal_clicked().connect([state, again] {
    if (state->forward()) again();
  });
  years->signal_changed().connect([state, years, filling, again] {
    // Ignores the page function's own write and the moment when no year is active.
    if (*filling || years->get_active_id().empty()) return;
    state->showYear(std::stoi(years->get_active_id().raw()));
    // Put off because the rebuild sets this same combo, whose signal is still being handled.
    Glib::signal_idle().connect_once(again);
  });
  (*page)();
  ok->signal_clicked().connect(
      [host, box, state] { host->closeDialog(box, json::value(matchDayValue(state->selected()))); });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  box->show_all();
  auto opened = host->openDialog(box, true, 400);
  // The box gets its parent only when the dialog is opened, so the card can be styled no earlier.
  if (auto* card = box->get_parent()) card->get_style_context()->add_class("tw-calendar-card");
  // While the task waits here it keeps the page function alive, which is what makes the buttons
  // work.
  auto r = co_await std::move(opened);
  // Cancelling or dismissing gives no value, and an answer of another type is treated the same
  // way.
  if (!r || !r->is_int64()) co_return std::nullopt;
  co_return parseMatchDay(r->as_int64(), initial);
}

DateFieldState::Picker calendarPicker(OverlayHost* host, Day first, Day last) {
  return [host, first, last](const OptionalDate& current) -> async::Task<OptionalDate> {
    // A missing or impossible date opens the calendar on today. The reference "current" is read
    // again after the wait, so its owner must keep it until the task ends.
    Day start = current && utils::isRealDateTime(*current) ? dayOf(*current) : Day::today();
    auto picked = co_await showDatePicker(host, first, start, last);
    // Dismissing the calendar keeps the old value, including an empty one.
    if (!picked) co_return current;
    std::tm t = current ? *current : std::tm{};
    std::tm d = tmOf(*picked);
    // Only the date parts change: 5 March 18:30 with 1 April picked becomes 1 April 18:30, and
    // without an old value the time is midnight. The weekday and day-of-year members are not
    // recomputed.
    t.tm_year = d.tm_year, t.tm_mon = d.tm_mon, t.tm_mday = d.tm_mday;
    co_return t;
  };
}

// ---- DateTimeField ----

DateTimeField::DateTimeField(utils::DateFormat format, OptionalDate initial, DateFieldState::Picker picker,
                             std::function<void(const OptionalDate&)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
      state_(std::move(format), std::move(initial), std::move(picker)) {
  entry_.set_editable(false);
  entry_.set_alignment(0.5);
  // Set before the change handler is connected, so the initial text is not reported as an edit.
  entry_.set_text(state_.initialText());
  error_.set_xalign(0);
  error_.get_style_context()->add_class("tw-field-error");
  // Keeps a parent's show_all() from revealing the empty error line.
  error_.set_no_show_all(true);
  pack_start(entry_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);
  // Text written by the state fires the entry's change signal and so comes back to it through
  // textChanged(), on the same path as any other change.
  state_.setText = [this](const std::string& t) { entry_.set_text(t); };
  state_.onChanged = std::move(onChanged);
  entry_.signal_changed().connect([this] { state_.textChanged(entry_.get_text().raw()); });
  entry_.signal_focus_in_event().connect([this](GdkEventFocus*) {
    // A true answer means the entry should give the focus up again. That waits for the idle loop
    // because GTK is still handling the focus change. Returning false lets the entry's own
    // handling go on.
    if (state_.focusChanged(true)) {
      Glib::signal_idle().connect_once([this, alive = alive_] {
        if (*alive) dropFocus(entry_);
      });
    }
    return false;
  });
  entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    state_.focusChanged(false);
    return false;
  });
}

void DateTimeField::setErrorText(const std::string& text) {
  error_.set_text(text);
  // An empty text hides the line, so it takes no room.
  error_.set_visible(!text.empty());
}

// ---- IntegerInputField ----

IntegerInputField::IntegerInputField(IntegerFieldOptions o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), o_(std::move(o)), rules_{o_.label, o_.minimum, o_.maximum, o_.validator} {
  caption_.set_text(o_.label);
  caption_.set_xalign(0);
  entry_.set_placeholder_text(o_.hint);
  // The digits-only purpose has no place for a minus sign, so it is used only when a minimum of
  // zero or more rules out negative numbers.
  entry_.set_input_purpose(o_.minimum && *o_.minimum >= 0 ? Gtk::INPUT_PURPOSE_DIGITS : Gtk::INPUT_PURPOSE_NUMBER);
  entry_.set_text(o_.value ? std::to_string(*o_.value) : "");
  // The starting text counts as submitted. Later only Enter with an empty or readable number, or
  // setValue() with a different text, moves this on.
  submitted_ = entry_.get_text();
  error_.set_xalign(0);
  error_.get_style_context()->add_class("tw-field-error");
  error_.set_no_show_all(true);
  pack_start(caption_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);
  entry_.signal_changed().connect([this] {
    // The handler's own set_text() calls it again before returning; the flag ends that inner call,
    // so onChanged runs once, with the filtered text.
    if (writing_) return;
    std::string text = entry_.get_text();
    // Typing and pasting keep only the leading (signed) digits.
    std::string kept = filterIntegerText(text, o_.minimum);
    if (kept != text) {
      writing_ = true;
      entry_.set_text(kept);
      entry_.set_position(-1);
      writing_ = false;
    }
    // An empty field is reported as "no value". The report comes before validation, so the owner
    // also hears of numbers that validate() then marks as wrong.
    if (o_.onChanged) o_.onChanged(kept.empty() ? std::nullopt : parseInteger(kept));
    validate();
  });
  // Enter puts the number into its canonical form without calling onChanged, since the flag covers
  // the write. Text with no canonical form is left in place, keeps the earlier submitted text and
  // is still validated.
  entry_.signal_activate().connect([this] {
    std::string text = entry_.get_text();
    if (text.empty()) {
      submitted_.clear();
    } else if (auto canonical = canonicalInteger(text)) {
      if (*canonical != text) {
        writing_ = true;
        entry_.set_text(*canonical);
        entry_.set_position(-1);
        writing_ = false;
      }
      submitted_ = *canonical;
    }
    validate();
  });
}

void IntegerInputField::setValue(std::optional<std::int64_t> value) {
  std::string text = value ? std::to_string(*value) : "";
  // An equal text is left alone, so the cursor stays where the user has it.
  if (text == entry_.get_text().raw()) return;
  // The owner already knows this value, so onChanged is not called. Validation is skipped as well,
  // and the error line stays as it was until validate() runs again.
  writing_ = true;
  entry_.set_text(text);
  writing_ = false;
  submitted_ = text;
}

// Runs on each edit and on Enter, and can be called by the owner, who gets the same message the
// field displays. No message clears and hides the error line.
std::optional<std::string> IntegerInputField::validate() {
  auto message = rules_.validate(entry_.get_text().raw());
  error_.set_text(message.value_or(""));
  error_.set_visible(message.has_value());
  return message;
}

// ---- DebouncedNumberField ----

DebouncedNumberField::DebouncedNumberField(const std::string& value, const std::string& label,
                                           std::function<void(const std::string&)> onChanged, async::Millis delay)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), model_(value, std::move(onChanged), async::mainScheduler(), delay) {
  caption_.set_text(label);
  caption_.set_xalign(0);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  // Set before the handlers are connected, so the model does not take the starting value for
  // typing.
  entry_.set_text(value);
  pack_start(caption_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_SHRINK);
  // Typing goes to the model, which was given the delay and the callback; Enter tells it at once
  // that editing is done.
  entry_.signal_changed().connect([this] {
    if (!writing_) model_.textChanged(entry_.get_text());
  });
  entry_.signal_activate().connect([this] { model_.editingDone(entry_.get_text()); });
}

void DebouncedNumberField::setValue(const std::string& value) {
  // The model compares the new value with the text shown and decides; on false the entry and its
  // cursor stay untouched.
  if (!model_.setValue(value, entry_.get_text())) return;
  // Without the flag the owner's value would enter the model as if it had been typed.
  writing_ = true;
  entry_.set_text(value);
  entry_.set_position(-1);
  writing_ = false;
}

// ---- ClearAbleTexField ----

ClearAbleTexField::ClearAbleTexField(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& hint, bool autofocus,
                                     float xalign, std::optional<Gtk::InputPurpose> keyboard)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2), line_(std::move(text)) {
  // The entry works on the caller's own buffer, so both see the same text. Having line_ set and
  // lines_ empty is what marks the single-line form in the other methods.
  entry_ = std::make_unique<Gtk::Entry>(line_);
  entry_->set_placeholder_text(hint);
  entry_->set_alignment(xalign);
  entry_->set_input_purpose(keyboard.value_or(Gtk::INPUT_PURPOSE_FREE_FORM));
  field_ = entry_.get();
  pack_start(*entry_, Gtk::PACK_EXPAND_WIDGET);
  // The buffer is watched and not the entry, so changes made by the owner count too. The
  // connections are kept because the buffer can outlive this field.
  listening_.push_back(line_->signal_inserted_text().connect([this](guint, const gchar*, guint) { update(); }));
  listening_.push_back(line_->signal_deleted_text().connect([this](guint, guint) { update(); }));
  buttons();
  // During construction the field is not yet inside a window, so taking the focus waits for the
  // idle loop.
  if (autofocus) Glib::signal_idle().connect_once([this, alive = alive_] {
      if (*alive) entry_->grab_focus();
    });
}

ClearAbleTexField::ClearAbleTexField(Glib::RefPtr<Gtk::TextBuffer> text, const std::string& hint, bool autofocus,
                                     Gtk::Justification justify, std::optional<Gtk::InputPurpose> keyboard)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2), lines_(std::move(text)) {
  view_ = std::make_unique<Gtk::TextView>(lines_);
  view_->set_justification(justify);
  view_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_->set_input_purpose(keyboard.value_or(Gtk::INPUT_PURPOSE_FREE_FORM));
  view_->set_input_hints(Gtk::INPUT_HINT_SPELLCHECK);
  // A text view has no hint of its own: a dim label shows while it is empty.
  hint_.set_text(hint);
  hint_.set_xalign(0);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_opacity(0.5);
  hint_.set_no_show_all(true);
  // The buffer may already hold text, and no change signal has come yet to settle the hint.
  hint_.set_visible(lines_->size() == 0);
  lineArea_.add(*view_);
  lineArea_.add_overlay(hint_);
  // Clicks on the hint go through to the text view beneath it.
  lineArea_.set_overlay_pass_through(hint_, true);
  field_ = view_.get();
  pack_start(lineArea_, Gtk::PACK_EXPAND_WIDGET);
  listening_.push_back(lines_->signal_changed().connect([this] { update(); }));
  buttons();
  if (autofocus) Glib::signal_idle().connect_once([this, alive = alive_] {
      if (*alive) view_->grab_focus();
    });
}

// Idle calls, timeouts and clipboard answers still under way hold their own copy of the alive flag
// and give up once it is false.
ClearAbleTexField::~ClearAbleTexField() {
  *alive_ = false;
  // The owner keeps the text: it stops telling this field.
  for (auto& c : listening_) c.disconnect();
}

void ClearAbleTexField::buttons() {
  clear_.set_name("tw-clear");
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.set_image_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  // Only update() decides when the clear button shows; a parent's show_all() must not.
  clear_.set_no_show_all(true);
  clear_.set_visible(false);
  clear_.signal_clicked().connect([this] { setText(""); });
  paste_.set_name("tw-paste");
  paste_.set_relief(Gtk::RELIEF_NONE);
  paste_.set_image_from_icon_name("edit-paste-symbolic", Gtk::ICON_SIZE_BUTTON);
  paste_.signal_clicked().connect([this] { paste(); });
  pack_start(clear_, Gtk::PACK_SHRINK);
  pack_start(paste_, Gtk::PACK_SHRINK);
}

// Reads whichever buffer the constructor received; one of the two must be set.
std::string ClearAbleTexField::text() const { return line_ ? line_->get_text().raw() : lines_->get_text().raw(); }

// Does not refresh the buttons itself: the buffer's signals lead to update().
void ClearAbleTexField::setText(const std::string& text) {
  if (line_) {
    line_->set_text(text);
  } else {
    lines_->set_text(text);
  }
}

void ClearAbleTexField::update() {
  // Worked out from the current text each time, so it does not matter that one replacement can
  // fire both a deletion and an insertion.
  hasText_ = !text().empty();
  clear_.set_visible(hasText_);
  if (lines_) hint_.set_visible(!hasText_);
}

void ClearAbleTexField::paste() {
  if (field_->has_focus()) dropFocus(*field_);
  // The clipboard answers later through the main loop, when the field may already be gone. The
  // text it brings replaces the whole content, not just a selection.
  Gtk::Clipboard::get()->request_text([this, alive = alive_](const Glib::ustring& got) {
    if (!*alive) return;
    // An empty answer shows a notice and leaves the field's text as it was.
    if (got.empty()) {
      showNotification("空白号码", 3, alerts::MessageType::info, this);
      return;
    }
    setText(got.raw());
    // The new text neither opens the on-screen keyboard nor selects itself.
    field_->set_can_focus(false);
    // The field can take the focus again after 100 milliseconds. It may be destroyed in that time
    // too, hence the second check.
    Glib::signal_timeout().connect_once(
        [this, alive] {
          if (*alive) field_->set_can_focus(true);
        },
        100);
  });
}

// ---- PaperField ----

bool PaperField::Paper::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  int n = paperRuleCount(get_allocated_height());
  cr->save();
  cr->set_source_rgb(0.62, 0.62, 0.62);
  cr->set_line_width(0.8);
  for (int k = 1; k <= n; ++k) {
    double y = k * kPaperLineHeight - 0.4;
    cr->move_to(0, y);
    cr->line_to(get_allocated_width(), y);
  }
  cr->stroke();
  cr->restore();
  // The text is drawn after the rules and lies over them, which works only because the style set
  // in the constructor makes the view's background transparent.
  return Gtk::TextView::on_draw(cr);
}

PaperField::PaperField(const std::string& initialText) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  heading_.set_text("📝 请在下方稿纸区域输入文字");
  heading_.set_xalign(0);
  Pango::AttrList heading;
  // Pango measures in fractions of a unit, so 20 pixels are multiplied by PANGO_SCALE.
  auto size = Pango::Attribute::create_attr_size_absolute(20 * PANGO_SCALE);
  auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  auto grey = Pango::Attribute::create_attr_foreground(0x7575, 0x7575, 0x7575);
  heading.insert(size);
  heading.insert(bold);
  heading.insert(grey);
  heading_.set_attributes(heading);
  text_.set_name("tw-paper");
  text_.get_style_context()->add_class("tw-paper");
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      ".tw-paper, .tw-paper text { background-color: transparent; color: rgba(0,0,0,0.87); font-size: 32px; }");
  // Attached to this view alone, so other text views keep their look.
  text_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // With no margin the first line starts at height 0, where on_draw() begins counting its rules.
  text_.set_top_margin(0);
  text_.set_bottom_margin(0);
  // Lines 64 high: the font's own line plus the space above and below.
  auto font = text_.get_style_context()->get_font();
  // Must match the 32 pixels in the style above, or the measured height would not be that of the
  // text shown.
  font.set_absolute_size(32 * PANGO_SCALE);
  // The sample mixes Chinese and Latin letters, so the height covers the fonts used for both.
  auto layout = text_.create_pango_layout("稿纸Ag");
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  auto gap = paperSpacing(h);
  text_.set_pixels_above_lines(gap.above);
  text_.set_pixels_below_lines(gap.below);
  // Pango-wrapped lines inside a paragraph get only this spacing, so it is the sum of the other
  // two. If the font's line measured 44, the gaps would have to total 20 to keep the text on rules
  // 64 apart.
  text_.set_pixels_inside_wrap(gap.above + gap.below);
  // At least five lines of 64 are visible even when empty; the width is left to the layout.
  text_.set_size_request(-1, 320);
  text_.get_buffer()->set_text(initialText);
  pack_start(heading_, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_SHRINK);
}

}  // namespace tw::ui::widgets
