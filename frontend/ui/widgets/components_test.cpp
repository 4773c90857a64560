// Component checks of the painted shared components: each in a real window on
// a private Xvfb, driven through the X server, and a gallery of all of them
// kept as a screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "frontend/core/models/settings_model.h"
#include "frontend/core/utils/func.h"
#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/balls.h"
#include "frontend/ui/widgets/boxes.h"
#include "frontend/ui/widgets/connectors.h"
#include "frontend/ui/widgets/data_table.h"
#include "frontend/ui/widgets/list_pieces.h"
#include "frontend/ui/widgets/overflow_view.h"
#include "frontend/ui/widgets/small_views.h"
#include "tests/support/component.h"

namespace tw::ui::widgets {
namespace {

using namespace std::chrono_literals;
using testing::ComponentWindow;
using testing::PumpUntil;

// Labels ask for this height as a minimum, so a header row is exactly 24 pixels high while the
// font fits in it. The zero-row test relies on that.
constexpr int kRowHeight = 24;
constexpr int kColumns = 10;
// Ten columns of 60 make 600 pixels, while a 400-pixel window leaves at most 320 beside the
// 80-pixel left column, so the right side has room to scroll sideways.
constexpr int kColumnWidth = 60;

// The label is managed, so the container it is packed into owns it. The table callbacks need a
// fresh one on each call, since a widget has only one parent.
Gtk::Label* cellLabel(const std::string& text, int width) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  l->set_size_request(width, kRowHeight);
  return l;
}

// Describes a table through callbacks, which the table calls while it is being built. No separator
// is set, so rows touch and 50 of them take about 50 * 24 = 1200 pixels.
HorizontalDataTable::Config tableConfig(int rows) {
  HorizontalDataTable::Config c;
  c.leftWidth = 80;
  c.rightWidth = kColumns * kColumnWidth;
  c.rows = rows;
  c.headers = [] {
    std::vector<Gtk::Widget*> h{cellLabel("期号", 80)};
    // The first header goes to the fixed column and the other ten to the right side, so this order
    // must match the split made by the table.
    for (int i = 0; i < kColumns; ++i) h.push_back(cellLabel("列" + std::to_string(i + 1), kColumnWidth));
    return h;
  };
  c.leftCell = [](int row) { return cellLabel(std::to_string(2025001 + row), 80); };
  c.rightCell = [](int row) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    // The remainder keeps each number between 1 and 33 and shifts it by 7 from row to row: row 0
    // starts at 1, row 1 at 8, and row 4 wraps to 1 at its sixth cell (28 + 5 = 33).
    for (int i = 0; i < kColumns; ++i) line->pack_start(*cellLabel(std::to_string((row * 7 + i) % 33 + 1), kColumnWidth), Gtk::PACK_SHRINK);
    return line;
  };
  c.divider = [] { return Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)); };
  return c;
}

double value(Gtk::ScrolledWindow& w) { return w.get_vadjustment()->get_value(); }

