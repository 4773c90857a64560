/*
 * Implements tiles that each own a model fetching draws through an RpcCaller. A constructor
 * attaches a RefreshCoalescer to the model and then starts the load, and model changes lead back
 * to refresh, which rebuilds the changing widgets from what the model holds at that moment. The
 * tile for a chosen issue embeds either a history row or a whole latest-draw tile, which has a
 * model and a fetch of its own. Destructors drop the watcher before they dispose the model.
 */
#include "frontend/ui/draws/draw_tiles.h"

#include "frontend/ui/draws/lottery_code.h"
#include "frontend/ui/widgets/boxes.h"

namespace tw::ui::draws {

using utils::ID;

namespace {

Gtk::Label* small(const std::string& text, const std::string& name) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  l->get_style_context()->add_class("dim-label");
  l->set_name(name);
  return l;
}

// The header both latest-draw cards share: an icon, "最新开奖", and at the
// right end what the card's draw is.
Gtk::Box* headerRow(Gtk::Box& side) {
  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* icon = Gtk::manage(new Gtk::Image("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON));
  icon->set_tooltip_text("截图");
  head->pack_start(*icon, Gtk::PACK_SHRINK);
  head->pack_start(*Gtk::manage(new Gtk::Label("最新开奖")), Gtk::PACK_SHRINK);
  head->pack_end(side, Gtk::PACK_SHRINK);
  return head;
}

// The outlined card with all four corners rounded.
widgets::CardBox* card(Gtk::Widget& content) {
  widgets::CardBox::Config c;
  c.first = c.last = true;
  return Gtk::manage(new widgets::CardBox(content, c));
}

void clear(Gtk::Container& box) {
  // get_children returns a separate list, so removing while looping is fine. Managed children are
  // destroyed once removed, so pointers kept to them are dead after this.
  for (auto* c : box.get_children()) box.remove(*c);
}

// The tile becomes the outlined card of its body, taps go to tap, the
// model's changes to refresh, and the one fetch starts.
template <class Model>
void startCard(Gtk::EventBox& tile, Gtk::Box& body, Model& model, std::unique_ptr<models::RefreshCoalescer>& watch,
               std::optional<async::Task<void>>& load, std::function<void()> refresh, std::function<void()> tap) {
  body.set_border_width(10);
  tile.add(*card(body));
  // An event box receives button releases only when its event mask asks for them.
  tile.add_events(Gdk::BUTTON_RELEASE_MASK);
  tile.signal_button_release_event().connect([tap](GdkEventButton*) {
    tap();
    // Marks the release as handled, so containers around the tile do not see it as well.
    return true;
  });
  // Watching starts before the fetch, so a change the model reports as soon as the load begins is
  // not missed.
  watch = std::make_unique<models::RefreshCoalescer>(model, std::move(refresh));
  load.emplace(model.update());
  tile.show_all();
}

}  // namespace

LastCodeTile::LastCodeTile(models::SettingsModel* settings, services::RpcCaller& via, ID game, bool kenoChart,
                           OpenGame onTap)
    : settings_(settings), kenoChart_(kenoChart), onTap_(std::move(onTap)), model_(game, via) {
  set_name("tw-last-tile-" + std::string(utils::memberName(game)));
  body_.set_size_request(-1, 96);
  body_.pack_start(*headerRow(side_), Gtk::PACK_SHRINK);
  body_.pack_start(numbers_, Gtk::PACK_SHRINK);
  startCard(*this, body_, model_, watch_, load_, [this] { refresh(); }, [this] {
    // Before the first draw has come a tap does nothing.
    if (model_.summary() && onTap_) onTap_(model_.game());
  });
}

LastCodeTile::~LastCodeTile() {
  // The watcher's callback points into this tile, so it goes first; whatever dispose triggers in
  // the model can then no longer reach refresh.
  watch_.reset();
  model_.dispose();
}

void LastCodeTile::refresh() {
  // side_ and numbers_ are members and stay in the card; only their children are replaced. Until a
  // draw has come both are empty and the card shows just its header.
  clear(side_);
  clear(numbers_);
  if (const auto& s = model_.summary()) {
    side_.pack_start(*small(std::to_string(s->issue) + "期", "tw-last-tile-issue"), Gtk::PACK_SHRINK);
    side_.pack_start(*small(s->date, "tw-last-tile-date"), Gtk::PACK_SHRINK);
    auto* balls = Gtk::manage(new CodeButtonWidget(settings_, s->id, s->code));
    balls->set_margin_bottom(8);
    numbers_.pack_start(*balls, Gtk::PACK_SHRINK);
  }
  // The keno hot-number chart (kenoChart_) comes with the charts.
  show_all();
}

LastCodeDcTile::LastCodeDcTile(services::RpcCaller& via, std::function<void()> onTap)
    : onTap_(std::move(onTap)), model_(via) {
  set_name("tw-last-dc-tile");
  body_.pack_start(*headerRow(side_), Gtk::PACK_SHRINK);
  counts_.set_selection_mode(Gtk::SELECTION_NONE);
  counts_.set_column_spacing(3);
  counts_.set_row_spacing(3);
  counts_.set_halign(Gtk::ALIGN_CENTER);
  // Equal minimum and maximum fix the row length, so the four counts always share one line.
  counts_.set_min_children_per_line(4);
  counts_.set_max_children_per_line(4);
  counts_.set_margin_top(6);
  body_.pack_start(counts_, Gtk::PACK_SHRINK);
  startCard(*this, body_, model_, watch_, load_, [this] { refresh(); }, [this] {
    if (onTap_) onTap_();
  });
}

LastCodeDcTile::~LastCodeDcTile() {
  watch_.reset();
  model_.dispose();
}

void LastCodeDcTile::refresh() {
  clear(side_);
  clear(counts_);
  // Without stats the counts stay empty and only the header is seen.
  if (const auto& s = model_.stats()) {
    side_.pack_start(*small(std::to_string(s->issue.i) + "期", "tw-last-dc-issue"), Gtk::PACK_SHRINK);
    side_.pack_start(*small(drawDateText(s->issue.d), "tw-last-dc-date"), Gtk::PACK_SHRINK);
    const struct {
      const char* caption;
      std::int64_t count;
      Argb color;
    } counts[] = {{"已开奖", s->result.opened, 0xFFE91E63},
                  {"胜", s->result.win, 0xFFF44336},
                  {"平", s->result.draw, 0xFF2196F3},
                  {"负", s->result.loss, 0xFF4CAF50}};
    for (const auto& c : counts) {
      // The value's own colour, faint, behind it.
      const Argb tint = (c.color & 0x00FFFFFFu) | 0x1F000000u;
      counts_.add(*Gtk::manage(new DualTextWidget(c.caption, std::to_string(c.count) + " 场", c.color, tint)));
    }
  }
  show_all();
}

CodeTile::CodeTile(models::SettingsModel* settings, services::RpcCaller& via, ID game, double width)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), settings_(settings), width_(width), model_(game, via) {
  set_name("tw-code-tile-" + std::string(utils::memberName(game)));
  // The size request takes whole pixels, so 412.5 asks for 412, while the panel later gets the
  // exact width.
  set_size_request(static_cast<int>(width), -1);
  watch_ = std::make_unique<models::RefreshCoalescer>(model_, [this] { refresh(); });
  load_.emplace(model_.update());
  // Fills the tile right away, normally with the spinner, instead of waiting for the model's first
  // change.
  refresh();
}

CodeTile::~CodeTile() {
  watch_.reset();
  model_.dispose();
}

void CodeTile::refresh() {
  // The whole tile is rebuilt on each change, so the spinner disappears with the arrival of a
  // summary.
  clear(*this);
  if (const auto& s = model_.summary()) {
    auto* frame = Gtk::manage(new Gtk::Frame());
    frame->set_shadow_type(Gtk::SHADOW_NONE);
    auto* panel = Gtk::manage(new LotteryCodePanel(settings_, *s, false, width_));
    panel->set_border_width(12);
    frame->add(*panel);
    pack_start(*frame, Gtk::PACK_SHRINK);
  } else {
    // A failed fetch keeps the spinner: the page makes the tile anew.
    auto* spin = Gtk::manage(new Gtk::Spinner());
    spin->set_size_request(21, 21);
    spin->start();
    pack_start(*spin, Gtk::PACK_SHRINK);
  }
  show_all();
}

CodeTileWidget::CodeTileWidget(models::SettingsModel* settings, services::RpcCaller& via, std::int64_t issue, ID game,
                               OpenGame onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      settings_(settings),
      via_(via),
      issue_(issue),
      game_(game),
      onTap_(std::move(onTap)),
      model_(via) {
  set_name("tw-code-tile-widget");
  watch_ = std::make_unique<models::RefreshCoalescer>(model_, [this] { refresh(); });
  // The issue and game come from members already set above; set later goes through the same load
  // call.
  load_.emplace(model_.load(game_, issue_));
  refresh();
}

CodeTileWidget::~CodeTileWidget() {
  watch_.reset();
  model_.dispose();
}

void CodeTileWidget::set(std::int64_t issue, ID game) {
  // An unchanged pair costs nothing, so a page can pass its current choice again without causing a
  // fetch.
  if (issue == issue_ && game == game_) return;
  issue_ = issue;
  game_ = game;
  load_.emplace(model_.load(game_, issue_));
  // Runs at once instead of waiting for the model to report, so that a change of game can swap the
  // latest-draw tile immediately.
  refresh();
}

// Chooses between the history row and the latest-draw tile. After a rebuild exactly one of row_
// and latest_ is set, and the early returns depend on that to tell what is on show.
void CodeTileWidget::refresh() {
  const auto info = model_.row();
  // Only a change of what is shown rebuilds: a tile already fetching stays.
  if (info && row_ != nullptr && row_->issue() == info->issue && row_->info().id == info->id) return;
  // Rebuilding would make a new LastCodeTile and fetch again. Going from issue 0 to an issue
  // without a row, in the same game, therefore stops here.
  if (!info && latest_ != nullptr && latest_->model().game() == game_) return;
  clear(*this);
  // clear has just destroyed the widgets these point to, so both are reset before one is assigned
  // again.
  row_ = nullptr;
  latest_ = nullptr;
  if (info) {
    // Whether the row is open is kept in the model and written back by the callback, so a row
    // built for another issue opens the way the last one was left.
    row_ = Gtk::manage(new CodeHisPanel(settings_, via_, *info, model_.expanded,
                                        [this](bool on) { model_.expanded = on; }));
    row_->set_border_width(6);
    // The card wraps the row, while row_ keeps pointing at the panel inside, whose issue and game
    // the check above compares.
    pack_start(*card(*row_), Gtk::PACK_SHRINK);
  } else {
    latest_ = Gtk::manage(new LastCodeTile(settings_, via_, game_, false, onTap_));
    pack_start(*latest_, Gtk::PACK_SHRINK);
  }
  show_all();
}

}  // namespace tw::ui::draws
