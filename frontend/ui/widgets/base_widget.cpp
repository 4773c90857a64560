/*
 * Takes one snapshot of a model's state and builds the matching view from managed widgets, which
 * belong to the container they are put in. Nothing here listens to the model, so a change shows
 * once the caller builds the view again.
 */
#include "frontend/ui/widgets/base_widget.h"

#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/loading.h"

namespace tw::ui::widgets {

Gtk::Widget* indicator(const models::BaseModel& model, Navigator* navigator) {
  auto* area = Gtk::manage(new Gtk::EventBox());
  area->set_name("tw-indicator");
  area->set_hexpand(true);
  area->set_vexpand(true);
  if (model.hasError()) {
    const auto& s = painters::Theme::current().colors;
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    card->set_name("tw-error-card");
    card->get_style_context()->add_class("tw-error-card");
    card->set_size_request(180, -1);
    card->set_halign(Gtk::ALIGN_CENTER);
    card->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(60);
    icon->set_margin_top(12);
    painters::applyCss(*icon, "image { color: " + painters::Rgba::of(s.secondary).css() + "; }");
    // An error without a message gives an empty text under the icon.
    auto* text = Gtk::manage(new Gtk::Label(model.error().value_or("")));
    text->set_name("tw-error-text");
    text->set_line_wrap(true);
    text->set_max_width_chars(18);
    text->set_margin_bottom(12);
    painters::applyCss(*text, "label { color: " + painters::Rgba::of(s.primary).css() + "; }");
    card->pack_start(*icon, Gtk::PACK_SHRINK);
    card->pack_start(*text, Gtk::PACK_SHRINK);
    area->add(*card);
  } else {
    auto* loading = Gtk::manage(new Loading(36));
    loading->set_halign(Gtk::ALIGN_CENTER);
    loading->set_valign(Gtk::ALIGN_CENTER);
    area->add(*loading);
  }
  // The navigator is held as a plain pointer: it may be null, but otherwise has to outlive the
  // view. The press counts as handled even when there is no page to close.
  area->signal_button_press_event().connect([navigator](GdkEventButton*) {
    if (navigator != nullptr && navigator->canPop()) navigator->pop();
    return true;
  });
  return area;
}

}  // namespace tw::ui::widgets
