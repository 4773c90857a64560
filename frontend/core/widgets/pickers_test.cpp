// The issue editors' and numeric fields' rules on numbers and a virtual
// clock: cases worked out by hand from the calendar and the digit rules.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/core/widgets/calendar_month.h"
#include "frontend/core/widgets/colour_swatches.h"
#include "frontend/core/widgets/date_field.h"
#include "frontend/core/widgets/issue_forms.h"
#include "frontend/core/widgets/number_fields.h"

namespace tw::ui::widgets {
namespace {

using utils::ID;

// The first issue offered comes from the day alone: 19 December 2026 gives 26, 12 and 01 for IdDc,
// the whole date for IdJcZq, and the year followed by 001 for IdSsq and IdKl8, where month and day
// play no part.
TEST(IssueForms, DefaultsAndWheelParts) {
  Day dec{2026, 12, 19};
  EXPECT_EQ(defaultIssue(ID::IdDc, dec), 261201);
  EXPECT_EQ(defaultIssue(ID::IdJcZq, dec), 20261219);
  EXPECT_EQ(defaultIssue(ID::IdSsq, dec), 2026001);
  EXPECT_EQ(defaultIssue(ID::IdKl8, Day{2027, 3, 5}), 2027001);

  // A normal issue is the year followed by three digits, one to a wheel, so 2025138 splits into
  // 2025 and 1, 3, 8. Putting the parts together again must give the same number.
  auto p = parseNormalIssue(2024001);
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.digits, (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(parseNormalIssue(2025138).digits, (std::array<int, 3>{1, 3, 8}));
  p.digits[2] = 5;
  EXPECT_EQ(calculateNormalIssue(p.year, p.digits, 2024001), 2024005);
  EXPECT_EQ(calculateNormalIssue(2024, {0, 0, 0}, 1), 2024000) << "the wheels may form 000";

  // The year comes from the issue's own first two digits, 25 giving 2025, and not from the 2026
  // passed beside it. The other four digits form two pairs, so 03 reads as 3.
  auto dc = parseDcIssue(251203, 2026);
  EXPECT_EQ(dc.year, 2025);
  EXPECT_EQ(dc.pairs, (std::array<int, 2>{12, 3}));
}

// A typed issue counts only as seven digits with a year from 1900 to 2200 and a number from 1 to
// 366. The upper limit ignores leap years: 2200 has 365 days, yet 2200366 passes. Surrounding
// spaces are dropped, and a text too long for 64 bits gives no value instead of a wrapped one.
TEST(IssueForms, TypedIssues) {
  struct {
    const char* text;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"2024001", 2024001}, {"  2024005 ", 2024005}, {"2024367", std::nullopt}, {"2024000", std::nullopt},
      {"189901", std::nullopt}, {"18990010", std::nullopt}, {"1900001", 1900001}, {"2200366", 2200366},
      {"2201001", std::nullopt}, {"20240a1", std::nullopt}, {"", std::nullopt}, {"-2024001", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readTypedIssue(c.text), c.want) << c.text;
  // Typing 2024001 digit by digit: only the seventh digit makes it valid.
  std::string typed = "2024001";
  // The loop stops short of the full length, so it tries the prefixes of one to six digits.
  for (std::size_t n = 1; n < typed.size(); ++n) EXPECT_FALSE(readTypedIssue(typed.substr(0, n))) << n;
}

// Years and months run from newest to oldest: 2026 gives 2027 down to 2009, which is 19 entries.
// An issue label pads a short number to two digits and prints a full issue as it is.
TEST(IssueForms, SingleMatchLists) {
  auto years = dcYears(2026);
  EXPECT_EQ(years.front(), 2027);
  EXPECT_EQ(years.back(), 2009);
  EXPECT_EQ(years.size(), 19u);
  EXPECT_EQ(dcMonths().front(), 12);
  EXPECT_EQ(dcMonths().back(), 1);
  EXPECT_EQ(dcYearLabel(2026), "2026年");
  EXPECT_EQ(dcMonthLabel(3), "03月");
  EXPECT_EQ(dcIssueLabel(3), "03期");
  EXPECT_EQ(dcIssueLabel(260815), "260815期");

  // A selection missing from the list moves to the first entry, and only such a move is reported.
  // Reporting an unchanged selection would send the owner news of a value it already holds.
  struct {
    std::int64_t selected;
    std::vector<std::int64_t> list;
    std::int64_t want;
    bool report;
  } cases[] = {
      {260803, {260801, 260802, 260803}, 260803, false},
      {250803, {260801, 260802}, 260801, true},
      {260803, {}, 260803, false},  // a month without draws keeps the selection
  };
  for (const auto& c : cases) {
    auto r = applyDcIssueList(c.selected, c.list);
    EXPECT_EQ(r.selected, c.want);
    EXPECT_EQ(r.report, c.report);
  }
}

// Stored values and typed ones follow different rules. A stored number without eight digits falls
// back to today and an impossible day rolls over, while a typed text with the same fault gives no
// day at all.
TEST(IssueForms, MatchDays) {
  Day today{2026, 12, 19};
  EXPECT_EQ(parseMatchDay(0, today), today);
  EXPECT_EQ(parseMatchDay(2024001, today), today);
  Day d = parseMatchDay(20240305, today);
  EXPECT_EQ(d, (Day{2024, 3, 5}));
  EXPECT_EQ(matchDayText(d), "20240305");
  EXPECT_EQ(matchDayLine(d), "当前选择: 2024年3月5日");
  // February 2024 has 29 days, so the 31st lies two days beyond its end and becomes 2 March.
  EXPECT_EQ(parseMatchDay(20240231, today), (Day{2024, 3, 2})) << "a passed value rolls over";

  struct {
    const char* text;
    std::optional<Day> want;
  } cases[] = {
      {"20240305", Day{2024, 3, 5}}, {" 20240229 ", Day{2024, 2, 29}}, {"20230229", std::nullopt},
      {"20240231", std::nullopt},  {"20191231", std::nullopt},        {"20241305", std::nullopt},
      {"20240300", std::nullopt},  {"2024030", std::nullopt},         {"2024030a", std::nullopt},
  };
  // 20191231 is a real date but lies one day before the first match day, so the typed reader also
  // applies the lower bound. 29 February passes in 2024 and fails in 2023.
  for (const auto& c : cases) EXPECT_EQ(readTypedMatchDay(c.text), c.want) << c.text;
  // The filter drops the letter, leaving 202403051, and then cuts the text to eight digits.
  EXPECT_EQ(filterMatchDayText("2024a03051"), "20240305");

  EXPECT_EQ(firstMatchDay(), (Day{2020, 1, 1}));
  EXPECT_EQ(lastMatchDay(today), (Day{2027, 12, 19}));
  // Counting 365 days from 1 March 2027 ends one day short of the same date, because 29 February
  // 2028 takes up one of them.
  EXPECT_EQ(lastMatchDay(Day{2027, 3, 1}), (Day{2028, 2, 29})) << "365 days over a leap day";
}

TEST(IntegerField, FilterReadingAndMessages) {
  // This filter cuts the text at the first character that doesn't fit instead of skipping it: 12a3
  // becomes 12, not 123. A minus sign fits only if the minimum is absent or negative, so -5 with a
  // minimum of 1 leaves nothing.
  EXPECT_EQ(filterIntegerText("12a3", std::nullopt), "12");
  EXPECT_EQ(filterIntegerText("-5", std::nullopt), "-5");
  EXPECT_EQ(filterIntegerText("-5", 1), "");
  EXPECT_EQ(filterIntegerText("a1", std::nullopt), "");
  EXPECT_EQ(filterIntegerText("-5", -10), "-5");
  // The canonical form drops leading zeros and the sign of zero, so that one number has one
  // spelling. An empty text has no such form.
  EXPECT_EQ(canonicalInteger("007"), "7");
  EXPECT_EQ(canonicalInteger("-0"), "0");
  EXPECT_FALSE(canonicalInteger(""));
  EXPECT_EQ(parseInteger(" 42 "), 42);
  EXPECT_FALSE(parseInteger("1234567890123456789012345"));

  // The order of the checks decides the message. An empty text asks for input, one that can't be
  // read as an integer is called invalid, and only a number that was read is held against the
  // limits. The 25-digit text is therefore invalid and not too large.
  IntegerRules range{"数量", 1, 100, {}};
  struct {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"0", "数量不能小于1"}, {"101", "数量不能大于100"}, {"50", std::nullopt}, {"", "请输入数量"},
      {"1234567890123456789012345", "请输入有效的整数"}, {"-", "请输入有效的整数"},
  };
  for (const auto& c : cases) EXPECT_EQ(range.validate(c.text), c.want) << c.text;

  IntegerRules free{"幸运数字", std::nullopt, std::nullopt, {}};
  EXPECT_EQ(free.validate("-5"), std::nullopt);
  // An extra rule also sees the empty text, as a missing value, and its own message takes the
  // place of the usual request for input. It must test the optional before using the number.
  IntegerRules extra{"x", std::nullopt, std::nullopt, [](std::optional<std::int64_t> v) -> std::optional<std::string> {
                       if (!v) return "空";
                       if (*v % 2) return "奇数";
                       return std::nullopt;
                     }};
  EXPECT_EQ(extra.validate(""), "空");
  EXPECT_EQ(extra.validate("3"), "奇数");
  EXPECT_EQ(extra.validate("4"), std::nullopt);
}

// Each valid change starts the pause again. The last text comes at 600 ms and the loop ends at 800
// ms, long after the first change but only 200 ms after the last, so nothing is reported yet. The
// further 400 ms complete a pause of 600 ms, and only the final text is reported.
TEST(DebouncedNumber, PausesConfirmationAndRepeats) {
  async::VirtualScheduler clock;
  std::vector<std::string> reports;
  DebouncedNumber f("2.0", [&](const std::string& t) { reports.push_back(t); }, clock);
  for (const char* t : {"1", "1.", "1.8", "1.85"}) {
    f.textChanged(t);
    clock.advance(async::Millis(200));
  }
  EXPECT_TRUE(reports.empty());
  clock.advance(async::Millis(400));
  EXPECT_EQ(reports, (std::vector<std::string>{"1.85"}));

  f.textChanged("1.85");  // retyping the reported value
  clock.advance(async::Millis(1000));
  EXPECT_EQ(reports.size(), 1u);

  f.textChanged("1.8");
  f.textChanged("1.8x");  // not a number: the pending report stays
  clock.advance(async::Millis(600));
  EXPECT_EQ(reports.back(), "1.8");
  // Confirming a text that isn't a number reports nothing, so the count stays at the two values
  // 1.85 and 1.8.
  f.editingDone("1.8x");
  EXPECT_EQ(reports.size(), 2u);

  f.textChanged("3");
  f.editingDone("3");  // the confirm key reports at once and cancels the timer
  EXPECT_EQ(reports.back(), "3");
  clock.advance(async::Millis(1000));
  // The count would be four if the timer started by typing 3 were still running after the
  // confirmation.
  EXPECT_EQ(reports.size(), 3u);

  // The second argument is the text now in the field, and the answer tells whether that text has
  // to be replaced. It does not when the owner repeats its last value or passes what the field
  // already shows, which spares the user's typing.
  EXPECT_TRUE(f.setValue("4", "3"));
  EXPECT_EQ(f.lastValue(), "4");
  EXPECT_FALSE(f.setValue("4", "5")) << "the same value again";
  EXPECT_FALSE(f.setValue("6", "6")) << "what is typed already";
  // Half-typed numbers such as 1. and .5 count as decimal texts, but a lone sign, a lone point or
  // an exponent without digits on both sides does not.
  for (const char* t : {"", "-", ".", "e5", "1e", "abc"}) EXPECT_FALSE(isDecimalText(t)) << t;
  for (const char* t : {"1.", ".5", "-2.5e3", " 7 "}) EXPECT_TRUE(isDecimalText(t)) << t;
}

// Destroying the field must cancel its timer, since a callback left behind would run on a dead
// object. The empty queue shows that the timer is gone and hasn't merely fired without effect.
TEST(DebouncedNumber, GoneBeforeItsTimer) {
  async::VirtualScheduler clock;
  int reports = 0;
  {
    DebouncedNumber f("1", [&](const std::string&) { ++reports; }, clock);
    f.textChanged("2");
  }
  clock.advance(async::Millis(1000));
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(clock.pendingCount(), 0u);
}

// The default limits are 1 and 999999, and they bind the buttons. Typing is held only to the lower
// one: 5000000 is accepted, after which plus stays disabled. The second argument of typed is the
// current value, so typing 3 over 3 gives nothing to change.
TEST(Spinner, LimitsAndTypedValues) {
  SpinLimits s;
  EXPECT_TRUE(s.minusDisabled(1));
  EXPECT_FALSE(s.plusDisabled(1));
  EXPECT_TRUE(s.plusDisabled(999999));
  EXPECT_FALSE(s.minusDisabled(999999));
  EXPECT_TRUE(s.plusDisabled(5000000));
  EXPECT_EQ(SpinLimits::typed("5000000", 3), 5000000);
  for (const char* t : {"0", "-4", "abc", "3", ""}) EXPECT_FALSE(SpinLimits::typed(t, 3)) << t;
}

TEST(NumberWheel, RowsDisplayAndOffsets) {
  // The third flag pads a value with zeros to the width of the maximum, so 1 of 53 shows as 01
  // while a wheel up to 9 needs no padding. The fourth makes the wheel loop.
  WheelModel digit{0, 9, true, true};
  EXPECT_EQ(digit.display(0), "0");
  EXPECT_EQ(digit.display(9), "9");
  WheelModel week{1, 53, true, false};
  EXPECT_EQ(week.display(1), "01");
  EXPECT_EQ(week.display(53), "53");

  WheelModel year{2010, 2027, false, false};
  // The 18 years have one blank row above and one below, which lets the first and the last year
  // reach the middle. Row 1 therefore holds the minimum.
  EXPECT_EQ(year.listRows(), 20);
  EXPECT_FALSE(year.rowValue(0));
  EXPECT_EQ(year.rowValue(1), 2010);
  EXPECT_EQ(year.rowValue(18), 2027);
  EXPECT_FALSE(year.rowValue(19));
  EXPECT_EQ(year.valueAtOffset(-80), 2010) << "beyond the top reports the end";
  EXPECT_EQ(year.valueAtOffset(5000), 2027);
  // Rows are 50 pixels high: 74 / 50 = 1.48 rounds to row 1, which is 2011, and 75 / 50 = 1.5
  // rounds to row 2, which is 2012.
  EXPECT_EQ(year.valueAtOffset(74), 2011);
  EXPECT_EQ(year.valueAtOffset(75), 2012) << "halves away from zero";
  // 2014 is four rows below 2010, hence 200. On a finite wheel the current offset of 123 doesn't
  // matter, because a value has only one place.
  EXPECT_EQ(year.centreOffset(2014, 123), 200);

  // A looping wheel on 9 scrolled one row down shows 0 of the next turn.
  double nine = digit.initialOffset(9);
  EXPECT_EQ(nine, 450);
  EXPECT_EQ(digit.valueAtOffset(nine + 50), 0);
  // A looping wheel repeats every 500 pixels, so 0 lies at 0, 500 and so on. The current offset
  // picks the nearest of these places, and without it the list would run back nine rows and more.
  EXPECT_EQ(digit.centreOffset(0, nine + 50), 500);
  EXPECT_EQ(digit.valueAtOffset(-50), 9);
  EXPECT_EQ(digit.centreOffset(9, -50), -50);
  // The blank-row shift holds here too: row 1 is 0, row 0 is 9 of the turn before, and row -1 is
  // 8.
  EXPECT_EQ(digit.rowValue(-1), 8);

  EXPECT_DOUBLE_EQ(easeOutCubic(0), 0);
  EXPECT_DOUBLE_EQ(easeOutCubic(1), 1);
  EXPECT_DOUBLE_EQ(easeOutCubic(0.5), 0.875);
}

// Sizes go from 12 to 60 in steps of 2, which makes 25. Ruled lines are 64 pixels apart and number
// at least five: 447 pixels hold six whole ones and 448 hold seven.
TEST(SizesAndPaper, Lists) {
  auto s = ballSizes();
  EXPECT_EQ(s.size(), 25u);
  EXPECT_EQ(s.front(), 12);
  EXPECT_EQ(s.back(), 60);
  EXPECT_EQ(std::count(s.begin(), s.end(), 13), 0) << "an odd size carries no check mark";
  EXPECT_EQ(paperRuleCount(0), 5);
  EXPECT_EQ(paperRuleCount(320), 5);
  EXPECT_EQ(paperRuleCount(447), 6);
  EXPECT_EQ(paperRuleCount(448), 7);
}

}  // namespace
}  // namespace tw::ui::widgets

