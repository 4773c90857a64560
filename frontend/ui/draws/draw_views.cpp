/*
 * Builds the GTK widgets that show a lottery draw: its balls or result boxes, its prize table, the
 * details of one issue and the history row that opens onto them. A history row makes its number
 * widget at once but its details widget on the first opening, and that widget starts the request
 * for its issue while it is constructed. The number and details widgets each hold a coalescer
 * whose callback removes their children and builds them again, so a pointer to such a child is
 * good only until the next rebuild.
 */
#include "frontend/ui/draws/draw_views.h"

#include <algorithm>

#include "frontend/core/models/draws/code_form.h"
#include "frontend/core/utils/func.h"
#include "frontend/ui/painters/shapes.h"
#include "frontend/ui/widgets/balls.h"

namespace tw::ui::draws {

using utils::ID;

namespace {

// The built-in colours where no settings model is at hand (component checks).
Argb fallbackColor(int group) { return group == 0 ? 0xFFFF2828 : 0xFF1E90FF; }

// The label is managed, so the container it is packed into takes over its lifetime; a null cls
// adds no style class.
Gtk::Label* label(const std::string& text, const char* cls = nullptr) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  if (cls != nullptr) l->get_style_context()->add_class(cls);
  return l;
}

Gtk::FlowBox* ballRow(double spacing) {
  auto* f = Gtk::manage(new Gtk::FlowBox());
  f->set_selection_mode(Gtk::SELECTION_NONE);
  f->set_row_spacing(static_cast<guint>(spacing));
  f->set_column_spacing(static_cast<guint>(spacing));
  f->set_homogeneous(false);
  // A FlowBox breaks after 7 children by default; 40 lets a full keno draw of 20 stay on one line
  // where the width allows.
  f->set_max_children_per_line(40);
  f->set_halign(Gtk::ALIGN_START);
  return f;
}

}  // namespace

CodeButtonWidget::CodeButtonWidget(models::SettingsModel* settings, ID game, std::string code, double width)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6), settings_(settings), game_(game), code_(std::move(code)), width_(width) {
  set_name("tw-code-buttons");
  build();
  // Without a settings model the colours are constants, so there is nothing to watch and the first
  // build stays.
  if (settings_ != nullptr) {
    watch_ = std::make_unique<models::RefreshCoalescer>(*settings_, [this] { build(); });
  }
}

CodeButtonWidget::~CodeButtonWidget() = default;

Argb CodeButtonWidget::color(ID game, int group) const {
  return settings_ != nullptr ? settings_->getBallColor(game, group) : fallbackColor(group);
}

// Runs from the constructor and again on settings changes. It starts from an empty box, because
// everything it makes is packed anew and would otherwise stand beside the old balls.
void CodeButtonWidget::build() {
  for (auto* c : get_children()) remove(*c);
  const DisplayForm form = displayForm(game_);
  if (form == DisplayForm::ResultBoxes) {
    auto* row = ballRow(1);
    // The box colour is looked up under the game that resultBoxColorGame() returns, not always
    // under game_ itself. There is no second zone here, so its shown colour is 0.
    const Argb c = color(resultBoxColorGame(game_), 0);
    shown_ = {c, 0};
    const auto results = Code::fromString(code_).first;
    for (const auto& r : results) row->add(*Gtk::manage(new widgets::BallRectangle(c, 18, 30, r)));
    // Keeps the boxes from wrapping early: 9 results ask for 9 on a line, while more than 14 ask
    // for only 14 and may wrap.
    row->set_min_children_per_line(static_cast<guint>(std::min<std::size_t>(results.size(), 14)));
    row->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
    show_all();
    return;
  }
  Code code;
  std::optional<std::string> test;
  Argb first = 0, second = 0xFF2196F3;
  if (form == DisplayForm::ThreeD || form == DisplayForm::P3) {
    if (form == DisplayForm::ThreeD) {
      auto t = splitThreeD(code_);
      code = t.code;
      test = t.test;
    } else {
      code = Code::fromString(code_);
    }
    // The colour follows the pattern of the digits, so the code has to be parsed first. The second
    // colour keeps its initial value in these forms.
    first = color(game_, patternGroup(code));
  } else {
    code = Code::fromString(code_);
    first = color(game_, 0);
    second = color(game_, 1);
  }
  shown_ = {first, second};
  double size = 31;
  Gtk::FlowBox* row = ballRow(4);
  // Keno is recognised by its 20 first-zone numbers, not by the game. The layout picks the ball
  // size, and for two rows the minimum and maximum are both 10, which forces two lines of ten.
  if (code.first.size() == 20) {
    const auto layout = kenoLayout(width_, static_cast<double>(Gdk::Screen::get_default()->get_width()));
    size = layout.ball;
    if (layout.twoRows) {
      row = ballRow(3);
      row->set_max_children_per_line(10);
      row->set_min_children_per_line(10);
      row->set_margin_top(4);
      row->set_margin_bottom(4);
    }
  }
  for (const auto& n : code.first) row->add(*widgets::Ball(first, size, n));
  for (const auto& n : code.second) row->add(*widgets::Ball(second, size, n));
  // One line as long as it fits: at least the numbers of a two-zone draw.
  const std::size_t count = code.first.size() + code.second.size();
  // The two-row keno layout already has a minimum of 10 and is left alone. Otherwise 6 + 1 numbers
  // give a minimum of 7, and 20 keno numbers on one row give 10.
  if (row->get_min_children_per_line() < 10) {
    row->set_min_children_per_line(static_cast<guint>(std::min<std::size_t>(count, 10)));
  }
  pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
  if (test) {
    auto* t = label("试机号：" + *test, "dim-label");
    t->set_name("tw-test-numbers");
    pack_start(*t, Gtk::PACK_SHRINK);
  }
  show_all();
}

