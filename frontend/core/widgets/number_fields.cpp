/*
 * Turns typed text and scroll offsets into the values the numeric controls report, leaving all
 * drawing to the view. The text functions are stateless and build on one another, so reading,
 * rewriting and validating agree on what an integer is. DebouncedNumber and WheelMotion hold state
 * and run on a scheduler, each keeping the ids of its waiting callbacks so that a newer event can
 * cancel them. In the wheel, WheelModel maps between offsets and values, while WheelMotion moves
 * through drag, fling and settle. WheelMotion reports a new middle value but adopts it only when
 * the owner hands it back through setValue.
 */
#include "frontend/core/widgets/number_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "frontend/core/alerts/alerts.h"
#include "frontend/core/utils/json.h"

namespace tw::ui::widgets {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The remainder is brought into 0..b-1 for a positive b, where % alone keeps the sign of a:
// floorMod(-1, 10) is 9, not -1.
std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

std::string filterIntegerText(std::string_view text, std::optional<std::int64_t> minimum) {
  std::size_t at = 0;
  // A lone "-" is kept, so that a negative number can be typed one character at a time.
  if (at < text.size() && text[at] == '-') ++at;
  while (at < text.size() && isDigit(text[at])) ++at;
  std::string kept(text.substr(0, at));
  if (minimum && *minimum >= 0) {
    // Any minus left here is the first character, so "-5" becomes empty, not "5".
    std::size_t k = 0;
    while (k < kept.size() && isDigit(kept[k])) ++k;
    kept.resize(k);
  }
  return kept;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string t = utils::trim(text);
  if (t.empty()) return std::nullopt;
  std::size_t at = t[0] == '-' ? 1 : 0;
  if (at == t.size()) return std::nullopt;
  for (std::size_t k = at; k < t.size(); ++k) {
    if (!isDigit(t[k])) return std::nullopt;
  }
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // An overflowing number passes the digit check above and is turned down here through ec.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<std::string> canonicalInteger(std::string_view text) {
  auto v = parseInteger(text);
  if (!v) return std::nullopt;
  return std::to_string(*v);
}

// Checks run from reading to range to the owner's rule, and the first error wins. For a non-empty
// text, extra sees only numbers already within the limits.
std::optional<std::string> IntegerRules::validate(std::string_view text) const {
  if (text.empty()) {
    // With no text the owner's check goes first and may give its own message; if it has none, the
    // empty field is still an error.
    if (extra) {
      if (auto e = extra(std::nullopt)) return e;
    }
    return "请输入" + label;
  }
  auto v = parseInteger(text);
  if (!v) return std::string("请输入有效的整数");
  if (minimum && *v < *minimum) return label + "不能小于" + std::to_string(*minimum);
  if (maximum && *v > *maximum) return label + "不能大于" + std::to_string(*maximum);
  if (extra) return extra(v);
  return std::nullopt;
}

bool isDecimalText(std::string_view text) {
  std::string t = utils::trim(text);
  if (t.empty()) return false;
  std::size_t k = 0;
  if (t[k] == '+' || t[k] == '-') ++k;
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  bool mantissa = false;
  while (k < t.size() && isDigit(t[k])) {
    ++k;
    mantissa = true;
  }
  if (k < t.size() && t[k] == '.') {
    ++k;
    while (k < t.size() && isDigit(t[k])) {
      ++k;
      mantissa = true;
    }
  }
  if (!mantissa) return false;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    // An exponent mark needs digits of its own, so "1e" and "1e-" are not yet numbers.
    bool exp = false;
    while (k < t.size() && isDigit(t[k])) {
      ++k;
      exp = true;
    }
    if (!exp) return false;
  }
  return k == t.size();
}

// The starting value counts as already reported, so typing it again reports nothing. value_ is
// copied before last_ takes the string by move, which relies on their order of declaration.
DebouncedNumber::DebouncedNumber(std::string value, std::function<void(const std::string&)> onChanged,
                                 async::Scheduler& scheduler, async::Millis delay)
    : value_(value), last_(std::move(value)), onChanged_(std::move(onChanged)), scheduler_(scheduler), delay_(delay) {}

// The waiting callback captures this and must not outlive the object.
DebouncedNumber::~DebouncedNumber() { cancel(); }

void DebouncedNumber::cancel() {
  if (timer_ != 0) scheduler_.cancel(timer_);
  timer_ = 0;
}

void DebouncedNumber::textChanged(const std::string& text) {
  // Not a number: a report already waiting still goes out.
  if (!isDecimalText(text)) return;
  cancel();
  timer_ = scheduler_.schedule(delay_, [this, text] {
    // Cleared first, so that pending() is already false while the owner handles the report.
    timer_ = 0;
    // Compared when the pause ends, not at each edit: with "1" last reported, typing "12" and
    // going back to "1" reports nothing.
    if (text != last_) {
      last_ = text;
      if (onChanged_) onChanged_(text);
    }
  });
}