// Scrolls the left list down, then back to the top, then the right list down, and each time waits
// for the other list to reach the same offset. The end of scrolling is awaited separately, because
// it is only announced after a quiet time.
TEST(HorizontalDataTable, WheelOnEitherSideMovesBothListsToTheSameOffset) {
  ComponentWindow w(400, 300);
  int changes = 0;
  auto config = tableConfig(50);
  // The counter is captured by reference and declared before the table, so it outlives the
  // callback that uses it.
  config.onScrollChanged = [&] { ++changes; };
  HorizontalDataTable table(config);
  w.show(table);
  // 50 rows of 24 give about 1200 pixels. Without a range well beyond the window the wheel would
  // have nothing to move.
  ASSERT_GT(table.leftList().get_vadjustment()->get_upper(), 1000);

  auto [lx, ly] = w.centreOf(table.leftList());
  w.input().wheel(lx, ly, 3);
  // Equal offsets alone would already hold at 0, so the condition also asks that the list has
  // moved.
  ASSERT_TRUE(PumpUntil([&] { return value(table.leftList()) > 0 && value(table.rightList()) == value(table.leftList()); }))
      << value(table.leftList()) << " " << value(table.rightList());
  // Settled: the leader has stopped and the follower stands at its offset.
  ASSERT_TRUE(PumpUntil([&] { return !table.manager().scrolling(); }));
  // Compared again after the end notification, since the end of a scroll could still shift one of
  // the lists.
  EXPECT_DOUBLE_EQ(value(table.rightList()), value(table.leftList()));
  EXPECT_DOUBLE_EQ(table.scrollModel().verticalOffset(), value(table.leftList()));
  EXPECT_GT(changes, 0);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "scrolled.png"));

  // Ten steps up are more than the three steps down, so the list is stopped by its upper end and
  // must stand at exactly 0.
  w.input().wheel(lx, ly, -10);
  ASSERT_TRUE(PumpUntil([&] { return value(table.leftList()) == 0 && value(table.rightList()) == 0; }));
  // The left list's scroll has to be over before the right one is tried, so that the next wheel
  // input begins a scroll of its own.
  ASSERT_TRUE(PumpUntil([&] { return !table.manager().scrolling(); }));

  // The right rows lead the same way.
  auto [rx, ry] = w.centreOf(table.rightList());
  w.input().wheel(rx, ry, 2);
  ASSERT_TRUE(PumpUntil([&] { return value(table.rightList()) > 0 && value(table.leftList()) == value(table.rightList()); }));
  ASSERT_TRUE(PumpUntil([&] { return !table.manager().scrolling(); }));
  EXPECT_DOUBLE_EQ(value(table.leftList()), value(table.rightList()));
}

// Compares header positions in window coordinates before and after a sideways scroll: the right
// header has to move by the scrolled distance and the left one not at all.
TEST(HorizontalDataTable, SidewaysScrollingMovesTheRightHeaderWithItsColumns) {
  ComponentWindow w(400, 300);
  HorizontalDataTable table(tableConfig(50));
  w.show(table);
  // Translating the header's own origin into the window gives its position on screen, including
  // the shift made by the scrolled parent.
  auto headerX = [&](Gtk::Widget& h) {
    int x = 0, y = 0;
    h.translate_coordinates(w.window(), 0, 0, x, y);
    return x;
  };
  int leftBefore = headerX(table.leftHeader()), rightBefore = headerX(table.rightHeader());
  auto [rx, ry] = w.centreOf(table.rightList());
  w.input().wheelSideways(rx, ry, 4);
  ASSERT_TRUE(PumpUntil([&] { return table.sideways().get_hadjustment()->get_value() > 0; }));
  // The wait above ends at the first movement, so this gives the scroll and the layout time to
  // come to rest before positions are read.
  testing::Pump(300ms);
  double moved = table.sideways().get_hadjustment()->get_value();
  // Scrolling right by 120 puts the header 120 pixels further left. Widget positions are whole
  // numbers, hence the cast.
  EXPECT_EQ(headerX(table.rightHeader()), rightBefore - static_cast<int>(moved));
  EXPECT_EQ(headerX(table.leftHeader()), leftBefore) << "the fixed column stays";
  EXPECT_DOUBLE_EQ(table.scrollModel().horizontalOffset(), moved);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "sideways.png"));
}

// With no rows the cell callbacks are not called, but headers and dividers are still built, since
// they do not depend on the row count.
TEST(HorizontalDataTable, ZeroRowsShowsTheHeadersAndDividersOnly) {
  ComponentWindow w(400, 200);
  HorizontalDataTable table(tableConfig(0));
  w.show(table);
  EXPECT_TRUE(table.leftHeader().get_mapped());
  EXPECT_TRUE(table.rightHeader().get_mapped());
  EXPECT_EQ(table.leftHeader().get_allocated_height(), kRowHeight);
  // An adjustment whose upper bound equals its page size has no distance to scroll.
  EXPECT_DOUBLE_EQ(table.leftList().get_vadjustment()->get_upper(), table.leftList().get_vadjustment()->get_page_size());
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "empty.png"));
}

