/*
 * Stacks modal dialogs and one notification bar over the window's content. openDialog builds a
 * scrim with a card, appends it to dialogs_ and suspends until closeDialog or the destructor
 * completes its result; the scrim's press and key handlers end in closeDialog too. Bars run
 * separately: notify and notifySimple hand entries to the queue, whose onChange calls showBar to
 * rebuild the bar from the queue's current entry.
 */
#include "frontend/ui/widgets/overlay_host.h"

#include <algorithm>

#include "frontend/ui/widgets/widget_life.h"


namespace tw::ui::widgets {

namespace {
// Not owned; the destructor resets it when the registered host goes, so app() does not return a
// destroyed one.
OverlayHost* appHost = nullptr;
}  // namespace

OverlayHost* OverlayHost::app() { return appHost; }
void OverlayHost::setApp(OverlayHost* host) { appHost = host; }

OverlayHost::OverlayHost(async::Scheduler& scheduler) : scheduler_(scheduler), queue_(scheduler) {
  set_name("tw-root");
  get_style_context()->add_class("tw-root");
  barArea_.set_valign(Gtk::ALIGN_END);
  barArea_.set_halign(Gtk::ALIGN_FILL);
  // Keeps a show_all() on the window from revealing the empty area; showBar shows and hides it.
  barArea_.set_no_show_all(true);
  add_overlay(barArea_);
  set_overlay_pass_through(barArea_, true);
  queue_.onChange = [this] { showBar(); };
  add_events(Gdk::KEY_PRESS_MASK);
  set_can_focus(false);
}

OverlayHost::~OverlayHost() {
  // Cut first, so a queue change during the teardown cannot call showBar on a host being
  // destroyed.
  queue_.onChange = nullptr;
  if (appHost == this) appHost = nullptr;
  // Open dialogs complete with no value; their waiters may not touch us.
  auto open = std::move(dialogs_);
  for (auto& d : open) d->done.complete(std::nullopt);
}

void OverlayHost::setContent(Gtk::Widget& content) {
  // The overlay takes one main child, so the old one has to leave before another is added.
  if (get_child() != nullptr) remove();
  add(content);
  content.show();
}

async::Task<DialogResult> OverlayHost::openDialog(Gtk::Widget* content, bool dismissible, int maxWidth) {
  auto d = std::make_unique<Dialog>();
  d->content = content;
  d->dismissible = dismissible;
  d->scrim = Gtk::manage(new Gtk::EventBox());
  d->scrim->set_name("tw-scrim");
  d->scrim->get_style_context()->add_class("tw-scrim");
  d->scrim->set_visible_window(true);
  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  card->get_style_context()->add_class("tw-dialog");
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  card->set_size_request(std::min(maxWidth, 280), -1);
  card->pack_start(*Gtk::manage(content), Gtk::PACK_EXPAND_WIDGET);
  // A press on the card is the card's; only the scrim around it dismisses.
  auto* cardEvents = Gtk::manage(new Gtk::EventBox());
  cardEvents->set_halign(Gtk::ALIGN_CENTER);
  cardEvents->set_valign(Gtk::ALIGN_CENTER);
  cardEvents->add(*card);
  cardEvents->signal_button_press_event().connect([](GdkEventButton*) { return true; });
  d->scrim->add(*cardEvents);
  // The list owns Dialogs through unique_ptr, so this address stays valid when the vector grows or
  // d is moved from.
  Dialog* raw = d.get();
  d->scrim->signal_button_press_event().connect([this, raw](GdkEventButton*) {
    if (raw->dismissible) closeDialog(raw->content, std::nullopt);
    // The press ends here even for a dialog that may not be dismissed, which keeps the dialog
    // modal.
    return true;
  });
  d->scrim->signal_key_press_event().connect([this](GdkEventKey* e) { return onKey(e); }, false);
  d->scrim->set_can_focus(true);
  // Taken before d moves into the list, after which d is null.
  auto future = d->done.future();
  dialogs_.push_back(std::move(d));
  add_overlay(*raw->scrim);
  raw->scrim->show_all();
  // Keys go to the dialog; the first focusable control takes the focus.
  raw->scrim->grab_focus();
  if (auto* c = dynamic_cast<Gtk::Container*>(content)) c->child_focus(Gtk::DIR_TAB_FORWARD);
  DialogResult result = co_await std::move(future);
  co_return result;
}

Gtk::Widget* OverlayHost::topDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back()->content; }