namespace tw::ui::widgets {
namespace {

TEST(ColourSwatches, ShadesAndWheel) {
  // Index 5 is the colour itself and lower indexes go towards white. For index 4 the green channel
  // 0x43 is 67, and 67 + (255 - 67) / 5 = 104.6 rounds to 105, or 0x69. Index 0 is nine tenths
  // white, so black gives 229.5, rounded to 230 or 0xE6.
  auto s = shadesOf(0xFFF44336);
  EXPECT_EQ(s.size(), 10u);
  EXPECT_EQ(s[5], 0xFFF44336u);
  EXPECT_EQ(s[4], 0xFFF6695Eu) << "a fifth of the way to white";
  EXPECT_EQ(shadesOf(0xFF000000)[0], 0xFFE6E6E6u);
  EXPECT_EQ(wheelColour(0), 0xFFFF0000u);
  EXPECT_EQ(wheelColour(120), 0xFF00FF00u);
  EXPECT_EQ(wheelColour(240), 0xFF0000FFu);
  // Angles wrap, so -60 degrees equals 300, which is magenta.
  EXPECT_EQ(wheelColour(-60), 0xFFFF00FFu);
  EXPECT_EQ(primarySwatches().size(), 19u);
}

}  // namespace
}  // namespace tw::ui::widgets

