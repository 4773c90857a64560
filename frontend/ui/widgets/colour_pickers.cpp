/*
 * Lets the user pick a colour from swatches, a hue ring and a row of shades, or a ball size from
 * sample balls. Taps on a swatch or the ring go to ColourPanel::choose, which stores the colour,
 * refreshes the shades where needed and calls the owner back; the swatches ask the panel for its
 * colour on each draw. BallColorPicker::open puts such a panel in a dialog and reports the result
 * after OK, while showBallSizePicker reports straight from the tap. Both dialogs are coroutines
 * that wait on the overlay host.
 */
#include "frontend/ui/widgets/colour_pickers.h"

#include <cmath>
#include <string>

#include "frontend/core/widgets/colour_swatches.h"
#include "frontend/core/widgets/number_fields.h"
#include "frontend/ui/widgets/balls.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

namespace {

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, theme::Argb c) {
  // The top byte, alpha, is dropped: 0xFF4CAF50 gives 76, 175 and 80, each over 255.
  cr->set_source_rgb(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}


std::string hexName(theme::Argb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", c & 0xFFFFFF);
  return buf;
}

// One square swatch; the chosen one carries a ring.
class Swatch : public Gtk::DrawingArea {
 public:
  // chosen is a question asked on each draw, not a stored flag, so the ring moves to another
  // swatch with a redraw and no rebuild.
  Swatch(theme::Argb c, int size, std::function<bool(theme::Argb)> chosen, std::function<void(theme::Argb)> tap)
      : c_(c), size_(size), chosen_(std::move(chosen)), tap_(std::move(tap)) {
    set_size_request(size, size);
    set_name("tw-swatch-" + hexName(c));
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double r = 6, w = size_, h = size_;
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    setSource(cr, c_);
    cr->fill();
    if (chosen_ && chosen_(c_)) {
      cr->set_source_rgb(1, 1, 1);
      cr->set_line_width(3);
      cr->arc(w / 2, h / 2, w / 4, 0, 2 * M_PI);
      cr->stroke();
    }
    return true;
  }
  bool on_button_release_event(GdkEventButton* e) override {
    if (e->button == 1 && tap_) tap_(c_);
    return true;
  }

 private:
  theme::Argb c_;
  int size_;
  std::function<bool(theme::Argb)> chosen_;
  std::function<void(theme::Argb)> tap_;
};

// The hue ring: diameter 190, ring width 16; a tap on the ring picks its hue.
class ColourWheel : public Gtk::DrawingArea {
 public:
  explicit ColourWheel(std::function<void(theme::Argb)> tap) : tap_(std::move(tap)) {
    set_size_request(190, 190);
    set_name("tw-colour-wheel");
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double cx = 95, cy = 95, outer = 95, width = 16;
    for (int d = 0; d < 360; ++d) {
      setSource(cr, wheelColour(d));
      // Cairo's angle 0 points right and grows clockwise on screen, so minus 90 puts degree 0 at
      // the top. The extra 0.01 radians overlap the next segment and hide the seam.
      double a0 = (d - 90) * M_PI / 180, a1 = (d - 89) * M_PI / 180 + 0.01;
      cr->arc(cx, cy, outer, a0, a1);
      // Runs back along the inner edge, radius 79, so that closing the path makes a piece of the
      // ring and not a wedge.
      cr->arc_negative(cx, cy, outer - width, a1, a0);
      cr->close_path();
      cr->fill();
    }
    return true;
  }
  bool on_button_release_event(GdkEventButton* e) override {
    double dx = e->x - 95, dy = e->y - 95;
    double dist = std::hypot(dx, dy);
    // Clicks in the hole or outside the ring are taken but pick nothing.
    if (dist < 95 - 16 || dist > 95) return true;
    // Adding 90 undoes the turn made in on_draw: a click right of the centre gives 90, one below
    // it 180. Up and to the left atan2 can give -135, so wheelColour gets -45; its input runs from
    // -90 to 270.
    double deg = std::atan2(dy, dx) * 180 / M_PI + 90;
    if (tap_) tap_(wheelColour(deg));
    return true;
  }

 private:
  std::function<void(theme::Argb)> tap_;
};

}  // namespace

ColourPanel::ColourPanel(theme::Argb colour, bool full, std::function<void(theme::Argb)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), colour_(colour), full_(full), onChanged_(std::move(onChanged)) {
  set_name("tw-colour-panel");
  int size = full ? 40 : 36;
  // The short form is one set of swatches without tabs or shades, and leaves before those are
  // built.
  if (!full) {
    pack_start(*swatches(primarySwatches(), size, "tw-primary-swatches"), Gtk::PACK_SHRINK);
    show_all_children();
    return;
  }
  stack_.add(*swatches(primarySwatches(), size, "tw-primary-swatches"), "primary", "主色");
  stack_.add(*swatches(accentSwatches(), size, "tw-accent-swatches"), "accent", "强调色");
  auto* wheel = Gtk::manage(new ColourWheel([this](theme::Argb c) { choose(c, false); }));
  wheel->set_halign(Gtk::ALIGN_CENTER);
  stack_.add(*wheel, "wheel", "色轮");
  switcher_.set_stack(stack_);
  switcher_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(switcher_, Gtk::PACK_SHRINK);
  pack_start(stack_, Gtk::PACK_SHRINK);
  shades_ = Gtk::manage(new Gtk::FlowBox());
  shades_->set_name("tw-shade-swatches");
  shades_->set_selection_mode(Gtk::SELECTION_NONE);
  shades_->set_column_spacing(4);
  shades_->set_row_spacing(4);
  shades_->set_min_children_per_line(10);
  pack_start(*shades_, Gtk::PACK_SHRINK);
  fillShades();
  show_all_children();
}