// Clicks the tile twice with a rebuild in between. The tile keeps its own state: a configuration
// that repeats the old value false must not undo the toggle made by the user.
TEST(SelectableColorTile, AClickTogglesAndReports) {
  ComponentWindow w(120, 120);
  // Keeps each report in order, so the test sees both how many there were and which value each
  // carried.
  std::vector<bool> reported;
  SelectableColorTile tile({0xFFF44336, 40, 40, "08", 0, 0xFFFFFFFF, false,
                            [&](bool s) { reported.push_back(s); }, 0xFF2196F3, 1.5});
  w.show(tile);
  auto [x, y] = w.centreOf(tile);
  w.input().click(x, y);
  ASSERT_TRUE(PumpUntil([&] { return reported.size() == 1; }));
  EXPECT_TRUE(reported[0]);
  EXPECT_TRUE(tile.selected());
  // The pointer still rests on the tile after the click.
  EXPECT_TRUE(tile.hovered());
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "selected.png"));
  // The owner rebuilds with its unchanged selected: the toggle stays.
  tile.configure({0xFFF44336, 40, 40, "08", 0, 0xFFFFFFFF, false, [&](bool s) { reported.push_back(s); }, 0xFF2196F3, 1.5});
  EXPECT_TRUE(tile.selected());
  // The pointer position is still valid, because the rebuild kept the tile's size at 40 by 40.
  w.input().click(x, y);
  ASSERT_TRUE(PumpUntil([&] { return reported.size() == 2; }));
  // The second report is false because the toggle started from the kept true. Had the rebuild
  // reset the tile, this click would have reported true.
  EXPECT_FALSE(reported[1]);
  EXPECT_FALSE(tile.selected());
}

// The arrow takes no click itself: the button around it flips the direction and passes it on, and
// the arrow then animates from 0 to half a turn.
TEST(SortArrow, AClickOnTheHeaderTurnsTheArrowHalfATurn) {
  ComponentWindow w(120, 80);
  Gtk::Button header;
  SortArrow arrow(true);
  header.add(arrow);
  bool ascending = true;
  header.signal_clicked().connect([&] {
    ascending = !ascending;
    arrow.setAscending(ascending);
  });
  w.show(header);
  EXPECT_DOUBLE_EQ(arrow.angle(), 0);
  auto [x, y] = w.centreOf(header);
  w.input().click(x, y);
  ASSERT_TRUE(PumpUntil([&] { return !ascending; }));
  // The wait above returns as soon as the handler has flipped the flag, which is while the turn is
  // still running.
  EXPECT_TRUE(arrow.animating());
  ASSERT_TRUE(PumpUntil([&] { return !arrow.animating(); }, 2s));
  // Half a turn is pi radians. The animation has to end on the target itself, so only rounding
  // error is allowed.
  EXPECT_NEAR(arrow.angle(), std::numbers::pi, 1e-9);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "descending.png"));
}

// A prefix and a number, without the operator+ that GCC 12 warns about.
std::string countText(const char* prefix, int n) {
  std::string text = prefix;
  text.append(std::to_string(n));
  return text;
}

// A chip of the overflow rows.
Gtk::Label* chip(const std::string& text) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  // Six chips ask for at least 6 * 40 = 240 pixels, more than the narrow gallery row of 150 has,
  // so some of them must be hidden there.
  l->set_size_request(40, 24);
  return l;
}

