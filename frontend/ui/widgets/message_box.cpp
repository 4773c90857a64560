/*
 * Builds the contents of message, confirm and loading dialogs and hands them to an OverlayHost to
 * show. A button ends its dialog through closeDialog, and the value passed there is what the
 * coroutine waiting on openDialog gets back. The info, warning, error and success calls only fill
 * in the arguments of show. In MessageBox a null host stands for the app's host, and if there is
 * none either, nothing is shown.
 */
#include "frontend/ui/widgets/message_box.h"

#include "frontend/core/utils/func.h"
#include "frontend/ui/painters/theme.h"

namespace tw::ui::widgets {

namespace {

std::string cssColor(theme::Argb c) { return painters::Rgba::of(c).css(); }

Gtk::Label* label(const std::string& text, const std::string& name) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  l->set_name(name);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Caps the natural width, so a long message wraps into lines instead of stretching the dialog.
  l->set_max_width_chars(40);
  return l;
}

MessageOptions titled(std::optional<std::string> title) {
  MessageOptions o;
  o.title = std::move(title);
  return o;
}

}  // namespace

// The search starts at the widget itself and goes up, so the nearest host wins. A null or unhosted
// widget falls back to the app's host, which may itself be null.
OverlayHost* hostOf(Gtk::Widget* context) {
  for (Gtk::Widget* w = context; w != nullptr; w = w->get_parent()) {
    if (auto* h = dynamic_cast<OverlayHost*>(w)) return h;
  }
  return OverlayHost::app();
}

Gtk::Button* textButton(const std::string& text, const std::string& name) {
  // Managed: the container the button is packed into takes it over, so callers must pack it and
  // not delete it.
  auto* b = Gtk::manage(new Gtk::Button(text));
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->get_style_context()->add_class("tw-text-button");
  return b;
}

Gtk::Button* filledButton(const std::string& text, const std::string& name, theme::Argb color) {
  auto* b = Gtk::manage(new Gtk::Button(text));
  b->set_name(name);
  b->get_style_context()->add_class("tw-filled-button");
  // Themes often paint buttons with a background image, which would hide the plain colour, so it
  // is switched off.
  painters::applyCss(*b, "button { background-image: none; background-color: " + cssColor(color) +
                             "; border: none; border-radius: 20px; padding: 6px 18px; }");
  // Rules of a widget's own provider stop at the widget: the label gets its own.
  if (auto* l = dynamic_cast<Gtk::Label*>(b->get_child())) {
    // The text colour is derived from the fill, so any colour can be passed without choosing one
    // for the label.
    painters::applyCss(*l, "label { color: " + cssColor(utils::getTextColor(color)) + "; }");
  }
  return b;
}