// Row 0 holds the heads and the levels follow from row 1 in their given order, so an empty list
// leaves the heads alone. A kenoPlay above 0 passes the names through kenoLevelName(); 0 shows
// them as they are.
Gtk::Widget* prizeTable(const std::vector<LevelElement>& levels, int kenoPlay) {
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_name("tw-prize-table");
  grid->set_column_spacing(36);
  grid->set_row_spacing(4);
  grid->set_halign(Gtk::ALIGN_CENTER);
  const char* heads[] = {"奖项", "🀄奖注数", "🀄\uFE0F奖金额(元)"};
  for (int c = 0; c < 3; ++c) grid->attach(*label(heads[c]), c, 0);
  int r = 1;
  for (const auto& l : levels) {
    auto* name = label(kenoPlay > 0 ? kenoLevelName(l.n, kenoPlay) : l.n);
    auto* count = label(unitText(static_cast<double>(l.c)));
    count->set_tooltip_text(exactCount(l.c));
    count->set_halign(Gtk::ALIGN_END);
    auto* prize = label(unitText(l.b));
    prize->set_tooltip_text(exactPrize(l.b));
    prize->set_halign(Gtk::ALIGN_END);
    grid->attach(*name, 0, r);
    grid->attach(*count, 1, r);
    grid->attach(*prize, 2, r);
    ++r;
  }
  return grid;
}

Kl8Details::Kl8Details(std::vector<LevelElement> levels)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), levels_(std::move(levels)) {
  set_name("tw-kl8-details");
  chips_.set_selection_mode(Gtk::SELECTION_NONE);
  chips_.set_halign(Gtk::ALIGN_CENTER);
  // Two balanced rows of five.
  chips_.set_min_children_per_line(5);
  chips_.set_max_children_per_line(5);
  chips_.set_homogeneous(true);
  // Counting down with five chips a line puts 10 to 6 on the first line and 5 to 1 on the second.
  for (int n = 10; n >= 1; --n) {
    auto* b = Gtk::manage(new Gtk::ToggleButton("选" + std::to_string(n)));
    b->set_name("tw-kl8-play-" + std::to_string(n));
    b->get_style_context()->add_class("circular");
    // Set before the handler is connected, so marking the initial play does not run it.
    b->set_active(n == play_);
    // Makes the chips act as a radio group. set_active() emits clicked again whenever it changes a
    // chip, and setting_ stops those nested calls from choosing another play. A click on the chip
    // already chosen switches it off, and the loop switches it back on.
    b->signal_clicked().connect([this, n, b] {
      if (setting_) return;
      play_ = n;
      setting_ = true;
      for (auto* t : buttons_) t->set_active(t == b);
      setting_ = false;
      showTable();
    });
    buttons_.push_back(b);
    chips_.add(*b);
  }
  pack_start(chips_, Gtk::PACK_SHRINK);
  showTable();
}

// Replaces the table with one for play_, so play_ has to be set before the call. The first call,
// from the constructor, has no old table to remove.
void Kl8Details::showTable() {
  if (table_ != nullptr) remove(*table_);
  table_ = prizeTable(kenoLevels(levels_, play_), play_);
  pack_start(*table_, Gtk::PACK_SHRINK);
  show_all();
}

// Worked out afresh from the levels and play_ with the same calls as showTable(), not read back
// from the labels.
std::vector<std::string> Kl8Details::shown() const {
  std::vector<std::string> names;
  for (const auto& l : kenoLevels(levels_, play_)) names.push_back(kenoLevelName(l.n, play_));
  return names;
}

CodeDetailsWidget::CodeDetailsWidget(ID game, std::int64_t issue, services::RpcCaller& via)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), game_(game), model_(via) {
  set_name("tw-code-details");
  // The watcher exists before the request is made, so changes of the model during the load reach
  // refresh(). The direct call at the end draws the present state without waiting for a
  // notification.
  watch_ = std::make_unique<models::RefreshCoalescer>(model_, [this] { refresh(); });
  load_.emplace(model_.getCodeDetails(game, issue));
  refresh();
}

CodeDetailsWidget::~CodeDetailsWidget() { model_.dispose(); }

