/*
 * Shows a grid of tiles, one per game, for one of two fixed groups of games, and a drawer that
 * switches between them. The grid waits for the first real width, which settles the number of
 * columns and the tile size for later builds too. A switch in the drawer goes through onChangeID()
 * to build(), which discards the old tiles and creates new ones. welfare_ selects both the title
 * and the game list, so the two change together.
 */
#include "frontend/ui/draws/tv_home.h"

#include "frontend/ui/app/navigator.h"
#include "frontend/ui/widgets/message_box.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::draws {

using utils::ID;

namespace {

// The order here is the order of the tiles. Both lists are static, so the returned reference stays
// valid and callers share it.
const std::vector<ID>& authorityGames(bool welfare) {
  static const std::vector<ID> fc{ID::Id3d, ID::IdSsq, ID::IdKl8, ID::IdQlc, ID::Id15x5},
      tc{ID::IdP3, ID::IdP5, ID::IdQxc, ID::IdDlt, ID::IdZc, ID::IdBqc, ID::IdJqc};
  return welfare ? fc : tc;
}

}  // namespace

TvHomePage::TvHomePage(AppContext& app) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), app_(app) {
  set_name("tw-tv-home");
  get_style_context()->add_class("tw-page");
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 9));
  bar->set_border_width(8);
  // A label has no window of its own to receive button events, so it sits in an event box. A
  // release on it goes back one page when the navigator, looked up at that moment, has one to
  // return to.
  auto* name = Gtk::manage(new Gtk::EventBox());
  name->set_name("tw-tv-title");
  title_.get_style_context()->add_class("tw-title");
  name->add(title_);
  name->add_events(Gdk::BUTTON_RELEASE_MASK);
  Navigator** nav = &app_.navigator;
  name->signal_button_release_event().connect([nav](GdkEventButton*) {
    if (*nav != nullptr && (*nav)->canPop()) (*nav)->pop();
    return true;
  });
  bar->pack_start(*name, Gtk::PACK_SHRINK);
  auto* menu = Gtk::manage(new Gtk::Button());
  menu->set_name("tw-tv-drawer");
  menu->set_image_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
  menu->signal_clicked().connect([this] { openDrawer(); });
  bar->pack_end(*menu, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  wrap_.set_selection_mode(Gtk::SELECTION_NONE);
  wrap_.set_row_spacing(0);
  wrap_.set_column_spacing(0);
  wrap_.set_homogeneous(true);
  wrap_.set_valign(Gtk::ALIGN_START);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(wrap_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  // The tiles are made once the window's width is known.
  signal_size_allocate().connect([this](Gtk::Allocation& a) {
    // A width of 1 or less is only a placeholder from before the real layout. built_ is raised as
    // soon as the build is queued, so further allocations cannot queue a second one.
    if (built_ || a.get_width() <= 1) return;
    width_ = a.get_width();
    // Put off to the idle loop because adding children during an allocation would ask for a new
    // layout in the middle of the present one.
    Glib::signal_idle().connect_once([this] { build(); });
    built_ = true;
  });
  title_.set_text("中国福利彩票");
  show_all();
}

// An absent choice counts as false. Choosing the group already on show returns early, so its tiles
// and their models are kept.
void TvHomePage::onChangeID(std::optional<bool> welfare) {
  const bool next = welfare.value_or(false);
  if (next == welfare_) return;
  welfare_ = next;
  build();
}

void TvHomePage::build() {
  title_.set_text(welfare_ ? "中国福利彩票" : "中国体育彩票");
  // Removing the managed tiles frees them, so the pointers in tiles_ must be dropped before
  // probeState() can read them.
  for (auto* c : wrap_.get_children()) wrap_.remove(*c);
  tiles_.clear();
  const bool wide = width_ >= 720;
  wrap_.set_min_children_per_line(wide ? 2 : 1);
  wrap_.set_max_children_per_line(wide ? 2 : 1);
  // From 720 pixels on there are two columns, each tile getting half the width less 8: 1000 gives
  // 492. Below that there is one column: 600 gives 592.
  const double tileWidth = wide ? width_ / 2.0 - 8 : width_ - 8;
  for (ID game : authorityGames(welfare_)) {
    auto* tile = Gtk::manage(new CodeTile(app_.settings, app_.rpc, game, tileWidth));
    tiles_.push_back(tile);
    wrap_.add(*tile);
  }
  wrap_.show_all();
}

void TvHomePage::openDrawer() {
  auto* host = widgets::hostOf(this);
  if (host == nullptr) return;
  auto* drawer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  drawer->set_name("tw-tv-choice");
  drawer->set_border_width(16);
  auto* head = Gtk::manage(new Gtk::Label("自定义"));
  head->get_style_context()->add_class("tw-dialog-title");
  head->set_xalign(0);
  drawer->pack_start(*head, Gtk::PACK_SHRINK);
  auto* fc = Gtk::manage(new Gtk::RadioButton("福彩"));
  auto* tc = Gtk::manage(new Gtk::RadioButton("体彩"));
  tc->join_group(*fc);
  fc->set_name("tw-tv-fc");
  tc->set_name("tw-tv-tc");
  (welfare_ ? fc : tc)->set_active(true);
  for (auto [button, value] : {std::pair{fc, true}, std::pair{tc, false}}) {
    button->signal_toggled().connect([this, button = button, value = value] {
      // Changing the choice toggles both radio buttons, one off and one on. Only the one now
      // active acts, so the page is rebuilt once.
      if (button->get_active()) onChangeID(value);
    });
    drawer->pack_start(*button, Gtk::PACK_SHRINK);
  }
  drawer->show_all();
  host->openDialog(drawer, true, 320).detach();
}

boost::json::object TvHomePage::probeState() const {
  boost::json::array games;
  for (const auto* t : tiles_) {
    const auto& s = t->model().summary();
    games.push_back(boost::json::object{{"game", utils::memberName(t->model().game())},
                                        {"id", utils::index(t->model().game())},
                                        {"issue", s ? boost::json::value(s->issue) : nullptr},
                                        {"code", s ? boost::json::value(s->code) : nullptr}});
  }
  return {{"screen", "TvHomePage"}, {"welfare", welfare_}, {"title", title_.get_text().raw()}, {"games", games}};
}

}  // namespace tw::ui::draws