void DebouncedNumber::editingDone(const std::string& text) {
  // Confirmation replaces the pause; a report left waiting would arrive after this one with older
  // text.
  cancel();
  if (isDecimalText(text) && text != last_) {
    last_ = text;
    if (onChanged_) onChanged_(text);
  }
}

bool DebouncedNumber::setValue(const std::string& value, const std::string& fieldText) {
  bool changed = value != value_;
  value_ = value;
  if (!changed || value == fieldText) return false;
  // The replacement counts as reported, so the edit it causes in the field is not echoed back to
  // the owner.
  last_ = value;
  return true;
}

std::optional<std::int64_t> SpinLimits::typed(std::string_view text, std::int64_t current) {
  auto v = alerts::readPositiveInt(text, 0);
  if (!v || *v == current) return std::nullopt;
  return v;
}

// With ten values from 0, a finite wheel has blank rows 0 and 11; on a looping one, row 0 shows 9
// and row 11 shows 0.
std::optional<std::int64_t> WheelModel::rowValue(std::int64_t row) const {
  if (!loop && (row <= 0 || row > itemCount())) return std::nullopt;
  return minValue + floorMod(row - 1, itemCount());
}

std::string WheelModel::display(std::int64_t v) const {
  std::string t = std::to_string(v);
  if (zeroPad) {
    // The widest value sets the width: with maxValue 59, 7 is shown as "07".
    std::size_t width = std::to_string(maxValue).size();
    if (t.size() < width) t.insert(0, width - t.size(), '0');
  }
  return t;
}

std::int64_t WheelModel::valueAtOffset(double offset) const {
  // The nearest row wins: with 50-pixel rows, offset 74 is row 1 and 75 is row 2.
  auto middle = static_cast<std::int64_t>(std::llround(offset / kRowHeight));
  if (loop) {
    middle = floorMod(middle, itemCount());
  } else {
    if (middle < 0) middle = 0;
    if (middle > itemCount() - 1) middle = itemCount() - 1;
  }
  return minValue + middle;
}

double WheelModel::centreOffset(std::int64_t value, double offset) const {
  std::int64_t diff = value - minValue;
  if (loop) {
    // The added half row matches the rounding in valueAtOffset. With ten rows a turn is 500
    // pixels; at offset 480 the middle value is already the next turn's first, and (480 + 25) /
    // 500 gives turn 1, so the list goes on to 500 instead of back to 0.
    auto cycles = static_cast<std::int64_t>(std::floor((offset + kRowHeight / 2.0) / (itemCount() * kRowHeight)));
    diff += cycles * itemCount();
  }
  return static_cast<double>(diff) * kRowHeight;
}

double easeOutCubic(double t) {
  double u = 1.0 - t;
  return 1.0 - u * u * u;
}

WheelMotion::WheelMotion(WheelModel model, std::int64_t value, std::function<void(std::int64_t)> onChanged,
                         async::Scheduler& scheduler)
    : m_(model), value_(value), onChanged_(std::move(onChanged)), scheduler_(scheduler),
      offset_(model.initialOffset(value)) {}

// All three callbacks capture this, so none may run after destruction.
WheelMotion::~WheelMotion() {
  scheduler_.cancel(quiet_);
  scheduler_.cancel(end_);
  scheduler_.cancel(frame_);
}

// A settle is computed from the clock on each call. From 120 to 100, half the time covers 0.875 of
// the way and gives 102.5. The clamp holds the target if the end timer runs late.
double WheelMotion::offset() const {
  if (!settling_) return offset_;
  double t = static_cast<double>((scheduler_.now() - since_).count()) / static_cast<double>(kSettleDuration.count());
  return from_ + (to_ - from_) * easeOutCubic(std::clamp(t, 0.0, 1.0));
}

void WheelMotion::stop() {
  // offset_ already holds the settle's target, so the position in view is stored before settling_
  // is cleared; otherwise the list would jump.
  if (settling_) offset_ = offset();
  settling_ = false;
  flinging_ = false;
  scheduler_.cancel(end_);
  scheduler_.cancel(frame_);
  end_ = frame_ = 0;
}

void WheelMotion::scrolled(double offset) {
  stop();
  moveTo(offset);
}

// Shared by scrolls and fling steps, and so does not call stop(), which would end the fling.
// value_ stays as it is: an owner that does not pass the new value back sees the list settle on
// the old one.
void WheelMotion::moveTo(double offset) {
  offset_ = offset;
  std::int64_t v = m_.valueAtOffset(offset);
  if (v != value_ && onChanged_) {
    // The owner passes the value back from inside the report: the list is
    // still moving, so that value is settled on later, not now.
    reporting_ = true;
    onChanged_(v);
    reporting_ = false;
  }
  schedule();
}

void WheelMotion::schedule() {
  // Each move restarts the wait, so the settle comes only after the last one.
  scheduler_.cancel(quiet_);
  quiet_ = scheduler_.schedule(kSettleDelay, [this] {
    quiet_ = 0;
    centre();
  });
}