namespace tw::ui::widgets {
namespace {

using async::Millis;

// A wheel and the owner that passes every report back.
struct OwnedWheel {
  async::VirtualScheduler clock;
  std::vector<std::int64_t> reports;
  WheelMotion motion;
  OwnedWheel(WheelModel m, std::int64_t value)
      : motion(m, value, [this](std::int64_t v) {
          reports.push_back(v);
          motion.setValue(v);
        }, clock) {}
};

TEST(WheelMotion, SettlesEasedAfterTheLastOffsetChange) {
  OwnedWheel w({2010, 2027, false, false}, 2014);
  EXPECT_EQ(w.motion.offset(), 200);
  w.motion.scrolled(215);
  w.clock.advance(Millis(60));
  // 223 / 50 = 4.46 still rounds to row 4, so there is no report, but the change restarts the
  // wait. The settle begins at 160 ms, not at 100.
  w.motion.scrolled(223);
  EXPECT_TRUE(w.reports.empty()) << "223 still has 2014 in the middle";
  w.clock.advance(Millis(99));
  EXPECT_FALSE(w.motion.settling()) << "100 ms after the last change, not the first";
  w.clock.advance(Millis(1));
  ASSERT_TRUE(w.motion.settling());
  EXPECT_DOUBLE_EQ(w.motion.offset(), 223);
  // Ease-out cubic: 7/8 of the way at half of the 300 ms.
  w.clock.advance(Millis(150));
  EXPECT_DOUBLE_EQ(w.motion.offset(), 223 - 23 * 0.875);
  w.clock.advance(Millis(150));
  EXPECT_FALSE(w.motion.settling());
  EXPECT_DOUBLE_EQ(w.motion.offset(), 200);

  // Scrolling on reports the new middle value and settles on it later;
  // a scroll during the settle stops it where it is.
  w.motion.scrolled(262);
  // 262 / 50 = 5.24 rounds to row 5, which is 2015 and rests at 250. The report comes at once, the
  // movement to 250 only after the wait.
  EXPECT_EQ(w.reports, std::vector<std::int64_t>{2015});
  EXPECT_FALSE(w.motion.settling()) << "the value passed back while scrolling waits";
  w.clock.advance(Millis(100));
  ASSERT_TRUE(w.motion.settling());
  w.clock.advance(Millis(100));
  double mid = w.motion.offset();
  EXPECT_GT(mid, 250);
  EXPECT_LT(mid, 262);
  // Scrolling to the very offset the list has reached still counts as the user taking hold. The
  // 400 ms that follow are a fresh wait of 100 and a full settle of 300.
  w.motion.scrolled(mid);
  EXPECT_FALSE(w.motion.settling());
  w.clock.advance(Millis(400));
  EXPECT_DOUBLE_EQ(w.motion.offset(), 250);

  // A value passed by the owner moves the list; the same value does not.
  w.motion.setValue(2015);
  EXPECT_FALSE(w.motion.settling());
  // 2017 is row 7 and rests at 350, so the list moves 100 pixels from 250. It starts without the
  // 100 ms wait that follows a scroll.
  w.motion.setValue(2017);
  w.clock.advance(Millis(150));
  EXPECT_DOUBLE_EQ(w.motion.offset(), 250 + 100 * 0.875);
  w.clock.advance(Millis(150));
  EXPECT_DOUBLE_EQ(w.motion.offset(), 350);
}

TEST(WheelMotion, DragsWithAndWithoutVelocity) {
  OwnedWheel w({0, 9, true, true}, 2);
  // Held still for 150 ms before the release: centred at once.
  w.motion.holdStarted();
  w.motion.dragged(120);
  w.clock.advance(Millis(150));
  EXPECT_FALSE(w.motion.settling()) << "no settle while held";
  w.motion.released();
  EXPECT_EQ(w.motion.lastVelocity(), 0);
  // The clock doesn't advance here. Running what is already due is enough to start the settle, so
  // a release without speed adds no wait. 120 is nearest to row 2, hence the rest at 100.
  w.clock.runDue();
  ASSERT_TRUE(w.motion.settling());
  w.clock.advance(Millis(300));
  EXPECT_DOUBLE_EQ(w.motion.offset(), 100);

  // Let go while moving at 40 pixels in 20 ms: it flings on, slower and
  // slower, and settles on a row 100 ms after its last step. It stops on the
  // first frame below 20 px/s, 643.5 pixels on (2000 px/s x 0.325 s x
  // (1 - 20/2000)), and never reaches 2000 px/s x 0.325 s = 650 pixels.
  w.motion.holdStarted();
  // The still time before the drag must not count towards the speed. Taken over the whole hold, 50
  // pixels in 220 ms would give about 227 px/s instead of 40 / 0.02 = 2000.
  w.clock.advance(Millis(200));
  w.motion.dragged(110);
  w.clock.advance(Millis(20));
  w.motion.dragged(150);
  w.motion.released();
  EXPECT_DOUBLE_EQ(w.motion.lastVelocity(), 2000);
  ASSERT_TRUE(w.motion.flinging());
  double last = w.motion.offset(), step = 1e9;
  int frames = 0;
  // The frame limit keeps a fling that never ends from hanging the test.
  while (w.motion.flinging() && frames < 500) {
    w.clock.advance(WheelMotion::kFrame);
    double moved = w.motion.offset() - last;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, step) << "never faster";
    step = moved;
    last = w.motion.offset();
    ++frames;
    EXPECT_FALSE(w.motion.settling());
  }
  EXPECT_LT(last, 150 + 650);
  EXPECT_GE(last, 150 + 643.5);
  w.clock.advance(Millis(99));
  EXPECT_FALSE(w.motion.settling());
  w.clock.advance(Millis(1));
  EXPECT_TRUE(w.motion.settling());
  w.clock.advance(Millis(300));
  EXPECT_DOUBLE_EQ(std::fmod(w.motion.offset(), 50), 0);
  // The fling ends between 793.5 and 800, which rounds to row 16. On ten digits that is 6, and the
  // list comes to rest at 800.
  EXPECT_EQ(w.reports.back(), WheelModel({0, 9, true, true}).valueAtOffset(last));
  EXPECT_EQ(w.motion.value(), w.reports.back());