// Builds all the components into one grid, with captions in column 0 and samples in column 1, then
// shows it and checks the samples whose pointers were kept. Checks on sizes, hidden chips and
// painted lines have to come after the window is shown, because layout and drawing produce them.
TEST(Gallery, OneOfEachComponent) {
  ComponentWindow w(900, 760);
  models::SettingsModel settings;
  const Argb red = settings.getBallColor(utils::ID::IdSsq, 0), blue = settings.getBallColor(utils::ID::IdSsq, 1);
  Gtk::Grid grid;
  grid.set_row_spacing(8);
  grid.set_column_spacing(12);
  grid.set_border_width(8);
  int row = 0;
  // Places the caption in the current row without advancing it. The attach call that ends each
  // section does so with row++, so every caption needs exactly one such call after it.
  auto caption = [&](const std::string& text) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_xalign(0);
    grid.attach(*l, 0, row, 1, 1);
  };

  caption("号码球");
  auto* balls = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  for (const char* n : {"03", "11", "17", "24", "29", "33"}) balls->pack_start(*Ball(red, 28, n), Gtk::PACK_SHRINK);
  balls->pack_start(*Ball(blue, 28, "09"), Gtk::PACK_SHRINK);
  // Starts from the normal look and changes only the shape, shadow and border, so this sample also
  // covers the non-round drawing.
  painters::CodeBallLook square = ballLook(blue, 28, "5");
  square.circle = false;
  square.elevation = 2;
  square.borderColor = 0xFF0D47A1;
  balls->pack_start(*Gtk::manage(new CodeBall(square)), Gtk::PACK_SHRINK);
  balls->pack_start(*BallRed("7"), Gtk::PACK_SHRINK);
  balls->pack_start(*BallBlue("12"), Gtk::PACK_SHRINK);
  auto* rect = Gtk::manage(new BallRectangle(red, 28, 28, "06", 0, 0xFFFFFFFF, true));
  balls->pack_start(*rect, Gtk::PACK_SHRINK);
  // Eight full-width characters at 28 / 1.8, about 15.6, would need roughly 124 pixels. Only 60
  // are given, so the text has to shrink, as checked below.
  auto* shrinking = Gtk::manage(new BallText(60, 28, "一二三四五六七八", 0, 0xFF000000));
  balls->pack_start(*shrinking, Gtk::PACK_SHRINK);
  balls->pack_start(*Gtk::manage(new Logo(28)), Gtk::PACK_SHRINK);
  auto* noLogo = Gtk::manage(new LotAvatar(utils::ID::Id11x5, 28));
  balls->pack_start(*noLogo, Gtk::PACK_SHRINK);
  grid.attach(*balls, 1, row++, 1, 1);

  caption("标签框");
  auto* boxContent = Gtk::manage(new Gtk::Label("热号 冷号 温号"));
  boxContent->set_size_request(300, 40);
  LabelBox::Config lc;
  lc.caption = "遗漏统计";
  lc.badge = "新";
  lc.bottomCaption = "近30期";
  lc.first = lc.last = true;
  lc.margin = Insets{};
  auto* labelBox = Gtk::manage(new LabelBox(*boxContent, lc));
  // Aligning to the start keeps the sample at its own width. By default it would be stretched over
  // the whole grid column, which the wide table makes much wider.
  labelBox->set_halign(Gtk::ALIGN_START);
  grid.attach(*labelBox, 1, row++, 1, 1);

  caption("卡片");
  auto* cards = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  for (int i = 0; i < 3; ++i) {
    auto* text = Gtk::manage(new Gtk::Label("第" + std::to_string(i + 1) + "张"));
    text->set_size_request(200, 24);
    // Only the outer cards carry the first and last flags, so the middle one shows the look with
    // neither.
    cards->pack_start(*Gtk::manage(new CardBox(*text, {Insets{0, 1, 0, 1}, i == 0, i == 2, 0, std::nullopt})),
                      Gtk::PACK_SHRINK);
  }
  cards->set_halign(Gtk::ALIGN_START);
  grid.attach(*cards, 1, row++, 1, 1);

  caption("色带");
  // A third of 90 by 20 is 600 pixels, which leaves a wide margin over the 300 yellow pixels asked
  // for below.
  auto* bands = Gtk::manage(new ColorBands({0xFF4CAF50, 0xFFFFEB3B, 0xFFF44336}, Corners::all(6)));
  bands->set_size_request(90, 20);
  bands->set_halign(Gtk::ALIGN_START);
  grid.attach(*bands, 1, row++, 1, 1);

  caption("溢出行");
  auto* rows = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  std::vector<OverflowView*> overflows;
  std::vector<Gtk::Label*> indicators;
  // The order matters: index 0 is the wide row and index 1 the narrow one in both vectors, and the
  // checks at the end use these indices.
  for (int width : {300, 150}) {
    std::vector<Gtk::Widget*> chips;
    for (int i = 0; i < 6; ++i) chips.push_back(chip(std::to_string(i + 1) + "号"));
    auto* more = Gtk::manage(new Gtk::Label());
    // The label pointer is captured by value, since the loop variable is gone when the callback
    // runs. The label itself is managed and lives in the widget tree.
    auto* view = Gtk::manage(new OverflowView(chips, *more, [more](int hidden) { more->set_text(countText("+", hidden)); }));
    view->set_size_request(width, -1);
    view->set_halign(Gtk::ALIGN_START);
    rows->pack_start(*view, Gtk::PACK_SHRINK);
    overflows.push_back(view);
    indicators.push_back(more);
  }
  grid.attach(*rows, 1, row++, 1, 1);

  caption("宫格");
  std::vector<Gtk::Widget*> tiles;
  for (int i = 0; i < 7; ++i) tiles.push_back(Ball(utils::chartColor(i), 24, std::to_string(i)));
  // At least 70 pixels per tile in 220 allow three columns of about 73.3. Four would get only 55
  // each, so seven tiles make lines of 3, 3 and 1.
  auto* wrap = Gtk::manage(new WrapAuto(70, tiles));
  wrap->set_size_request(220, -1);
  wrap->set_halign(Gtk::ALIGN_START);
  grid.attach(*wrap, 1, row++, 1, 1);

  caption("表格");
  auto* table = Gtk::manage(new HorizontalDataTable(tableConfig(50)));
  table->set_size_request(420, 120);
  table->set_halign(Gtk::ALIGN_START);
  grid.attach(*table, 1, row++, 1, 1);

  caption("连线");
  auto* cellsGrid = Gtk::manage(new Gtk::Grid());
  // Pairs of column and row, in the order in which the line runs: from (3, 3) to (4, 4) and on to
  // (3, 5).
  std::vector<std::pair<int, int>> marks{{3, 3}, {4, 4}, {3, 5}};
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 7; ++c) {
      auto* l = Gtk::manage(new Gtk::Label(r < 2 || c < 2 ? "·" : ""));
      l->set_size_request(20, 20);
      // The widget that goes into the grid: the plain label, or for a marked cell the element
      // wrapped around it. The label then already has a parent and must not be attached itself.
      Gtk::Widget* cell = l;
      for (std::size_t m = 0; m < marks.size(); ++m) {
        // The column comes first here, as in the list of marks.
        if (marks[m] != std::make_pair(c, r)) continue;
        ArrowLink link;
        link.id = countText("m", int(m));
        // Each mark points to the next, m0 to m1 and m1 to m2. The last has no target, so three
        // marks give two lines.
        if (m + 1 < marks.size()) link.target = countText("m", int(m + 1));
        link.color = red;
        l->set_text("●");
        cell = Gtk::manage(new ArrowElement(*l, link));
      }
      cellsGrid->attach(*cell, c, r, 1, 1);
    }
  }
  auto* connectors = Gtk::manage(new ArrowContainer(*cellsGrid));
  connectors->set_halign(Gtk::ALIGN_START);
  grid.attach(*connectors, 1, row++, 1, 1);

  caption("二维码 / 走势");
  auto* side = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  auto* qr = Gtk::manage(new PrettyQr(84, "tallywise 2025001 03 11 17 24 29 33 + 09"));
  side->pack_start(*qr, Gtk::PACK_SHRINK);
  auto* spark = Gtk::manage(new Sparkline({3, 8, 2, 9, 4, 6, 1, 7}, red));
  spark->set_size_request(160, 36);
  spark->set_valign(Gtk::ALIGN_CENTER);
  side->pack_start(*spark, Gtk::PACK_SHRINK);
  auto* title = Gtk::manage(new GradientText("渐变标题", painters::Gradient::linear({0xFFF44336, 0xFF2196F3})));
  side->pack_start(*title, Gtk::PACK_SHRINK);
  // The first colour is repeated at the end, so the sweep closes on the colour it began with.
  auto* swept = Gtk::manage(new GradientText("扫", painters::Gradient::sweep({0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFF44336})));
  side->pack_start(*swept, Gtk::PACK_SHRINK);
  // The font size is given as 21 / 2.1 = 10, the value checked below. The longer chip further down
  // passes 0 and is expected to end up at 10 as well.
  auto* chipText = Gtk::manage(new ChipText("30 期", 21, 21 / 2.1, withOpacity(painters::Theme::current().colors.secondary, 0.6)));
  side->pack_start(*chipText, Gtk::PACK_SHRINK);
  auto* longCaption = Gtk::manage(new ChipText("1234567890 期", 18, 0, 0xFF000000));
  longCaption->set_max_width_chars(3);  // a place narrower than the caption
  side->pack_start(*longCaption, Gtk::PACK_SHRINK);
  auto* arrow = Gtk::manage(new SortArrow(false));
  side->pack_start(*arrow, Gtk::PACK_SHRINK);
  SelectableColorTile::Config tc;
  tc.color = blue;
  tc.label = "16";
  tc.fontSize = 0.51 * 40;
  tc.labelColor = 0xFFFFFFFF;
  tc.selected = true;
  side->pack_start(*Gtk::manage(new SelectableColorTile(tc)), Gtk::PACK_SHRINK);
  grid.attach(*side, 1, row++, 1, 1);

  // Everything is shown at once, so each cell of the connector grid is mapped and has registered
  // itself before the lines are painted.
  w.show(grid);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "gallery.png"));

  // The overflow rows: the narrow one hides more, and each indicator tells its count.
  const auto& wide = overflows[0]->layout();
  const auto& narrow = overflows[1]->layout();
  // Both rows hold the same six chips, so the difference in hidden ones comes from the width
  // alone.
  EXPECT_GT(narrow.hidden, wide.hidden);
  EXPECT_TRUE(narrow.indicator);
  EXPECT_EQ(indicators[1]->get_text(), countText("+", narrow.hidden));
  int shownChips = 0;
  // The indicator is a child of the view too and must not be counted. Hidden chips remain children
  // and differ only in their child-visible flag.
  for (auto* child : overflows[1]->children()) shownChips += child != indicators[1] && child->get_child_visible();
  EXPECT_EQ(shownChips, 6 - narrow.hidden);
  // Two lines between the three marked cells.
  EXPECT_EQ(connectors->painted().size(), 2u);
  // The flat number cell and the bands in their exact colours, the QR's dark modules.
  EXPECT_GT(testing::countPixels(w.window(), red), 300);
  EXPECT_GT(testing::countPixels(w.window(), 0xFFFFEB3B), 300);
  EXPECT_GT(testing::countPixels(w.window(), 0xFF000000), 1000);
  EXPECT_FALSE(noLogo->hasPicture());
  // The upper bound is the unshrunk size of about 15.6, and the lower one keeps the text from
  // shrinking to nothing.
  EXPECT_LT(shrinking->drawnFontSize(), 28 / 1.8);
  EXPECT_GE(shrinking->drawnFontSize(), 3);
  EXPECT_DOUBLE_EQ(chipText->fontSize(), 10);
  EXPECT_DOUBLE_EQ(longCaption->fontSize(), 10);
  // The limit of three characters, set on this chip only, is what cuts its caption. The other chip
  // has its full width.
  EXPECT_TRUE(longCaption->get_layout()->is_ellipsized()) << "a caption wider than its place ends in an ellipsis";
  EXPECT_FALSE(chipText->get_layout()->is_ellipsized());
  // The wrap: three tiles of 220 / 3 on a line.
  EXPECT_EQ(wrap->line(220).columns, 3);
  EXPECT_NEAR(tiles[1]->get_allocated_width(), 220.0 / 3, 1);
  // The same QR text is not encoded again.
  int encodes = qr->encodes();
  qr->setData("tallywise 2025001 03 11 17 24 29 33 + 09");
  EXPECT_EQ(qr->encodes(), encodes);
  qr->setData("another text");
  EXPECT_EQ(qr->encodes(), encodes + 1);
}

