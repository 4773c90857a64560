#include "frontend/ui/screens/home_screen.h"

#include <string>

#include "frontend/core/utils/lot_id.h"

namespace tw::ui::screens {

namespace {

using utils::ID;

// The followed games in the discover page's fixed order.
constexpr ID kFollowed[] = {ID::IdDlt, ID::IdSsq, ID::IdKl8, ID::Id3d,   ID::IdP3,  ID::IdP5,  ID::IdQxc, ID::IdQlc,
                            ID::Id15x5, ID::IdZc14, ID::IdRx9, ID::IdBqc, ID::IdJqc, ID::IdDc, ID::IdJcZq};

Gtk::Widget* page(const char* text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_vexpand(true);
  return label;
}

}  // namespace

HomeScreen::HomeScreen() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  title_.set_text("tallywise - " + std::string(utils::displayName(kFollowed[0])));
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_margin_start(16);
  title_.set_margin_top(12);
  title_.set_margin_bottom(12);
  title_.get_style_context()->add_class("tw-title");
  pack_start(title_, Gtk::PACK_SHRINK);

  rail_.set_size_request(90, -1);
  for (ID id : kFollowed) {
    auto* name = Gtk::manage(new Gtk::Label(std::string(utils::displayName(id))));
    name->set_margin_top(6);
    name->set_margin_bottom(6);
    rail_.append(*name);
  }
  if (auto* first = rail_.get_row_at_index(0)) rail_.select_row(*first);
  body_.pack_start(rail_, Gtk::PACK_SHRINK);
  body_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), Gtk::PACK_SHRINK);

  tabs_.append_page(*page("tallywise"), "发现");
  tabs_.append_page(*page("工具"), "工具");
  tabs_.append_page(*page("设置"), "设置");
  tabs_.set_hexpand(true);
  body_.pack_start(tabs_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace tw::ui::screens