  // A finite wheel's fling stops at its end.
  OwnedWheel year({2010, 2027, false, false}, 2025);
  // 2025 rests at 750 and the last year at 17 x 50 = 850. Released at 800 with 2000 px/s, the
  // fling would carry far past that, so the end has to stop it.
  year.motion.holdStarted();
  year.clock.advance(Millis(200));
  year.motion.dragged(760);
  year.clock.advance(Millis(20));
  year.motion.dragged(800);
  year.motion.released();
  year.clock.advance(Millis(2000));
  EXPECT_FALSE(year.motion.moving());
  EXPECT_DOUBLE_EQ(year.motion.offset(), 850);
  EXPECT_EQ(year.reports.back(), 2027);
}

TEST(WheelMotion, ALoopingWheelSettlesOnTheTurnInView) {
  OwnedWheel w({0, 9, true, true}, 9);
  w.motion.scrolled(500);
  EXPECT_EQ(w.reports, std::vector<std::int64_t>{0});
  w.clock.advance(Millis(100));
  ASSERT_TRUE(w.motion.settling());
  // The 0 one row below the 9, never the 0 nine rows back: the list stays
  // on whole turns of the row it shows.
  for (int k = 0; k < 4; ++k) {
    // Sampling during the settle matters, because a run back to offset 0 would also end on a
    // multiple of 500 and only its intermediate positions would give it away.
    EXPECT_DOUBLE_EQ(std::fmod(w.motion.offset(), 500), 0) << k;
    w.clock.advance(Millis(100));
  }
  // From 0 one row up is 9 of the turn before.
  w.motion.scrolled(-50);
  EXPECT_EQ(w.reports.back(), 9);
  w.clock.advance(Millis(400));
  // fmod keeps the sign of its first operand, so 500 is added first: -50 then becomes 450, the
  // place of 9 within a turn.
  EXPECT_DOUBLE_EQ(std::fmod(w.motion.offset() + 500, 500), 450);
}

TEST(Calendar, MonthPagesBoundsAndTexts) {
  Day today{2026, 12, 19};
  CalendarState c(firstMatchDay(), Day{2025, 6, 20}, lastMatchDay(today));
  EXPECT_EQ(calendarMonthTitle(c.year(), c.month()), "2025年6月");
  EXPECT_EQ(calendarDayTitle(c.selected()), "2025年6月20日 周五");
  EXPECT_EQ(calendarDayTitle(Day{2026, 12, 20}), "2026年12月20日 周日");
  // A page always has six weeks of seven days from Monday, so its size doesn't change with the
  // month, and the neighbouring months fill the rest.
  auto cells = c.cells();
  ASSERT_EQ(cells.size(), 42u);
  // 1 June 2025 is a Sunday: the page starts on Monday 26 May.
  EXPECT_EQ(cells.front().day, (Day{2025, 5, 26}));
  EXPECT_FALSE(cells.front().inMonth);
  EXPECT_EQ(cells[6].day, (Day{2025, 6, 1}));
  EXPECT_TRUE(cells[6].inMonth);

  // The last page holds today + 365 as its last selectable day.
  CalendarState end(firstMatchDay(), lastMatchDay(today), lastMatchDay(today));
  EXPECT_FALSE(end.canGoForward());
  EXPECT_FALSE(end.forward());
  // The check covers the neighbouring months' cells as well: days of November 2027 on this page
  // stay selectable, and those after 19 December don't.
  for (const auto& cell : end.cells()) {
    EXPECT_EQ(cell.selectable, !(Day{2027, 12, 19} < cell.day)) << cell.day.month << "-" << cell.day.day;
  }
  EXPECT_TRUE(end.select(Day{2027, 12, 19}));
  EXPECT_FALSE(end.select(Day{2027, 12, 20})) << "today + 366 is not offered";
  EXPECT_FALSE(end.select(Day{2019, 12, 31}));
  // 30 February lies between the bounds but is no calendar date, so comparing with the bounds
  // alone would let it through.
  EXPECT_FALSE(end.select(Day{2024, 2, 30}));

  // Back to January 2020 and no further; another year keeps the month
  // within the bounds.
  CalendarState start(firstMatchDay(), Day{2020, 2, 10}, lastMatchDay(today));
  EXPECT_TRUE(start.back());
  EXPECT_FALSE(start.back());
  EXPECT_EQ(start.month(), 1);
  start.showYear(2027);
  EXPECT_EQ(start.year(), 2027);
  EXPECT_EQ(start.month(), 1);
  CalendarState late(firstMatchDay(), Day{2026, 12, 1}, lastMatchDay(today));
  // 2030 lies beyond the last day, so the page stops at the last month with a selectable day,
  // December 2027.
  late.showYear(2030);
  EXPECT_EQ(late.year(), 2027);
  EXPECT_EQ(late.month(), 12);
  EXPECT_EQ(late.years().front(), 2020);
  EXPECT_EQ(late.years().back(), 2027);
  // A starting day outside the bounds is brought inside.
  EXPECT_EQ(CalendarState(firstMatchDay(), Day{2019, 5, 5}, lastMatchDay(today)).selected(), firstMatchDay());
}

// Fills in the fields without normalising them, so that 30 February reaches the formatter as it
// stands. The weekday is left at 0.
std::tm dateOf(int y, int m, int d) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  return t;
}