// The texts and options come by value because a coroutine keeps its own copies of such parameters;
// references could dangle by the time its body runs.
async::Task<void> MessageBox::show(OverlayHost* host, std::string message, MessageType type, MessageOptions o) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  const auto& scheme = painters::Theme::current().colors;
  // A colour in the options beats the one of the message type; it tints the icon and a default
  // title.
  theme::Argb color = o.customColor.value_or(alerts::messageColor(type, scheme));
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  box->set_name("tw-message-box");
  box->set_margin_start(24), box->set_margin_end(24), box->set_margin_top(24), box->set_margin_bottom(12);
  // No header for a custom message without an icon of its own.
  if (type != MessageType::custom || o.customIcon) {
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_name("tw-message-icon");
    icon->set_from_icon_name(o.customIcon.value_or(alerts::messageIcon(type)), Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(24);
    painters::applyCss(*icon, "image { color: " + cssColor(color) + "; }");
    box->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* title = label(o.title.value_or(std::string(alerts::defaultTitle(type))), "tw-message-title");
    // Undoes the left alignment that label() sets, to centre the title under the icon.
    title->set_xalign(0.5);
    // A title given by the caller is in the plain text colour; only the type's default title takes
    // the message colour.
    painters::applyCss(*title, "label { font-weight: 600; font-size: 18px; color: " +
                                   cssColor(o.title ? scheme.onSurface : color) + "; }");
    box->pack_start(*title, Gtk::PACK_SHRINK);
  }
  auto* text = label(message, "tw-message-text");
  text->set_selectable(true);
  painters::applyCss(*text, "label { color: " + cssColor(scheme.onSurfaceVariant) + "; }");
  box->pack_start(*text, Gtk::PACK_SHRINK);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  auto* ok = textButton(o.confirmText.value_or("确定"), "tw-dialog-confirm");
  row->pack_end(*ok, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  // The click handler holds its own copy of the callback and does not depend on the options.
  auto onConfirm = o.onConfirm;
  ok->signal_clicked().connect([host, box, onConfirm] {
    // The close comes before the callback, so a dialog opened by onConfirm is opened after this
    // one was told to close. Closing the box in another way does not run onConfirm.
    host->closeDialog(box);
    if (onConfirm) onConfirm();
  });
  co_await host->openDialog(box, true);
}

async::Task<void> MessageBox::info(OverlayHost* host, std::string message, std::optional<std::string> title) {
  // Not a coroutine itself: it passes on the task of show, which already owns the moved strings.
  return show(host, std::move(message), MessageType::info, titled(std::move(title)));
}
async::Task<void> MessageBox::warning(OverlayHost* host, std::string message, std::optional<std::string> title) {
  return show(host, std::move(message), MessageType::warning, titled(std::move(title)));
}
async::Task<void> MessageBox::error(OverlayHost* host, std::string message, std::optional<std::string> title) {
  return show(host, std::move(message), MessageType::error, titled(std::move(title)));
}
async::Task<void> MessageBox::success(OverlayHost* host) {
  return show(host, "您的操作已成功完成！所有数据都已保存到系统中。", MessageType::success, titled("操作成功"));
}

// The answer has three states: true for the confirm button, false for the cancel button, and none
// when there is no host or the dialog ends without a choice. Callers that treat none as false lose
// that difference.
async::Task<std::optional<bool>> MessageBox::showConfirm(OverlayHost* host, std::string message, std::string title,
                                                         std::string cancelText, std::string confirmText,
                                                         MessageType type) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return std::nullopt;
  const auto& scheme = painters::Theme::current().colors;
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  box->set_name("tw-confirm-box");
  box->set_margin_start(24), box->set_margin_end(24), box->set_margin_top(24), box->set_margin_bottom(24);
  auto* t = label(title, "tw-confirm-title");
  painters::applyCss(*t, "label { font-weight: 600; font-size: 18px; }");
  box->pack_start(*t, Gtk::PACK_SHRINK);
  auto* m = label(message, "tw-confirm-text");
  painters::applyCss(*m, "label { color: " + cssColor(scheme.onSurfaceVariant) + "; }");
  box->pack_start(*m, Gtk::PACK_SHRINK);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_margin_top(12);
  auto* yes = filledButton(confirmText, "tw-dialog-confirm", alerts::messageColor(type, scheme));
  auto* no = textButton(cancelText, "tw-dialog-cancel");
  // The first widget packed at the end is the outermost, so the confirm button sits at the edge
  // and the cancel button inside it.
  row->pack_end(*yes, Gtk::PACK_SHRINK);
  row->pack_end(*no, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  // The answer travels as a JSON boolean, the form that the check after the wait expects.
  yes->signal_clicked().connect([host, box] { host->closeDialog(box, json::value(true)); });
  no->signal_clicked().connect([host, box] { host->closeDialog(box, json::value(false)); });
  DialogResult r = co_await host->openDialog(box, true, 400);
  // An empty result or one of another type counts as no choice.
  if (r && r->is_bool()) co_return r->as_bool();
  co_return std::nullopt;
}

void MessageBox::showLoading(OverlayHost* host) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) return;
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_name("tw-loading-dialog");
  row->set_margin_start(24), row->set_margin_end(24), row->set_margin_top(24), row->set_margin_bottom(24);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->start();
  row->pack_start(*spinner, Gtk::PACK_SHRINK);
  row->pack_start(*Gtk::manage(new Gtk::Label("正在处理中...")), Gtk::PACK_SHRINK);
  // Nobody waits for this dialog, so the task is detached and the call returns at once. The box
  // has no button of its own; the caller ends it with dismiss().
  host->openDialog(row, false).detach();
}

void MessageBox::dismiss(OverlayHost* host) {
  if (host == nullptr) host = OverlayHost::app();
  // This closes whatever is on top, not the loading box in particular. A caller that opens another
  // dialog over the loading box has to close that one first, and must pass the same host as to
  // showLoading.
  if (host != nullptr) host->closeTop();
}

}  // namespace tw::ui::widgets