void CodeDetailsWidget::refresh() {
  for (auto* c : get_children()) remove(*c);
  // The keno view was among the children just removed, so the pointer is cleared before anyone can
  // read it through keno().
  keno_ = nullptr;
  if (model_.busy()) {
    auto* s = Gtk::manage(new Gtk::Spinner());
    s->start();
    pack_start(*s, Gtk::PACK_SHRINK);
  } else if (!model_.details()) {
    auto* l = label("暂无数据");
    l->set_name("tw-details-empty");
    pack_start(*l, Gtk::PACK_SHRINK);
  } else {
    const auto& d = *model_.details();
    std::string line;
    // Amounts of 0 or less are left out; with neither amount the label is still packed, with empty
    // text.
    if (d.s > 0) line += "销量：" + unitText(static_cast<double>(d.s)) + " 元";
    if (d.b > 0) line += "  滚存：" + unitText(static_cast<double>(d.b)) + " 元";
    auto* top = label(line);
    top->set_name("tw-details-sales");
    pack_start(*top, Gtk::PACK_SHRINK);
    if (!d.l.empty()) {
      if (game_ == ID::IdKl8) {
        keno_ = Gtk::manage(new Kl8Details(d.l));
        pack_start(*keno_, Gtk::PACK_SHRINK);
      } else {
        pack_start(*prizeTable(d.l), Gtk::PACK_SHRINK);
      }
    }
  }
  show_all();
}

CodeHisPanel::CodeHisPanel(models::SettingsModel* settings, services::RpcCaller& via, const LotInfo& info,
                           bool startExpanded, std::function<void(bool)> onExpansionChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), info_(info), via_(via), onChanged_(std::move(onExpansionChanged)) {
  set_name("tw-his-row-" + std::to_string(info.issue));
  get_style_context()->add_class("tw-his-row");
  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 9));
  auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  title->set_size_request(180, -1);
  title->pack_start(*label(std::to_string(info.issue) + "期"), Gtk::PACK_SHRINK);
  title->pack_start(*label(info.date), Gtk::PACK_SHRINK);
  head->pack_start(*title, Gtk::PACK_SHRINK);
  head->pack_start(*Gtk::manage(new CodeButtonWidget(settings, info.id, info.code)), Gtk::PACK_EXPAND_WIDGET);
  header_.add(*head);
  header_.set_relief(Gtk::RELIEF_NONE);
  header_.set_name("tw-his-head-" + std::to_string(info.issue));
  // expanded() reads the revealer's target, not the progress of its 200 ms slide, so a second
  // click during the animation reverses it correctly. Only clicks are reported to onChanged_; the
  // initial state and outside calls of setExpanded() are not.
  header_.signal_clicked().connect([this] {
    setExpanded(!expanded());
    if (onChanged_) onChanged_(expanded());
  });
  revealer_.set_transition_duration(200);
  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(revealer_, Gtk::PACK_SHRINK);
  setExpanded(startExpanded);
}

// The details are made on the first opening and kept when the row closes, so opening it again
// sends no new request.
void CodeHisPanel::setExpanded(bool on) {
  if (on && details_ == nullptr) {
    details_ = Gtk::manage(new CodeDetailsWidget(info_.id, info_.issue, via_));
    revealer_.add(*details_);
    details_->show_all();
  }
  revealer_.set_reveal_child(on);
}

IssueTile::IssueTile(const HisCode& code) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  set_name("tw-issue-tile-" + std::to_string(code.i));
  auto* issue = label(std::to_string(code.i) + "期");
  auto* date = label(issueTileDate(code.d), "tw-body");
  for (auto* l : {issue, date}) {
    l->set_valign(Gtk::ALIGN_BASELINE);
    pack_start(*l, Gtk::PACK_SHRINK);
  }
  set_baseline_position(Gtk::BASELINE_POSITION_BOTTOM);
  show_all_children();
}

namespace {

// Drops the alpha byte, so 0xFFFF2828 becomes "#FF2828": seven characters and the terminator fill
// the buffer exactly.
std::string hex(Argb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

}  // namespace

DualTextWidget::DualTextWidget(const std::string& caption, const std::string& value, Argb valueColor, Argb background)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), box_(background) {
  get_style_context()->add_class("tw-dual-text");
  auto* top = label(caption, "dim-label");
  pack_start(*top, Gtk::PACK_SHRINK);
  auto* v = Gtk::manage(new Gtk::Label());
  // The value goes into markup, so it is escaped; a bare "<" or "&" in it would make the markup
  // invalid.
  v->set_markup("<span foreground='" + hex(valueColor) + "'>" + Glib::Markup::escape_text(value).raw() + "</span>");
  v->set_margin_start(8);
  v->set_margin_end(8);
  v->set_margin_top(2);
  v->set_margin_bottom(2);
  box_.pack_start(*v, Gtk::PACK_SHRINK);
  box_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(box_, Gtk::PACK_SHRINK);
  show_all_children();
}

// The background is painted before the base class draws the children; the other way round it would
// cover the value.
bool DualTextWidget::ValueBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  cairo_t* c = cr->cobj();
  painters::roundedRect(c, {0, 0, w, h}, widgets::Corners::all(8));
  painters::setSource(c, fill_);
  cairo_fill(c);
  return Gtk::Box::on_draw(cr);
}

}  // namespace tw::ui::draws
