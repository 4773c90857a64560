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

// How a wheel moves on a scheduler's clock. It reports the middle value as
// the list is scrolled, settles 100 ms after the last offset change (at once
// when a drag is let go without velocity) and whenever the owner passes a
// new value; a settle eases to the value's row over 300 ms (ease-out cubic)
// and any scroll or hold of the user stops it. A drag let go with velocity
// flings on, slowing down exponentially, and settles 100 ms after its last
// step. Offsets are the model's: 0 puts minValue in the middle row.
class WheelMotion {
 public:
  static constexpr async::Millis kSettleDelay{100};
  static constexpr async::Millis kSettleDuration{300};
  // A drag whose pointer rested this long before release has no velocity.
  static constexpr async::Millis kVelocityWindow{100};
  // The fling: its speed falls by e every 325 ms; it stops below 20 px/s.
  static constexpr double kFlingTimeConstantMs = 325;
  static constexpr double kFlingStopSpeed = 20;
  static constexpr async::Millis kFrame{16};

  WheelMotion(WheelModel model, std::int64_t value, std::function<void(std::int64_t)> onChanged,
              async::Scheduler& scheduler = async::mainScheduler());
  ~WheelMotion();
  WheelMotion(const WheelMotion&) = delete;
  WheelMotion& operator=(const WheelMotion&) = delete;

  // The list moved to this offset by the user or the toolkit (never by the
  // settle, whose offsets the view takes from offset()).
  void scrolled(double offset);
  // A drag of the list begins and moves it to offsets.
  void holdStarted();
  void dragged(double offset);
  // The drag ends; its velocity comes from the offsets of its last 100 ms.
  void released();
  // The owner passes a value; a new one is settled on unless the user scrolls.
  void setValue(std::int64_t value);

  // Where the list is to be now.
  double offset() const;
  bool settling() const { return settling_; }
  bool flinging() const { return flinging_; }
  // The view follows offset() on each frame while this holds.
  bool moving() const { return settling_ || flinging_; }
  std::int64_t value() const { return value_; }
  double lastVelocity() const { return velocity_; }
  // Called when a settle or a fling starts.
  void onMotionStarted(std::function<void()> fn) { started_ = std::move(fn); }

 private:
  void moveTo(double offset);
  void schedule();
  void centre();
  void stop();
  void fling();
  void flingStep();

  WheelModel m_;
  std::int64_t value_;
  std::function<void(std::int64_t)> onChanged_;
  async::Scheduler& scheduler_;
  double offset_;
  bool held_ = false, reporting_ = false, settling_ = false, flinging_ = false;
  double from_ = 0, to_ = 0, velocity_ = 0;
  async::Millis since_{0};
  async::Scheduler::TimerId frame_ = 0;
  std::vector<std::pair<async::Millis, double>> samples_;
  async::Scheduler::TimerId quiet_ = 0, end_ = 0;
  std::function<void()> started_;
};

// ---- ball sizes and ruled paper ----

// 12, 14, ... 60.
std::vector<int> ballSizes();
// Rules behind the writing area: one per full 64 pixels, at least 5.
int paperRuleCount(double fieldHeight);
inline constexpr int kPaperLineHeight = 64;
// The space above and below a line of text whose font lines are this high,
// so that every line takes 64 pixels and sits on its rule.
struct PaperSpacing {
  int above = 0, below = 0;
};
PaperSpacing paperSpacing(int fontLineHeight);

}  // namespace tw::ui::widgets