// A given widget matches when it is a dialog's content or lies inside it, so a button in a lower
// dialog closes that dialog and not the top one. A widget in no open dialog closes nothing and
// gives false.
bool OverlayHost::closeDialog(Gtk::Widget* inside, DialogResult value) {
  if (dialogs_.empty()) return false;
  auto it = dialogs_.end() - 1;
  if (inside != nullptr) {
    it = std::find_if(dialogs_.begin(), dialogs_.end(), [inside](const auto& d) {
      return d->content == inside || inside->is_ancestor(*d->content);
    });
    if (it == dialogs_.end()) return false;
  }
  // The entry leaves the list before its result is completed, so a waiter that resumes sees the
  // dialog gone and may open another.
  std::unique_ptr<Dialog> d = std::move(*it);
  dialogs_.erase(it);
  removeAndFree(*this, d->scrim);  // the dialog goes with its scrim
  d->done.complete(std::move(value));
  return true;
}

bool OverlayHost::dismissTop() {
  // A top dialog that is not dismissible also shields the ones below it from Escape.
  if (dialogs_.empty() || !dialogs_.back()->dismissible) return false;
  return closeTop(std::nullopt);
}

bool OverlayHost::onKey(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    dismissTop();
    return true;
  }
  return false;
}

void OverlayHost::notify(alerts::Notification n, bool replace) { queue_.show(std::move(n), replace); }

void OverlayHost::notifySimple(Gtk::Widget* text, int seconds) {
  // The text view rides on a bar of its own; the queue decides when it shows.
  auto id = queue_.show({"", seconds, alerts::MessageType::custom}, false);
  simpleBars_.emplace_back(id, text);
  // Keeps the view alive while it waits in the queue; showBar drops this reference once its row
  // holds the widget.
  text->reference();
}

void OverlayHost::showBar() {
  if (bar_ != nullptr) {
    barArea_.remove(*bar_);
    // The bar is made without Gtk::manage, so removing it from the area does not free it.
    delete bar_;
    bar_ = nullptr;
  }
  const auto& current = queue_.current();
  if (!current) {
    barArea_.hide();
    return;
  }
  auto simple = std::find_if(simpleBars_.begin(), simpleBars_.end(),
                             [&](const auto& p) { return p.first == current->id; });
  auto* bar = new Gtk::EventBox();
  bar->set_name("tw-notification");
  bar->set_margin_start(10);
  bar->set_margin_end(10);
  bar->set_margin_bottom(10);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(12);
  row->set_margin_bottom(12);
  if (simple != simpleBars_.end()) {
    bar->get_style_context()->add_class("tw-bar-simple");
    row->pack_start(*Gtk::manage(simple->second), Gtk::PACK_EXPAND_WIDGET);
    simple->second->unreference();
    simpleBars_.erase(simple);
  } else {
    auto style = alerts::notificationStyle(current->type);
    bar->get_style_context()->add_class("tw-bar");
    bar->get_style_context()->add_class(std::string("tw-bar-") + std::string(alerts::kindName(current->type)));
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name(style.icon, Gtk::ICON_SIZE_MENU);
    auto* text = Gtk::manage(new Gtk::Label(current->text));
    text->set_name("tw-notification-text");
    text->set_xalign(0);
    text->set_line_wrap(true);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  }
  bar->add(*row);
  barArea_.pack_start(*bar, Gtk::PACK_SHRINK);
  bar_ = bar;
  barArea_.show();
  bar->show_all();
}

}  // namespace tw::ui::widgets