Gtk::FlowBox* ColourPanel::swatches(const std::vector<theme::Argb>& colours, int size, const std::string& name) {
  auto* box = Gtk::manage(new Gtk::FlowBox());
  box->set_name(name);
  box->set_selection_mode(Gtk::SELECTION_NONE);
  box->set_column_spacing(4);
  box->set_row_spacing(4);
  box->set_homogeneous(true);
  box->set_max_children_per_line(8);
  for (theme::Argb c : colours) {
    box->add(*Gtk::manage(new Swatch(
        c, size, [this](theme::Argb x) { return x == colour_; }, [this](theme::Argb x) { choose(x, false); })));
  }
  return box;
}

void ColourPanel::fillShades() {
  if (shades_ == nullptr) return;
  for (auto* child : shades_->get_children()) shades_->remove(*child);
  for (theme::Argb c : shadesOf(colour_)) {
    shades_->add(*Gtk::manage(new Swatch(
        c, 28, [this](theme::Argb x) { return x == colour_; }, [this](theme::Argb x) { choose(x, true); })));
  }
  shades_->show_all();
}

// fromShades also keeps the row from being rebuilt while one of its own swatches is still handling
// the click.
void ColourPanel::choose(theme::Argb c, bool fromShades) {
  // Stored before fillShades, which builds the row from colour_ and marks the shade equal to it.
  colour_ = c;
  // A shade keeps its row; a new swatch brings its own shades.
  if (!fromShades) fillShades();
  // Redraws the children with the panel, so the old ring goes and the new one shows.
  queue_draw();
  if (onChanged_) onChanged_(c);
}

BallColorPicker::BallColorPicker(theme::Argb colour, Gtk::Widget& title, std::function<void(theme::Argb)> onChanged,
                                 OverlayHost* host)
    : picker_(colour), onChanged_(std::move(onChanged)), host_(host) {
  set_name("tw-ball-colour");
  row_.set_border_width(8);
  row_.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
  auto* ball = Ball(colour, 31, "中");
  ball->set_name("tw-ball-colour-sample");
  row_.pack_end(*ball, Gtk::PACK_SHRINK);
  add(row_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_release_event().connect([this](GdkEventButton*) {
    // The handler cannot wait for the dialog, so the task is detached and goes on after it
    // returns.
    open().detach();
    return true;
  });
  show_all_children();
}

async::Task<void> BallColorPicker::open() {
  OverlayHost* host = host_ ? host_ : OverlayHost::app();
  if (host == nullptr) co_return;
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  box->set_name("tw-colour-dialog");
  box->set_margin_start(16), box->set_margin_end(16), box->set_margin_top(16), box->set_margin_bottom(12);
  // The dialog's choice lives here until OK, and survives a cancel.
  auto* panel = Gtk::manage(new ColourPanel(picker_, true, [this](theme::Argb c) { picker_ = c; }));
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  // The panel takes its natural height up to 420 and scrolls beyond that.
  scroll->set_max_content_height(420);
  scroll->add(*panel);
  box->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* ok = textButton("确定", "tw-dialog-confirm");
  auto* cancel = textButton("取消", "tw-dialog-cancel");
  buttons->pack_end(*ok, Gtk::PACK_SHRINK);
  buttons->pack_end(*cancel, Gtk::PACK_SHRINK);
  box->pack_start(*buttons, Gtk::PACK_SHRINK);
  // OK closes with a value and cancel without one, which is how the test after the wait tells them
  // apart.
  ok->signal_clicked().connect([host, box] { host->closeDialog(box, json::value(true)); });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  box->show_all();
  auto r = co_await host->openDialog(box, true, 480);
  if (r && onChanged_) onChanged_(picker_);
}

async::Task<void> showBallSizePicker(OverlayHost* host, int size, std::function<void(int)> onChanged) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  box->set_name("tw-ball-size-dialog");
  box->set_margin_start(16), box->set_margin_end(16), box->set_margin_top(16), box->set_margin_bottom(16);
  auto* title = Gtk::manage(new Gtk::Label("号码球 - 尺寸"));
  title->get_style_context()->add_class("tw-dialog-title");
  title->set_xalign(0);
  box->pack_start(*title, Gtk::PACK_SHRINK);
  auto* wrap = Gtk::manage(new Gtk::FlowBox());
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_column_spacing(3);
  wrap->set_row_spacing(3);
  wrap->set_halign(Gtk::ALIGN_CENTER);
  wrap->set_max_children_per_line(7);
  for (int s : ballSizes()) {
    bool current = s == size;
    // The current size shows a tick on green in place of its number; a size not in ballSizes()
    // marks none.
    auto* ball = Ball(current ? 0xFF4CAF50 : 0xFFFF5722, s, current ? "✔" : std::to_string(s));
    // The ball listens for no clicks itself, so an event box around it takes them.
    auto* tap = Gtk::manage(new Gtk::EventBox());
    tap->set_name("tw-ball-size-" + std::to_string(s));
    tap->add(*ball);
    tap->set_valign(Gtk::ALIGN_CENTER);
    tap->set_halign(Gtk::ALIGN_CENTER);
    // Holds its own copies of s and onChanged, because it runs after the loop has ended. Tapping
    // the current size reports it too.
    tap->signal_button_release_event().connect([host, box, s, onChanged](GdkEventButton*) {
      if (onChanged) onChanged(s);
      host->closeDialog(box);
      return true;
    });
    wrap->add(*tap);
  }
  box->pack_start(*wrap, Gtk::PACK_SHRINK);
  box->show_all();
  // The result is not needed: a tap has already reported its size before closing.
  co_await host->openDialog(box, true, 480);
}

}  // namespace tw::ui::widgets
