// The rules of the numeric entry controls, free of the toolkit: the integer
// field's filter, reading and messages, the decimal field's pause before a
// report, the bet-multiple spinner's limits, the number wheel's rows and
// offsets, the ball sizes on offer and the ruled paper's rule count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/async/scheduler.h"

namespace tw::ui::widgets {

// ---- integer field ----

// What the field keeps of a typed text: its leading "-?digits" part; with a
// minimum of 0 or more, the digits before any minus only.
std::string filterIntegerText(std::string_view text, std::optional<std::int64_t> minimum);
// Trimmed "^-?\d+$" read as a 64-bit integer; none otherwise (also when too long).
std::optional<std::int64_t> parseInteger(std::string_view text);
// The canonical decimal form a submitted text is rewritten to ("007" is "7");
// none when the text is empty or unreadable.
std::optional<std::string> canonicalInteger(std::string_view text);

struct IntegerRules {
  std::string label;
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  // The owner's extra check: an error text or none.
  std::function<std::optional<std::string>(std::optional<std::int64_t>)> extra;

  // The form's message under the field; none when the text passes.
  std::optional<std::string> validate(std::string_view text) const;
};

// ---- decimal field ----

// A decimal number as a user types it: "1", "1.", ".5", "-2.5e3".
bool isDecimalText(std::string_view text);

// Reports a decimal text once the user pauses, or at once on confirmation;
// never a text that is not a number or equals the last one reported.
class DebouncedNumber {
 public:
  static constexpr async::Millis kDelay{600};

  DebouncedNumber(std::string value, std::function<void(const std::string&)> onChanged,
                  async::Scheduler& scheduler = async::mainScheduler(), async::Millis delay = kDelay);
  ~DebouncedNumber();
  DebouncedNumber(const DebouncedNumber&) = delete;
  DebouncedNumber& operator=(const DebouncedNumber&) = delete;

  // Every edit of the field.
  void textChanged(const std::string& text);
  // The user confirmed the field with this text.
  void editingDone(const std::string& text);
  // The owner passes a value; true when the field text is to be replaced
  // (it differs from both the old value and the field's text).
  bool setValue(const std::string& value, const std::string& fieldText);

  const std::string& lastValue() const { return last_; }
  bool pending() const { return timer_ != 0; }

 private:
  void cancel();

  std::string value_;
  std::string last_;
  std::function<void(const std::string&)> onChanged_;
  async::Scheduler& scheduler_;
  async::Millis delay_;
  async::Scheduler::TimerId timer_ = 0;
};

// ---- spinner ----

struct SpinLimits {
  std::int64_t minimum = 1;
  std::int64_t maximum = 999999;
  std::int64_t step = 1;

  bool minusDisabled(std::int64_t v) const { return v - step < minimum; }
  bool plusDisabled(std::int64_t v) const { return v + step > maximum; }
  // A multiple typed in the input box: a whole number above 0 that differs
  // from the current value; no upper limit.
  static std::optional<std::int64_t> typed(std::string_view text, std::int64_t current);
};

// ---- number wheel ----

struct WheelModel {
  static constexpr int kRowHeight = 50;
  static constexpr int kVisibleRows = 3;

  std::int64_t minValue = 0;
  std::int64_t maxValue = 9;
  bool zeroPad = false;
  bool loop = false;

  std::int64_t itemCount() const { return maxValue - minValue + 1; }
  // Rows of a finite list: one blank row at each end.
  std::int64_t listRows() const { return itemCount() + 2; }
  // The value of list row r (row 1 holds minValue); none for a finite
  // wheel's blank rows.
  std::optional<std::int64_t> rowValue(std::int64_t row) const;
  std::string display(std::int64_t v) const;
  // The middle value at scroll offset o (pixels).
  std::int64_t valueAtOffset(double offset) const;
  // Where the list settles for value, seen from offset (a looping wheel
  // stays on the turn in view).
  double centreOffset(std::int64_t value, double offset) const;
  double initialOffset(std::int64_t value) const {
    return static_cast<double>(value - minValue) * kRowHeight;
  }
};

// The ease-out cubic curve of the wheel's 300 ms settle.
double easeOutCubic(double t);

// ---- ball sizes and ruled paper ----

// 12, 14, ... 60.
std::vector<int> ballSizes();
// Rules behind the writing area: one per full 64 pixels, at least 5.
int paperRuleCount(double fieldHeight);

}  // namespace tw::ui::widgets
