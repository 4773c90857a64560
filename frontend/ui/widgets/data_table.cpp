/*
 * Builds a table from a fixed left column and a right side that scrolls sideways as one piece,
 * each with its own vertical list of rows. A ListScroll on each list turns input and offset
 * changes into start, update and end notifications for the shared manager, through which the two
 * lists keep level. The model receives the offsets for the owner.
 */
#include "frontend/ui/widgets/data_table.h"

#include <cmath>

namespace tw::ui::widgets {

namespace {
// Rounds up so that a fractional width is not cut: 80.2 gives 81. Negative, infinite and NaN
// widths give 0, since casting them could be undefined or mean something else to GTK.
int pixels(double v) { return std::isfinite(v) && v > 0 ? static_cast<int>(std::ceil(v)) : 0; }
}  // namespace

HorizontalDataTable::ListScroll::ListScroll(HorizontalDataTable& table, Gtk::ScrolledWindow& window)
    : table_(table), window_(window) {
  // Ahead of the window's own handlers: input that scrolls this list.
  connections_.push_back(window_.signal_scroll_event().connect(
      [this](GdkEventScroll*) {
        userInput();
        return false;
      },
      false));
  connections_.push_back(window_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        userInput();
        return false;
      },
      false));
  connections_.push_back(window_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        // A long press without movement may already have ended the scroll, and a release alone
        // must not start another.
        if (active_) armEnd();
        return false;
      },
      false));
  connections_.push_back(window_.get_vadjustment()->signal_value_changed().connect([this] { moved(); }));
}

HorizontalDataTable::ListScroll::~ListScroll() {
  // The pending task captures this object, so it must not outlive it.
  table_.scheduler_.cancel(end_);
  for (auto& c : connections_) c.disconnect();
}

void HorizontalDataTable::ListScroll::userInput() {
  // Only the first input of a scroll sends a start. Further input just postpones the end.
  if (!active_) {
    active_ = true;
    table_.manager_.processNotification(ScrollNotification::start, this);
  }
  armEnd();
}

void HorizontalDataTable::ListScroll::moved() {
  // Offsets set by the program arrive here too. They are reported, but without preceding input
  // they arm no end.
  table_.manager_.processNotification(ScrollNotification::update, this);
  if (active_) armEnd();
}

void HorizontalDataTable::ListScroll::armEnd() {
  table_.scheduler_.cancel(end_);
  end_ = table_.scheduler_.schedule(kScrollEndQuiet, [this] {
    end_ = 0;
    // Cleared before the notification, so an offset change made while the end is handled does not
    // arm the timer again.
    active_ = false;
    table_.manager_.processNotification(ScrollNotification::end, this);
  });
}

HorizontalDataTable::HorizontalDataTable(Config config, async::Scheduler& scheduler)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), config_(std::move(config)), scheduler_(scheduler),
      model_(config_.onScrollChanged) {
  std::vector<Gtk::Widget*> headers = config_.headers ? config_.headers() : std::vector<Gtk::Widget*>{};
  if (!headers.empty()) leftHeader_.pack_start(*headers[0], Gtk::PACK_EXPAND_WIDGET);
  for (std::size_t i = 1; i < headers.size(); ++i) rightHeader_.pack_start(*headers[i], Gtk::PACK_SHRINK);

  for (int row = 0; row < config_.rows; ++row) {
    // Separators stand between rows, so 3 rows get 2. The callback runs once per side, because a
    // widget can have only one parent.
    if (row > 0 && config_.separator) {
      if (auto* s = config_.separator()) leftRows_.pack_start(*s, Gtk::PACK_SHRINK);
      if (auto* s = config_.separator()) rightRows_.pack_start(*s, Gtk::PACK_SHRINK);
    }
    if (config_.leftCell) {
      if (auto* c = config_.leftCell(row)) leftRows_.pack_start(*c, Gtk::PACK_SHRINK);
    }
    if (config_.rightCell) {
      if (auto* c = config_.rightCell(row)) rightRows_.pack_start(*c, Gtk::PACK_SHRINK);
    }
  }

  // Left: header, divider and rows, as wide as the fixed column.
  leftSide_.set_size_request(pixels(config_.leftWidth), -1);
  leftSide_.pack_start(leftHeader_, Gtk::PACK_SHRINK);
  if (config_.divider) {
    if (auto* d = config_.divider()) leftSide_.pack_start(*d, Gtk::PACK_SHRINK);
  }
  // The left list shows no scrollbar of its own but can still be scrolled.
  leftScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  leftScroll_.add(leftRows_);
  leftSide_.pack_start(leftScroll_, Gtk::PACK_EXPAND_WIDGET);

  // Right: one sideways scroll over the header row, the divider and the rows.
  rightSide_.set_size_request(pixels(config_.rightWidth), -1);
  rightSide_.pack_start(rightHeader_, Gtk::PACK_SHRINK);
  if (config_.divider) {
    if (auto* d = config_.divider()) rightSide_.pack_start(*d, Gtk::PACK_SHRINK);
  }
  // No sideways scrolling here: the rows keep their full width and the outer scroll moves them
  // together with the header.
  rightScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  rightScroll_.add(rightRows_);
  rightSide_.pack_start(rightScroll_, Gtk::PACK_EXPAND_WIDGET);
  horizontal_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  horizontal_.add(rightSide_);

  pack_start(leftSide_, Gtk::PACK_SHRINK);
  pack_start(horizontal_, Gtk::PACK_EXPAND_WIDGET);

  left_ = std::make_unique<ListScroll>(*this, leftScroll_);
  right_ = std::make_unique<ListScroll>(*this, rightScroll_);
  manager_.registerScrollController(left_.get());
  manager_.registerScrollController(right_.get());
  // Only the left list reports the vertical offset. When the right one leads, the left follows and
  // reports it, so the model is not told twice.
  connections_.push_back(leftScroll_.get_vadjustment()->signal_value_changed().connect(
      [this] { model_.setVerticalOffset(leftScroll_.get_vadjustment()->get_value()); }));
  connections_.push_back(horizontal_.get_hadjustment()->signal_value_changed().connect(
      [this] { model_.setHorizontalOffset(horizontal_.get_hadjustment()->get_value()); }));
}

HorizontalDataTable::~HorizontalDataTable() {
  for (auto& c : connections_) c.disconnect();
  // The manager holds plain pointers to both objects, so they are withdrawn before being
  // destroyed, while the lists and their adjustments still exist.
  manager_.unregisterScrollController(left_.get());
  manager_.unregisterScrollController(right_.get());
  left_.reset();
  right_.reset();
}

}  // namespace tw::ui::widgets