// Changes colour and shape together and samples one pixel before and after. The look must not
// jump: a change is under way at once and ends by itself.
TEST(CodeBall, AChangeOfLookMovesOver200ms) {
  ComponentWindow w(80, 80);
  CodeBall ball(ballLook(0xFFF44336, 40, "8"));
  w.show(ball);
  auto [x, y] = w.centreOf(ball);
  int ox = 0, oy = 0;
  // The pointer coordinates are relative to the screen and the pixel reader wants them relative to
  // the window, so the window's origin is subtracted.
  w.window().get_window()->get_origin(ox, oy);
  // Sampling 12 pixels below the centre avoids the middle of the digit and stays inside the ball,
  // whose radius is 20.
  auto centre = [&] { return testing::pixelAt(w.window(), x - ox, y - oy + 12); };
  Argb red = centre();
  auto blue = ballLook(0xFF2196F3, 40, "8");
  blue.circle = false;
  ball.setLook(blue);
  EXPECT_TRUE(ball.changing());
  ASSERT_TRUE(PumpUntil([&] { return !ball.changing(); }, 2s));
  // Lets the final frame be painted before the pixel is read, since the end of the change alone
  // does not put it on screen.
  w.settle();
  Argb after = centre();
  EXPECT_NE(after, red);
  // The lowest byte is blue and the third one red. The new colour 0xFF2196F3 has 243 against 33,
  // the old one 54 against 244.
  EXPECT_GT(after & 255, (after >> 16) & 255) << "blue now";
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "changed.png"));
}

