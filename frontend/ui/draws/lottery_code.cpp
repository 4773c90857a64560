/*
 * Shows one card per game from the model's list and rebuilds them all whenever the model reports a
 * change. The constructor lays out the fixed frame once, then starts loading; refresh() afterwards
 * replaces only the contents of body_, choosing between error text, spinner, empty notice and
 * cards. panels_ holds plain pointers to the panels inside those cards, so it is cleared and
 * refilled together with them. The colour drawer is separate: its tiles read and write the
 * settings model directly and watch it themselves, so they do not go through the page's model.
 */
#include "frontend/ui/draws/lottery_code.h"

#include "frontend/core/models/draws/code_form.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/draws/draw_views.h"
#include "frontend/ui/widgets/colour_pickers.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/sections.h"

namespace tw::ui::draws {

using utils::ID;


// The orientation is fixed here from the width passed in: a wide panel puts the names beside the
// balls, a narrow one stacks them. Nothing later turns it round, so a new width takes effect only
// through a new panel.
LotteryCodePanel::LotteryCodePanel(models::SettingsModel* settings, const LotInfo& info, bool arrow, double width)
    : Gtk::Box(panelWide(width) ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("tw-last-" + std::string(utils::memberName(info.id)));
  auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  // Beside the balls the name column asks for 220 pixels. Stacked, it takes the panel's width up
  // to 300, so a stacked panel of 400 gives 300.
  names->set_size_request(std::min(300.0, panelWide(width) ? 220.0 : width), -1);
  auto* title = Gtk::manage(new Gtk::Label(std::string(utils::displayName(info.id))));
  title->set_halign(Gtk::ALIGN_START);
  title->get_style_context()->add_class("tw-title");
  auto* sub = Gtk::manage(new Gtk::Label(std::to_string(info.issue) + "期 " + info.date));
  sub->set_halign(Gtk::ALIGN_START);
  sub->get_style_context()->add_class("dim-label");
  names->pack_start(*title, Gtk::PACK_SHRINK);
  names->pack_start(*sub, Gtk::PACK_SHRINK);
  pack_start(*names, Gtk::PACK_SHRINK);
  // The balls are told to fit the width less 260 in either orientation: 1000 leaves 740, and 400,
  // the least that refresh() passes, leaves 140.
  balls_ = Gtk::manage(new CodeButtonWidget(settings, info.id, info.code, width - 260));
  pack_start(*balls_, Gtk::PACK_EXPAND_WIDGET);
  if (panelChevron(width, arrow)) {
    pack_end(*Gtk::manage(new Gtk::Image("go-next-symbolic", Gtk::ICON_SIZE_BUTTON)), Gtk::PACK_SHRINK);
  }
}

// The order at the end matters: the watcher is in place before the load begins, and refresh() runs
// once by hand so that the page has content, normally the spinner, before the first notification
// arrives.
LotteryCode::LotteryCode(AppContext& app) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), app_(app), model_(app.rpc, app.session) {
  set_name("tw-lottery-code");
  get_style_context()->add_class("tw-page");
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  auto* colors = Gtk::manage(new Gtk::Button("号码颜色"));
  colors->set_name("tw-code-colors");
  colors->signal_clicked().connect([this] { openColors(); });
  bar->pack_end(*colors, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_name("tw-last-scroll");
  // The cards, then always last the data-source tip.
  column_.pack_start(body_, Gtk::PACK_SHRINK);
  column_.pack_start(*widgets::TipTile(), Gtk::PACK_SHRINK);
  scroll_.add(column_);
  overlay_.add(scroll_);
  top_.set_name("tw-last-top");
  top_.set_image_from_icon_name("go-top-symbolic", Gtk::ICON_SIZE_BUTTON);
  top_.set_tooltip_text("返回顶部");
  top_.get_style_context()->add_class("tw-primary-button");
  top_.set_halign(Gtk::ALIGN_END);
  top_.set_valign(Gtk::ALIGN_END);
  top_.set_margin_end(16);
  top_.set_margin_bottom(16);
  // Keeps the show_all() at the end of the constructor from revealing the button; from then on
  // onScroll() alone decides whether it is visible.
  top_.set_no_show_all(true);
  top_.signal_clicked().connect([this] { scroll_.get_vadjustment()->set_value(0); });
  overlay_.add_overlay(top_);
  scroll_.get_vadjustment()->signal_value_changed().connect([this] { onScroll(); });
  // The adjustment also signals when its range or page size changes, as after a window resize or a
  // rebuilt list. The button has to be judged again then, even though the position may not have
  // moved.
  scroll_.get_vadjustment()->signal_changed().connect([this] { onScroll(); });
  pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
  watch_ = std::make_unique<models::RefreshCoalescer>(model_, [this] { refresh(); }, app.scheduler);
  // The task is kept in a member so that it outlasts the constructor.
  init_.emplace(model_.init());
  refresh();
  show_all();
}

// Members are destroyed only after this body has run, so without the explicit reset the watcher
// would still be attached to the model while dispose() runs.
LotteryCode::~LotteryCode() {
  watch_.reset();
  model_.dispose();
}

void LotteryCode::onScroll() {
  auto adj = scroll_.get_vadjustment();
  // Shown once the list has scrolled by one visible height.
  const bool on = adj->get_page_size() > 0 && adj->get_value() >= adj->get_page_size();
  if (on == backTop_) return;
  backTop_ = on;
  top_.set_visible(on);
}

// Rebuilds body_ from the model's present state. An error is tested first and so hides a list that
// is already loaded; a list that is absent means still loading, which is different from one that
// is present but empty.
void LotteryCode::refresh() {
  // The children are managed, so taking them out of the box frees them. The pointers in panels_
  // are stale from here on and must be cleared before anything reads them.
  for (auto* c : body_.get_children()) body_.remove(*c);
  panels_.clear();
  if (model_.hasError()) {
    auto* l = Gtk::manage(new Gtk::Label(model_.error().value_or("")));
    l->set_name("tw-last-error");
    l->set_justify(Gtk::JUSTIFY_CENTER);
    l->set_vexpand(true);
    body_.pack_start(*l, Gtk::PACK_EXPAND_WIDGET);
  } else if (!model_.list()) {
    auto* s = Gtk::manage(new Gtk::Spinner());
    s->start();
    s->set_vexpand(true);
    body_.pack_start(*s, Gtk::PACK_EXPAND_WIDGET);
  } else if (model_.list()->empty()) {
    body_.pack_start(*Gtk::manage(new Gtk::Label("暂无数据")), Gtk::PACK_EXPAND_WIDGET);
  } else {
    // A widget that has no allocation yet reports a width of 1, so the first build assumes 1000. A
    // real width of 300 is raised to 400 and one of 900 is used as it is. All cards of one refresh
    // share this width.
    const double width = std::max(400, get_allocated_width() > 1 ? get_allocated_width() : 1000);
    for (const auto& last : *model_.list()) {
      auto* card = Gtk::manage(new Gtk::Button());
      card->set_relief(Gtk::RELIEF_NONE);
      card->set_name("tw-last-card-" + std::string(utils::memberName(last.i)));
      auto* overlay = Gtk::manage(new Gtk::Overlay());
      // Pushed in list order, one for each card, because probeState() matches panels to draws by
      // index.
      auto* panel = Gtk::manage(new LotteryCodePanel(app_.settings, last.toInfo(), true, width));
      panels_.push_back(panel);
      overlay->add(*panel);
      if (auto tip = model_.tip(last.i)) {
        auto* badge = Gtk::manage(new Gtk::Label(*tip));
        badge->set_name("tw-last-today");
        badge->get_style_context()->add_class("tw-badge");
        badge->set_halign(Gtk::ALIGN_END);
        badge->set_valign(Gtk::ALIGN_START);
        overlay->add_overlay(*badge);
      }
      card->add(*overlay);
      const ID game = last.i;
      // The address of the context's pointer is captured, not its value, so each click uses the
      // navigator of that moment and does nothing while there is none.
      Navigator** nav = &app_.navigator;
      card->signal_clicked().connect([nav, game] {
        if (*nav != nullptr) (*nav)->push("/lot_code_his", json::value(std::string(utils::memberName(game)))).detach();
      });
      body_.pack_start(*card, Gtk::PACK_SHRINK);
    }
  }
  body_.show_all();
}

namespace {

// One colour group's tile: the label and a sample ball in the group's
// colour; a picked colour is stored at once. Rebuilt on every settings change.
class BallColorWidget : public Gtk::Box {
 public:
  // Draws itself once at the end of the constructor, then again through the watcher. Picking a
  // colour therefore only has to store it: the settings change comes back as a build() that reads
  // the new colour.
  BallColorWidget(models::SettingsModel& settings, ID game, int group, std::string label)
      : settings_(settings), game_(game), group_(group), label_(std::move(label)) {
    set_name("tw-color-" + std::string(utils::memberName(game)) + "-" + std::to_string(group));
    set_size_request(145, -1);
    watch_ = std::make_unique<models::RefreshCoalescer>(settings_, [this] { build(); });
    build();
  }

 private:
  void build() {
    for (auto* c : get_children()) remove(*c);
    auto* title = Gtk::manage(new Gtk::Label(label_));
    title->set_xalign(0);
    auto* picker = Gtk::manage(new widgets::BallColorPicker(
        settings_.getBallColor(game_, group_), *title,
        [s = &settings_, g = game_, k = group_](theme::Argb c) { s->putBallColor(g, k, c); }, widgets::hostOf(this)));
    pack_start(*picker, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }

  models::SettingsModel& settings_;
  ID game_;
  int group_;
  std::string label_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
};

}  // namespace

// Does nothing when the page is not inside an overlay host or the context has no settings. The
// handlers inside the drawer hold the settings, the host and the drawer, never this page.
void LotteryCode::openColors() {
  auto* host = widgets::hostOf(this);
  if (host == nullptr || app_.settings == nullptr) return;
  auto* settings = app_.settings;
  auto* drawer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  drawer->set_name("tw-color-drawer");
  drawer->set_border_width(12);
  auto* head = Gtk::manage(new Gtk::Label("号码颜色"));
  head->get_style_context()->add_class("tw-dialog-title");
  head->set_xalign(0);
  drawer->pack_start(*head, Gtk::PACK_SHRINK);
  auto* cards = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  for (ID game : colorCardGames(settings->active())) {
    widgets::ExpansionWidget::Options o;
    o.title = std::string(utils::displayName(game));
    o.card = true;
    // The body is handed over as a function, and it captures the settings and the game by value so
    // that it stays valid after this loop has moved on.
    o.body = [settings, game] {
      auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      body->pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
      auto* wrap = Gtk::manage(new Gtk::FlowBox());
      wrap->set_selection_mode(Gtk::SELECTION_NONE);
      wrap->set_max_children_per_line(4);
      const auto& labels = colorGroupLabels(game);
      // The position of a label is also the group number under which its colour is read and
      // stored, so reordering the labels would attach stored colours to other groups.
      for (std::size_t g = 0; g < labels.size(); ++g) {
        wrap->add(*Gtk::manage(new BallColorWidget(*settings, game, static_cast<int>(g), labels[g])));
      }
      body->pack_start(*wrap, Gtk::PACK_SHRINK);
      body->show_all();
      return body;
    };
    auto* card = Gtk::manage(new widgets::ExpansionWidget(std::move(o)));
    card->set_name("tw-color-card-" + std::string(utils::memberName(game)));
    cards->pack_start(*card, Gtk::PACK_SHRINK);
  }
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Lets the drawer grow with its cards up to the 520 pixels set below, after which they scroll.
  // Without it a scrolled window asks for little more than its minimum height.
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(520);
  scroll->add(*cards);
  drawer->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  auto* reset = Gtk::manage(new Gtk::Button("重置"));
  reset->set_name("tw-color-reset");
  reset->set_image_from_icon_name("edit-undo-symbolic", Gtk::ICON_SIZE_BUTTON);
  reset->set_always_show_image(true);
  reset->set_halign(Gtk::ALIGN_START);
  reset->signal_clicked().connect([settings, host, drawer] {
    settings->resetBallColor();
    host->closeDialog(drawer);
  });
  drawer->pack_start(*reset, Gtk::PACK_SHRINK);
  drawer->show_all();
  host->openDialog(drawer, true, 720).detach();
}

boost::json::object LotteryCode::probeState() const {
  boost::json::array games;
  if (model_.list()) {
    for (std::size_t k = 0; k < model_.list()->size(); ++k) {
      const auto& l = (*model_.list())[k];
      boost::json::array colors;
      // Panels are rebuilt by a later refresh, so the model may already hold more draws than there
      // are panels. With 5 draws and 3 panels the last two report an empty colour list instead of
      // reading past the end.
      if (k < panels_.size()) {
        const auto [first, second] = panels_[k]->balls().shownColors();
        colors = {first, second};
      }
      games.push_back(boost::json::object{{"game", utils::memberName(l.i)},
                                          {"issue", l.v.i},
                                          {"code", l.v.c},
                                          {"today", model_.tip(l.i).has_value()},
                                          {"colors", colors}});
    }
  }
  return {{"screen", "LotteryCode"},
          {"busy", model_.busy()},
          {"backTop", backTop_},
          {"error", model_.hasError() ? model_.error().value_or("") : ""},
          {"games", games}};
}

}  // namespace tw::ui::draws