TEST(DateField, TextsAndValues) {
  const utils::DateFormat& f = utils::formatDate();
  EXPECT_EQ(tryFormatDate(std::nullopt, f), "");
  EXPECT_EQ(tryFormatDate(dateOf(2024, 3, 5), f), "2024-03-05");
  EXPECT_EQ(tryFormatDate(dateOf(2024, 2, 30), f), "") << "a date the format cannot print";
  EXPECT_EQ(tryFormatDate(dateOf(10000, 1, 1), f), "");
  // Reading is lenient about missing leading zeros between separators, but strict about the
  // separators, trailing text and the range of each part. Parts the pattern lacks come from 1
  // January 1970 at midnight: a pattern without a year gives 1970, and one without a day gives the
  // 1st.
  struct {
    const char* text;
    const char* pattern;
    std::optional<std::string> back;  // the date read, printed as yyyy-MM-dd HH:mm
  } cases[] = {
      {"2024-03-05", "yyyy-MM-dd", "2024-03-05 00:00"},
      {"2024-3-5", "yyyy-MM-dd", "2024-03-05 00:00"},
      {"", "yyyy-MM-dd", std::nullopt},
      {"2024-02-30", "yyyy-MM-dd", std::nullopt},
      {"2024-03-05x", "yyyy-MM-dd", std::nullopt},
      {"2024/03/05", "yyyy-MM-dd", std::nullopt},
      {"abc", "yyyy-MM-dd", std::nullopt},
      {"20240305", "yyyyMMdd", "2024-03-05 00:00"},
      {"202403", "yyyyMMdd", std::nullopt},
      {"03-05 9:07:00", "MM-dd H:mm:ss", "1970-03-05 09:07"},
      {"2024-03-05 24:00:00", "yyyy-MM-dd HH:mm:ss", std::nullopt},
      {"24年3月", "yy'年'M'月'", "2024-03-01 00:00"},
  };
  for (const auto& c : cases) {
    auto d = tryParseDate(c.text, utils::DateFormat(c.pattern));
    EXPECT_EQ(d ? std::optional(utils::DateFormat("yyyy-MM-dd HH:mm").format(*d)) : std::nullopt, c.back) << c.text;
  }
}

