// The date form field's rules, free of the toolkit: its text is the value in
// the field's format and cannot be typed; gaining the focus gives the focus
// away again and opens the owner's picker (one at a time); a picked date is
// written as text, and every text the field shows becomes its value when it
// differs from the value's own text (empty or unreadable: no value).
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/core/async/task.h"
#include "frontend/core/utils/date_format.h"

namespace tw::ui::widgets {

using OptionalDate = std::optional<std::tm>;

// The empty text for no date and for one the format cannot print.
std::string tryFormatDate(const OptionalDate& date, const utils::DateFormat& format);
// None for the empty text and for one the format cannot read.
OptionalDate tryParseDate(std::string_view text, const utils::DateFormat& format);

class DateFieldState {
 public:
  // Given the current value; later a date, or none when nothing was picked.
  using Picker = std::function<async::Task<OptionalDate>(const OptionalDate&)>;

  DateFieldState(utils::DateFormat format, OptionalDate initial, Picker picker);
  ~DateFieldState();
  DateFieldState(const DateFieldState&) = delete;
  DateFieldState& operator=(const DateFieldState&) = delete;

  // The view writes its text (which comes back through textChanged).
  std::function<void(const std::string&)> setText;
  // The value changed.
  std::function<void(const OptionalDate&)> onChanged;

  // The text to show at start.
  std::string initialText() const { return tryFormatDate(value_, format_); }
  const OptionalDate& value() const { return value_; }
  bool showingPicker() const { return *showing_; }

  // The field's text changed.
  void textChanged(const std::string& text);
  // The field gained or lost the focus; true when the view is to give the
  // focus away at once (so that the next click focuses it anew).
  bool focusChanged(bool hasFocus);

 private:
  async::Task<void> requestUpdate();

  utils::DateFormat format_;
  OptionalDate value_;
  Picker picker_;
  bool hadFocus_ = false;
  std::shared_ptr<bool> showing_ = std::make_shared<bool>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tw::ui::widgets