// Both captions switch one shared state: the upper one turns the highlight on and the lower one
// turns it off again.
TEST(LabelBox, AClickOnEitherCaptionTogglesTheHighlight) {
  ComponentWindow w(360, 160);
  Gtk::Label content("内容");
  content.set_size_request(300, 60);
  LabelBox::Config config;
  config.caption = "标题";
  config.bottomCaption = "底部";
  LabelBox box(content, config);
  w.show(box);
  const Argb primary = painters::Theme::current().colors.primary;
  // The captions may already use the primary colour, so the highlight is measured as an increase
  // over this count.
  int before = testing::countPixels(w.window(), primary);
  auto [x, y] = w.centreOf(box.caption());
  w.input().click(x, y);
  ASSERT_TRUE(PumpUntil([&] { return box.highlighted(); }));
  w.settle();
  // Even a border one pixel wide around content of 300 by 60 has about 2 * (300 + 60) = 720
  // pixels.
  EXPECT_GT(testing::countPixels(w.window(), primary), before + 300) << "the border in the full primary colour";
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "highlighted.png"));
  // The bottom caption is returned as a pointer, so the test stops here before using it if there
  // is none.
  ASSERT_NE(box.bottomCaption(), nullptr);
  auto [bx, by] = w.centreOf(*box.bottomCaption());
  w.input().click(bx, by);
  ASSERT_TRUE(PumpUntil([&] { return !box.highlighted(); }));
}

