// The entry fields of the forms: the calendar dialog and the date field that
// opens a picker, the integer field with its Chinese messages, the decimal
// field that reports after a pause, the text field with clear and paste
// buttons, and the ruled writing paper. Controlled views: they show what the
// owner passes and report changes through callbacks; none stores anything.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "frontend/core/utils/date_format.h"
#include "frontend/core/widgets/date_field.h"
#include "frontend/core/widgets/issue_forms.h"
#include "frontend/core/widgets/number_fields.h"

namespace tw::ui::widgets {

class OverlayHost;

// The calendar dialog "选择日期" from first to last, on the initial day (brought
// within them): the picked day, none on cancel or a tap outside. It has a
// light look with a blue accent of its own, whatever the app's theme.
async::Task<std::optional<Day>> showDatePicker(OverlayHost* host, Day first, Day initial, Day last);
// A date field's picker over that dialog: it starts on the current date (today
// when there is none) and hands back the previous date when cancelled.
DateFieldState::Picker calendarPicker(OverlayHost* host, Day first = {1900, 1, 1}, Day last = {2100, 1, 1});

// A date shown in the format, read-only; focusing it opens the picker.
class DateTimeField : public Gtk::Box {
 public:
  DateTimeField(utils::DateFormat format, OptionalDate initial, DateFieldState::Picker picker,
                std::function<void(const OptionalDate&)> onChanged = {});
  const OptionalDate& value() const { return state_.value(); }
  Gtk::Entry& entry() { return entry_; }
  // The form's message under the field; empty for none.
  void setErrorText(const std::string& text);

 private:
  DateFieldState state_;
  Gtk::Entry entry_;
  Gtk::Label error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~DateTimeField() override { *alive_ = false; }
};

struct IntegerFieldOptions {
  std::string label;
  std::string hint;
  std::optional<std::int64_t> value;
  std::function<void(std::optional<std::int64_t>)> onChanged;
  // The owner's extra check: an error text or none.
  std::function<std::optional<std::string>(std::optional<std::int64_t>)> validator;
  std::optional<std::int64_t> minimum, maximum;
};

// An integer with its range; the message shows under the field.
class IntegerInputField : public Gtk::Box {
 public:
  explicit IntegerInputField(IntegerFieldOptions o);
  void setValue(std::optional<std::int64_t> value);
  // Checks the text as the form does and shows the message; none when it passes.
  std::optional<std::string> validate();
  Gtk::Entry& entry() { return entry_; }
  const std::string& lastSubmitted() const { return submitted_; }

 private:
  IntegerFieldOptions o_;
  IntegerRules rules_;
  std::string submitted_;
  Gtk::Label caption_;
  Gtk::Entry entry_;
  Gtk::Label error_;
  bool writing_ = false;
};

// A decimal number's text, reported after a 600 ms pause or at the confirm key.
class DebouncedNumberField : public Gtk::Box {
 public:
  DebouncedNumberField(const std::string& value, const std::string& label,
                       std::function<void(const std::string&)> onChanged,
                       async::Millis delay = DebouncedNumber::kDelay);
  void setValue(const std::string& value);
  Gtk::Entry& entry() { return entry_; }

 private:
  DebouncedNumber model_;
  Gtk::Label caption_;
  Gtk::Entry entry_;
  bool writing_ = false;
};

// A text field on the owner's text with a clear button (while the text has
// changed to something) and a paste button ("空白号码" for an empty clipboard).
// One line on an entry buffer, or several on a text buffer.
class ClearAbleTexField : public Gtk::Box {
 public:
  ClearAbleTexField(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& hint, bool autofocus = false,
                    float xalign = 0, std::optional<Gtk::InputPurpose> keyboard = std::nullopt);
  ClearAbleTexField(Glib::RefPtr<Gtk::TextBuffer> text, const std::string& hint, bool autofocus = false,
                    Gtk::Justification justify = Gtk::JUSTIFY_LEFT,
                    std::optional<Gtk::InputPurpose> keyboard = std::nullopt);
  ~ClearAbleTexField() override;
  Gtk::Widget& field() { return *field_; }
  bool clearShown() const { return clear_.get_visible(); }

 private:
  void buttons();
  void update();
  std::string text() const;
  void setText(const std::string& text);
  void paste();

  Glib::RefPtr<Gtk::EntryBuffer> line_;
  Glib::RefPtr<Gtk::TextBuffer> lines_;
  std::unique_ptr<Gtk::Entry> entry_;
  std::unique_ptr<Gtk::TextView> view_;
  Gtk::Overlay lineArea_;
  Gtk::Label hint_;
  Gtk::Widget* field_ = nullptr;
  Gtk::Button clear_, paste_;
  std::vector<sigc::connection> listening_;
  bool hasText_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Multi-line writing on ruled paper: a rule every 64 pixels behind lines 64
// high, at least five rules, more as the text grows.
class PaperField : public Gtk::Box {
 public:
  explicit PaperField(const std::string& initialText);
  Glib::RefPtr<Gtk::TextBuffer> buffer() { return text_.get_buffer(); }
  Gtk::TextView& view() { return text_; }
  // The rules drawn now.
  int rules() const { return paperRuleCount(text_.get_allocated_height()); }

 private:
  class Paper : public Gtk::TextView {
   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  };
  Gtk::Label heading_;
  Paper text_;
};

}  // namespace tw::ui::widgets
