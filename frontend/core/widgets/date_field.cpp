/*
 * Keeps a date and the text shown for it in step. A pick is only written out through setText; the
 * value changes, and onChanged runs, once that text comes back through textChanged.
 */
#include "frontend/core/widgets/date_field.h"

namespace tw::ui::widgets {

std::string tryFormatDate(const OptionalDate& date, const utils::DateFormat& format) {
  if (!date || !utils::isRealDateTime(*date)) return {};
  return format.format(*date);
}

OptionalDate tryParseDate(std::string_view text, const utils::DateFormat& format) {
  if (text.empty()) return std::nullopt;
  return format.parse(text);
}

DateFieldState::DateFieldState(utils::DateFormat format, OptionalDate initial, Picker picker)
    : format_(std::move(format)), value_(std::move(initial)), picker_(std::move(picker)) {}

DateFieldState::~DateFieldState() { *alive_ = false; }

void DateFieldState::textChanged(const std::string& text) {
  // The text of the value itself (also a cancelled pick's rewrite) changes nothing.
  if (text == tryFormatDate(value_, format_)) return;
  value_ = tryParseDate(text, format_);
  if (onChanged) onChanged(value_);
}

bool DateFieldState::focusChanged(bool hasFocus) {
  bool gained = hasFocus && !hadFocus_;
  hadFocus_ = hasFocus;
  if (!gained) return false;
  requestUpdate().detach();
  return true;
}

async::Task<void> DateFieldState::requestUpdate() {
  if (*showing_ || !picker_) co_return;
  // The object may be destroyed while the picker is open, so the coroutine holds its own shares of
  // both flags and reads no member after the wait until alive has been checked.
  auto alive = alive_;
  auto showing = showing_;
  *showing = true;
  OptionalDate picked;
  try {
    picked = co_await picker_(value_);
  } catch (...) {
    // A failing picker counts as nothing picked.
    picked.reset();
  }
  *showing = false;
  if (!*alive || !picked) co_return;
  if (setText) setText(tryFormatDate(picked, format_));
}

}  // namespace tw::ui::widgets