// Two elements share the identifier b. Entering and leaving happen through mapping, so the test
// adds and removes them in the shown window and looks at the registry and the painted lines after
// each step.
TEST(ArrowContainer, CellsRegisterWhileShownAndTheLastOfAnIdStays) {
  ComponentWindow w(200, 200);
  Gtk::Fixed cells;
  ArrowContainer container(cells);
  Gtk::Label a("a"), b("b"), b2("b2");
  ArrowLink from;
  from.id = "a";
  from.target = "b";
  ArrowLink to;
  to.id = "b";
  ArrowElement ea(a, from), eb(b, to), eb2(b2, to);
  for (auto* e : {&ea, &eb, &eb2}) e->set_size_request(20, 20);
  cells.put(ea, 60, 60);
  cells.put(eb, 120, 120);
  w.show(container);
  // The third element has no parent yet, so it was never mapped and has not registered.
  EXPECT_EQ(container.registry().size(), 2u);
  EXPECT_EQ(container.painted().size(), 1u);
  cells.put(eb2, 160, 100);
  // The window is already shown, so a widget added later has to be shown itself. Only then is it
  // mapped and registered under b.
  eb2.show_all();
  w.settle();
  EXPECT_EQ(ea.container(), &container);
  EXPECT_EQ(container.registry().size(), 2u) << "one entry per identifier";
  ASSERT_EQ(container.painted().size(), 1u);
  // The first b spans x from 120 to 140 and the second from 160 to 180, so an end beyond 140 can
  // only belong to the second.
  EXPECT_GT(container.painted()[0].to.x, 140) << "the line goes to the last registered";
  // Removing the element unmaps it and so makes it leave. It asks the registry to remove its own
  // entry, which must not drop the one that has since taken its place under b.
  cells.remove(eb);
  w.settle();
  ASSERT_EQ(container.painted().size(), 1u) << "the first leaving keeps the entry";
  cells.remove(eb2);
  w.settle();
  EXPECT_TRUE(container.painted().empty()) << "a missing target draws nothing";
  // Leaving also clears the element's container pointer, so it can be placed in another container
  // later.
  EXPECT_EQ(eb2.container(), nullptr);
}

