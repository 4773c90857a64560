#include "frontend/ui/draws/lottery_code.h"

#include "frontend/core/models/draws/code_form.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/draws/draw_views.h"
#include "frontend/ui/widgets/message_box.h"

namespace tw::ui::draws {

using utils::ID;

namespace {

Gdk::RGBA rgba(Argb c) {
  Gdk::RGBA r;
  r.set_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
  return r;
}

Argb argb(const Gdk::RGBA& r) {
  auto ch = [](double v) { return static_cast<Argb>(std::lround(v * 255)) & 0xFF; };
  return ch(r.get_alpha()) << 24 | ch(r.get_red()) << 16 | ch(r.get_green()) << 8 | ch(r.get_blue());
}

}  // namespace

LotteryCodePanel::LotteryCodePanel(models::SettingsModel* settings, const LotInfo& info, bool arrow, double width)
    : Gtk::Box(panelWide(width) ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("tw-last-" + std::string(utils::memberName(info.id)));
  auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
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
  pack_start(*Gtk::manage(new CodeButtonWidget(settings, info.id, info.code, width - 260)), Gtk::PACK_EXPAND_WIDGET);
  if (panelChevron(width, arrow)) {
    pack_end(*Gtk::manage(new Gtk::Image("go-next-symbolic", Gtk::ICON_SIZE_BUTTON)), Gtk::PACK_SHRINK);
  }
}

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
  scroll_.add(body_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  watch_ = std::make_unique<models::RefreshCoalescer>(model_, [this] { refresh(); }, app.scheduler);
  init_.emplace(model_.init());
  refresh();
  show_all();
}

LotteryCode::~LotteryCode() {
  watch_.reset();
  model_.dispose();
}

void LotteryCode::refresh() {
  for (auto* c : body_.get_children()) body_.remove(*c);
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
    const double width = std::max(400, get_allocated_width() > 1 ? get_allocated_width() : 1000);
    for (const auto& last : *model_.list()) {
      auto* card = Gtk::manage(new Gtk::Button());
      card->set_relief(Gtk::RELIEF_NONE);
      card->set_name("tw-last-card-" + std::string(utils::memberName(last.i)));
      auto* overlay = Gtk::manage(new Gtk::Overlay());
      overlay->add(*Gtk::manage(new LotteryCodePanel(app_.settings, last.toInfo(), true, width)));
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
      Navigator** nav = &app_.navigator;
      card->signal_clicked().connect([nav, game] {
        if (*nav != nullptr) (*nav)->push("/lot_code_his", json::value(std::string(utils::memberName(game)))).detach();
      });
      body_.pack_start(*card, Gtk::PACK_SHRINK);
    }
  }
  body_.show_all();
}

void LotteryCode::openColors() {
  auto* host = widgets::hostOf(this);
  if (host == nullptr || app_.settings == nullptr) return;
  auto* drawer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  drawer->set_name("tw-color-drawer");
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_row_spacing(6);
  grid->set_column_spacing(8);
  int row = 0;
  std::vector<Gtk::ColorButton*> buttons;
  std::vector<std::pair<ID, int>> keys;
  for (ID game : {ID::IdSsq, ID::IdDlt, ID::Id3d, ID::IdP3, ID::IdP5, ID::IdQlc, ID::IdQxc, ID::IdKl8, ID::Id15x5,
                  ID::IdZc, ID::IdBqc, ID::IdJqc}) {
    const auto& labels = colorGroupLabels(game);
    grid->attach(*Gtk::manage(new Gtk::Label(std::string(utils::displayName(game)))), 0, row);
    for (std::size_t g = 0; g < labels.size(); ++g) {
      auto* b = Gtk::manage(new Gtk::ColorButton(rgba(app_.settings->getBallColor(game, static_cast<int>(g)))));
      b->set_name("tw-color-" + std::string(utils::memberName(game)) + "-" + std::to_string(g));
      b->set_title(labels[g]);
      b->set_tooltip_text(labels[g]);
      auto* settings = app_.settings;
      b->signal_color_set().connect([settings, b, game, g] {
        settings->putBallColor(game, static_cast<int>(g), argb(b->get_rgba()));
      });
      auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
      cell->pack_start(*Gtk::manage(new Gtk::Label(labels[g])), Gtk::PACK_SHRINK);
      cell->pack_start(*b, Gtk::PACK_SHRINK);
      grid->attach(*cell, static_cast<int>(g) + 1, row);
      buttons.push_back(b);
      keys.emplace_back(game, static_cast<int>(g));
    }
    ++row;
  }
  drawer->pack_start(*grid, Gtk::PACK_SHRINK);
  auto* reset = Gtk::manage(new Gtk::Button("重置"));
  reset->set_name("tw-color-reset");
  auto* settings = app_.settings;
  reset->signal_clicked().connect([settings, buttons, keys] {
    settings->resetBallColor();
    for (std::size_t k = 0; k < buttons.size(); ++k) {
      buttons[k]->set_rgba(rgba(settings->getBallColor(keys[k].first, keys[k].second)));
    }
  });
  drawer->pack_start(*reset, Gtk::PACK_SHRINK);
  drawer->show_all();
  host->openDialog(drawer, true, 720).detach();
}

boost::json::object LotteryCode::probeState() const {
  boost::json::array games;
  if (model_.list()) {
    for (const auto& l : *model_.list()) {
      games.push_back(boost::json::object{{"game", utils::memberName(l.i)},
                                          {"issue", l.v.i},
                                          {"code", l.v.c},
                                          {"today", model_.tip(l.i).has_value()}});
    }
  }
  return {{"screen", "LotteryCode"},
          {"busy", model_.busy()},
          {"error", model_.hasError() ? model_.error().value_or("") : ""},
          {"games", games}};
}

}  // namespace tw::ui::draws