void WheelMotion::holdStarted() {
  stop();
  // While this is set centre() does nothing, so a pause in the middle of a drag does not pull the
  // list away.
  held_ = true;
  samples_.clear();
  samples_.emplace_back(scheduler_.now(), offset_);
}

void WheelMotion::dragged(double offset) {
  samples_.emplace_back(scheduler_.now(), offset);
  scrolled(offset);
}

void WheelMotion::released() {
  held_ = false;
  // Pixels per second over the samples of the last 100 ms; a pointer that
  // rested that long before release leaves none to move.
  auto now = scheduler_.now();
  velocity_ = 0;
  const std::pair<async::Millis, double>* first = nullptr;
  // Samples are in time order, so the first one inside the window is the oldest usable one.
  for (const auto& s : samples_) {
    if (now - s.first <= kVelocityWindow) {
      first = &s;
      break;
    }
  }
  // Two samples at different times are needed, which also keeps the divisor above zero. 30 pixels
  // in 60 ms give 500 pixels per second.
  if (first != nullptr && first != &samples_.back() && samples_.back().first > first->first) {
    velocity_ = (samples_.back().second - first->second) * 1000.0 /
                static_cast<double>((samples_.back().first - first->first).count());
  }
  samples_.clear();
  if (velocity_ != 0) {
    fling();
    return;
  }
  scheduler_.cancel(quiet_);
  // Kept in quiet_, so a scroll that comes before it runs replaces it with the usual wait.
  quiet_ = scheduler_.post([this] {
    quiet_ = 0;
    centre();
  });
}

void WheelMotion::fling() {
  stop();
  from_ = offset_;
  since_ = scheduler_.now();
  flinging_ = true;
  frame_ = scheduler_.schedule(kFrame, [this] { flingStep(); });
  if (started_) started_();
}

void WheelMotion::flingStep() {
  frame_ = 0;
  double t = static_cast<double>((scheduler_.now() - since_).count());
  double decay = std::exp(-t / kFlingTimeConstantMs);
  // The position follows from the elapsed time, not from the previous step, so late frames do not
  // change the path. At 1000 pixels per second the whole fling covers at most 325 pixels.
  double at = from_ + velocity_ / 1000.0 * kFlingTimeConstantMs * (1 - decay);
  bool done = std::abs(velocity_) * decay < kFlingStopSpeed;
  if (!m_.loop) {
    // A finite list stops at its ends.
    double end = static_cast<double>(m_.itemCount() - 1) * WheelModel::kRowHeight;
    if (at <= 0 || at >= end) done = true;
    at = std::clamp(at, 0.0, end);
  }
  if (done) flinging_ = false;
  // The last step also starts the quiet wait, which leads to the settle.
  moveTo(at);
  if (!done) frame_ = scheduler_.schedule(kFrame, [this] { flingStep(); });
}

void WheelMotion::setValue(std::int64_t value) {
  if (value == value_) return;
  value_ = value;
  // Within a report, centring would stop the fling or scroll that caused it; the quiet timer does
  // it later.
  if (!reporting_) centre();
}

void WheelMotion::centre() {
  if (held_) return;
  // Fixes offset_ at the position in view, so a settle that replaces another starts from there.
  stop();
  from_ = offset_;
  to_ = m_.centreOffset(value_, offset_);
  if (m_.loop) {
    // Settled on the turn in view; the list is kept on one turn, which a
    // shift by whole turns does not change to the eye.
    double turn = static_cast<double>(m_.itemCount()) * WheelModel::kRowHeight;
    // Both ends shift alike: with a turn of 500, a settle from 1130 to 1150 becomes 130 to 150.
    double shift = std::floor(to_ / turn) * turn;
    from_ -= shift;
    to_ -= shift;
  }
  offset_ = to_;
  since_ = scheduler_.now();
  settling_ = true;
  end_ = scheduler_.schedule(kSettleDuration, [this] {
    end_ = 0;
    settling_ = false;
  });
  // Called last, so the listener already finds moving() true.
  if (started_) started_();
}

std::vector<int> ballSizes() {
  std::vector<int> out;
  for (int s = 12; s <= 60; s += 2) out.push_back(s);
  return out;
}

int paperRuleCount(double fieldHeight) {
  // The lower bound of 320 gives the minimum of five rules; 400 gives 6, the partial one being
  // dropped.
  double h = fieldHeight < 320 ? 320 : fieldHeight;
  return static_cast<int>(h / 64);
}

PaperSpacing paperSpacing(int fontLineHeight) {
  // A font line of 41 leaves 23, split into 11 above and 12 below; one taller than 64 leaves no
  // space.
  int spare = kPaperLineHeight - std::clamp(fontLineHeight, 0, kPaperLineHeight);
  // The larger half below keeps the text's foot near the rule.
  return {spare / 2, spare - spare / 2};
}

}  // namespace tw::ui::widgets