TEST(DateField, FocusOpensOnePickerAndPickedDatesBecomeTheValue) {
  // One completer is kept for each picker opened, so its size counts the pickers and a test can
  // answer each of them later.
  std::vector<async::Completer<OptionalDate>> asked;
  std::vector<OptionalDate> startedFrom;
  DateFieldState s(utils::formatDate(), std::nullopt, [&](const OptionalDate& current) {
    startedFrom.push_back(current);
    asked.emplace_back();
    return asked.back().future();
  });
  std::string shown = s.initialText();
  std::vector<OptionalDate> changes;
  // Stands in for a text field that reports changes made by program too. The picked date becomes
  // the value by this way round, through textChanged.
  s.setText = [&](const std::string& t) {
    shown = t;
    s.textChanged(t);
  };
  s.onChanged = [&](const OptionalDate& d) { changes.push_back(d); };
  EXPECT_EQ(shown, "");
  EXPECT_FALSE(s.value());

  // Focus is given away at once; a second click while the picker is open
  // opens no second one.
  EXPECT_TRUE(s.focusChanged(true));
  EXPECT_FALSE(s.focusChanged(true));
  s.focusChanged(false);
  // The answer is about giving the focus away and not about opening a picker: it is true here
  // although the first picker is still open and no second one is asked for.
  EXPECT_TRUE(s.focusChanged(true));
  s.focusChanged(false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(startedFrom[0]) << "the owner starts from its own default";
  asked[0].complete(dateOf(2024, 3, 5));
  EXPECT_EQ(shown, "2024-03-05");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(utils::formatDate().format(*s.value()), "2024-03-05");

  // A cancelled pick hands back the previous date: same text, no change.
  s.focusChanged(true);
  s.focusChanged(false);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(utils::formatDate().format(*startedFrom[1]), "2024-03-05");
  asked[1].complete(*startedFrom[1]);
  EXPECT_EQ(changes.size(), 1u);
  // Nothing at all back leaves the text.
  s.focusChanged(true);
  s.focusChanged(false);
  asked[2].complete(std::nullopt);
  EXPECT_EQ(shown, "2024-03-05");

  // Texts the format cannot read, and the empty text, give no value.
  s.textChanged("2024-13-01");
  EXPECT_FALSE(s.value());
  s.textChanged("2025-01-02");
  EXPECT_TRUE(s.value());
  s.textChanged("");
  EXPECT_FALSE(s.value());
  // One change comes from the picked date and three from the texts typed after it. The cancelled
  // pick and the empty answer add none.
  EXPECT_EQ(changes.size(), 4u);
}

TEST(SizesAndPaper, LineSpacing) {
  // The line and the space around it fill 64 pixels. A height of 45 leaves 19, which has no equal
  // halves, so the larger share goes below. From 64 upwards nothing is left to share.
  for (int h : {0, 44, 45, 64, 80}) {
    auto s = paperSpacing(h);
    EXPECT_EQ(s.above + s.below + std::min(h, 64), 64) << h;
    EXPECT_GE(s.below, s.above);
  }
}

}  // namespace
}  // namespace tw::ui::widgets