TEST(LotAvatar, ShowsTheBundledLogoOrNothing) {
  // The folder is a static setting shared by all avatars in the process, so it is set before any
  // is made and set again at the end.
  LotAvatar::setAssetsFolder(TW_BUNDLE_ASSETS);
  ComponentWindow w(200, 60);
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 4);
  LotAvatar ssq(utils::ID::IdSsq), kl8(utils::ID::IdKl8), pool(utils::ID::IdZc14), none(utils::ID::Id11x5),
      play(utils::ID::IdDcSpf);
  // The order fixes the places read below: each avatar takes 36 pixels plus 4 of spacing, so
  // number n starts at n * 40.
  for (auto* a : {&ssq, &kl8, &pool, &none, &play}) row.pack_start(*a, Gtk::PACK_SHRINK);
  w.show(row);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "logos.png"));
  EXPECT_TRUE(ssq.hasPicture());
  EXPECT_TRUE(kl8.hasPicture());
  EXPECT_TRUE(pool.hasPicture());
  EXPECT_FALSE(none.hasPicture());
  EXPECT_FALSE(play.hasPicture());
  EXPECT_EQ(ssq.get_allocated_width(), 36);
  // The logo's colour inside its rounded square, the window's background at its corner.
  auto [x, y] = w.centreOf(ssq);
  EXPECT_NE(testing::pixelAt(w.window(), 4, y), testing::pixelAt(w.window(), 0, 0));
  // 3 * 40 + 18 = 138 is the middle of the fourth avatar, which has no picture and must show the
  // plain window background.
  EXPECT_EQ(testing::pixelAt(w.window(), 0, 0), testing::pixelAt(w.window(), 3 * 40 + 18, y)) << "game 12 shows nothing";
  LotAvatar::setAssetsFolder("");
}

// Puts the smaller list parts into one column, checks their colours by counting pixels, and then
// checks the error text and that the ball list overflows.
TEST(Gallery, ListPieces) {
  ComponentWindow w(420, 360);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  VelvetDrawerHeader header("tallywise");
  column.pack_start(header, Gtk::PACK_SHRINK);
  // The first search text occurs twice and the second once, so the sample covers repeated matches
  // as well as several terms.
  SubstringHighlight found("双色球 第2025001期 双色球复式", {"双色", "复式"}, 0xFFF44336);
  column.pack_start(found, Gtk::PACK_SHRINK);
  // Twelve balls of 28 pixels need 336 even without separators, more than the 300 given, so the
  // list has to scroll sideways.
  ScrollbarListView list(12, [](int i) { return Ball(utils::chartColor(i), 28, std::to_string(i + 1)); },
                         [](int) { return Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)); });
  list.set_size_request(300, 48);
  list.set_halign(Gtk::ALIGN_START);
  column.pack_start(list, Gtk::PACK_SHRINK);
  auto* remove = AnimatedSwipeDeleteBackground();
  // Only the height is fixed. The width follows the column, so the background covers far more than
  // the 1000 pixels asked for below.
  remove->set_size_request(-1, 40);
  column.pack_start(*remove, Gtk::PACK_SHRINK);
  auto* rename = AnimatedSwipeRenameBackground();
  rename->set_size_request(-1, 40);
  column.pack_start(*rename, Gtk::PACK_SHRINK);
  ListTileError error(jsonrpc2::RpcError(-32000, "服务未连接"));
  column.pack_start(error, Gtk::PACK_SHRINK);
  w.show(column);
  ASSERT_TRUE(w.screenshot(testing::CurrentTestName(), "list_pieces.png"));
  const auto& scheme = painters::Theme::current().colors;
  EXPECT_GT(testing::countPixels(w.window(), scheme.primary), 1000) << "the drawer header";
  EXPECT_GT(testing::countPixels(w.window(), scheme.error), 1000) << "the delete background";
  EXPECT_GT(testing::countPixels(w.window(), 0xFFF44336), 20) << "the highlighted matches";
  // The tile shows the message behind its icon and leaves out the numeric code.
  EXPECT_EQ(error.get_text(), "💡 服务未连接");
  EXPECT_EQ(ListTileError::textOf(jsonrpc2::RpcError(1, "")), "💡 ");
  EXPECT_GT(list.get_hadjustment()->get_upper(), list.get_hadjustment()->get_page_size()) << "it scrolls sideways";
}

}  // namespace
}  // namespace tw::ui::widgets
