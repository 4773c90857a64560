/*
 * Builds dialog bodies and notifications and shows them on an OverlayHost, then turns the way a
 * dialog closed into a result or a callback. The dialog functions share one path: resolve the
 * host, fill the body from dialogParts, attach the button row through finish, open the box, and
 * let the buttons close that same box. A value passed to closeDialog comes back from the task of
 * openDialog, which is either awaited and converted or detached when the caller needs no answer.
 * Where no host is found, nothing is shown. BatchProgressDialog stands apart: it is a widget that
 * redraws itself from a model and leaves its placement to the caller.
 */
#include "frontend/ui/widgets/alerts.h"

#include "frontend/core/services/logger.h"
#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/fields.h"
#include "frontend/ui/widgets/message_box.h"

namespace tw::ui::widgets {

namespace {

// The pieces of a dialog under construction. The box is both the widget to open and the key by
// which the button handlers close it, so they copy this pointer rather than the struct, which is
// local to the function building the dialog.
struct DialogParts {
  Gtk::Box* box;
  Gtk::Box* buttons;
};

// A dialog body: optional title view or text, then content, then a button row.
DialogParts dialogParts(const std::string& name, Gtk::Widget* titleView, const std::string& titleText = "") {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  box->set_name(name);
  box->set_margin_start(24), box->set_margin_end(24), box->set_margin_top(20), box->set_margin_bottom(12);
  // A title view wins over a title text; with neither, no title row is added and the content comes
  // first. Gtk::manage hands the view to the box, so it goes when the box does.
  if (titleView != nullptr) {
    box->pack_start(*Gtk::manage(titleView), Gtk::PACK_SHRINK);
  } else if (!titleText.empty()) {
    auto* t = Gtk::manage(new Gtk::Label(titleText));
    t->set_name("tw-dialog-title");
    t->set_xalign(0);
    t->get_style_context()->add_class("tw-dialog-title");
    box->pack_start(*t, Gtk::PACK_SHRINK);
  }
  // Created here but not yet part of the box: the row appears only after finish, called directly
  // or through okCancel.
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  return {box, buttons};
}

// Packing from the end keeps the row at the bottom, below what the callers packed from the start.
// Call it once per dialog.
void finish(DialogParts& p) { p.box->pack_end(*p.buttons, Gtk::PACK_SHRINK); }

// Content that scrolls once it is taller than maxHeight.
Gtk::ScrolledWindow* scrolled(Gtk::Widget* content, int maxHeight) {
  // The width follows the content, as horizontal scrolling is off. The natural height is passed on
  // up to the limit: with 480, content 300 high asks for 300, while content 900 high asks for 480
  // and scrolls.
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(maxHeight);
  scroll->add(*Gtk::manage(content));
  return scroll;
}

// The OK and cancel buttons at the end of the dialog.
std::pair<Gtk::Button*, Gtk::Button*> okCancel(DialogParts& p) {
  auto* ok = textButton("确定", "tw-dialog-confirm");
  auto* cancel = textButton("取消", "tw-dialog-cancel");
  // Packing from the end places the first button outermost, so OK stands at the edge and cancel
  // inside it.
  p.buttons->pack_end(*ok, Gtk::PACK_SHRINK);
  p.buttons->pack_end(*cancel, Gtk::PACK_SHRINK);
  // The row is attached here, so callers of okCancel must not call finish again.
  finish(p);
  return {ok, cancel};
}

// A centred one-line field. Enter does not trigger a default button; the callers connect the
// activate signal to their own OK handler instead.
Gtk::Entry* entry(const std::string& text, const std::string& name) {
  auto* e = Gtk::manage(new Gtk::Entry());
  e->set_name(name);
  e->set_text(text);
  e->set_alignment(0.5);
  e->set_activates_default(false);
  return e;
}

}  // namespace

void showNotification(const std::string& message, int seconds, alerts::MessageType type, Gtk::Widget* context) {
  // A context whose view has no host drops the message; there is no fallback to the app's host in
  // that case.
  OverlayHost* host = context != nullptr ? hostOf(context) : OverlayHost::app();
  if (host == nullptr) return;
  host->notify({message, seconds, type}, context == nullptr);
}

void showSimpleNotification(Gtk::Widget* text) {
  OverlayHost* host = OverlayHost::app();
  if (host == nullptr) {
    services::logError("showSimpleNotification: no notification host yet");
    // With no host to take the view over, it is freed here unless a parent already owns it. The
    // caller must not use an unparented view after this call.
    if (text != nullptr && !text->get_parent()) delete text;
    return;
  }
  host->notifySimple(text, 3);
}

// Having no host gives the same empty result as a dismissal, so callers cannot tell the two apart.
async::Task<std::optional<bool>> showAlertDialog(OverlayHost* host, const std::string& message) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return std::nullopt;
  auto p = dialogParts("tw-alert-dialog", nullptr, "确认操作");
  auto* m = Gtk::manage(new Gtk::Label(message));
  m->set_line_wrap(true);
  m->set_xalign(0);
  p.box->pack_start(*m, Gtk::PACK_SHRINK);
  auto [ok, cancel] = okCancel(p);
  Gtk::Box* box = p.box;
  ok->signal_clicked().connect([host, box] { host->closeDialog(box, json::value(true)); });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box, json::value(false)); });
  auto r = co_await host->openDialog(box, true);
  // Only a boolean counts as an answer: true from OK, false from cancel. A close that carries no
  // value falls through to none.
  if (r && r->is_bool()) co_return r->as_bool();
  co_return std::nullopt;
}

void showSimpleDialog(OverlayHost* host, Gtk::Widget* content, std::optional<std::string> buttonLabel,
                      Gtk::Widget* title) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) return;
  auto p = dialogParts("tw-simple-dialog", title);
  p.box->pack_start(*scrolled(content, 480), Gtk::PACK_EXPAND_WIDGET);
  // The default replaces only an absent label; an empty string given by the caller stays an empty
  // label.
  auto* close = textButton(buttonLabel.value_or("关闭"), "tw-dialog-close");
  p.buttons->pack_end(*close, Gtk::PACK_SHRINK);
  finish(p);
  Gtk::Box* box = p.box;
  close->signal_clicked().connect([host, box] { host->closeDialog(box); });
  // Detached, so the function returns while the dialog is still open and how it was closed is not
  // reported.
  host->openDialog(box, true).detach();
}

// Unlike showSimpleDialog, the content is packed without a scroll view or height limit, so content
// that can grow long belongs there instead.
void showBox(OverlayHost* host, Gtk::Widget* content, Gtk::Widget* title) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) return;
  auto p = dialogParts("tw-box-dialog", title);
  p.box->pack_start(*Gtk::manage(content), Gtk::PACK_EXPAND_WIDGET);
  auto* close = textButton("关闭", "tw-dialog-close");
  p.buttons->pack_end(*close, Gtk::PACK_SHRINK);
  finish(p);
  Gtk::Box* box = p.box;
  close->signal_clicked().connect([host, box] { host->closeDialog(box); });
  host->openDialog(box, true).detach();
}

// A null host is passed on as it is, since showBox does the fallback.
void developing(OverlayHost* host) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("applications-engineering-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::manage(new Gtk::Label());
  // Markup is needed to give the emoji fonts to the tile alone. U+1F004 is the mahjong tile
  // bearing 中, so the label reads as 开发中, "in development".
  text->set_markup("开发<span font_family='Noto Color Emoji, Emoji One, Segoe UI Emoji'>\uFE0F\U0001F004\uFE0F</span>");
  row->pack_start(*text, Gtk::PACK_SHRINK);
  showBox(host, row);
}

void showMsg(OverlayHost* host, const std::string& message) {
  MessageBox::warning(host, message, std::string("提示信息")).detach();
}

async::Task<std::optional<std::string>> showTextInputBox(OverlayHost* host, const std::string& title,
                                                         const std::string& initial,
                                                         std::function<bool(const std::string&)> onPressed,
                                                         Gtk::Widget* tip) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return std::nullopt;
  auto p = dialogParts("tw-text-input", nullptr, title);
  auto* text = Gtk::manage(new ClearAbleTexField(Gtk::EntryBuffer::create(initial), "请输入...", true, 0.5));
  // Relies on field() being a Gtk::Entry, whose activate signal and text are used below.
  auto* field = dynamic_cast<Gtk::Entry*>(&text->field());
  field->set_name("tw-input-field");
  field->set_activates_default(false);
  p.box->pack_start(*text, Gtk::PACK_SHRINK);
  if (tip != nullptr) p.box->pack_start(*Gtk::manage(tip), Gtk::PACK_SHRINK);
  auto [ok, cancel] = okCancel(p);
  Gtk::Box* box = p.box;
  // Shared by OK and Enter. Without a check any text is accepted, even an empty one: the result is
  // then an empty string, which differs from the none of a cancel.
  auto press = [host, box, field, onPressed] {
    std::string text = field->get_text();
    if (onPressed && !onPressed(text)) return;  // stays open, text as typed
    host->closeDialog(box, json::value(text));
  };
  ok->signal_clicked().connect(press);
  field->signal_activate().connect(press);
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  // Opening and awaiting are split so that the focus can be set in between. Before the opening the
  // field is not in the host yet, and after the await the dialog has already closed.
  auto opened = host->openDialog(box, true);
  field->grab_focus();
  auto r = co_await std::move(opened);
  if (r && r->is_string()) co_return std::string(r->as_string());
  co_return std::nullopt;
}

async::Task<void> showIntInputBox(OverlayHost* host, std::function<void(std::int64_t)> action, IntInputOptions o) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  auto p = dialogParts("tw-int-input", o.title);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  if (!o.prefix.empty()) row->pack_start(*Gtk::manage(new Gtk::Label(o.prefix)), Gtk::PACK_SHRINK);
  auto* field = entry(std::to_string(o.value), "tw-input-field");
  // Only a hint for on-screen keyboards and input methods; other characters can still be typed, so
  // the text is parsed on OK.
  field->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  row->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
  if (!o.suffix.empty()) row->pack_start(*Gtk::manage(new Gtk::Label(o.suffix)), Gtk::PACK_SHRINK);
  p.box->pack_start(*row, Gtk::PACK_SHRINK);
  auto [ok, cancel] = okCancel(p);
  Gtk::Box* box = p.box;
  std::int64_t max = o.max;
  auto press = [host, box, field, action, max] {
    // Anything but a whole number above 0 is dropped without a message.
    if (auto n = alerts::readPositiveInt(field->get_text().raw(), max); n && action) action(*n);
    // Runs after the action, so the dialog is still open while the action executes.
    host->closeDialog(box);
  };
  ok->signal_clicked().connect(press);
  field->signal_activate().connect(press);
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  auto opened = host->openDialog(box, true);
  field->grab_focus();
  co_await std::move(opened);
}

// The entered text reaches the caller only through the check; the task itself returns nothing,
// whether OK or cancel ended it.
async::Task<void> inputBox(OverlayHost* host, std::function<bool(const std::string&)> check, const std::string& title,
                           const std::string& initial) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  auto p = dialogParts("tw-input-box", nullptr, title);
  auto* field = entry(initial, "tw-input-field");
  p.box->pack_start(*field, Gtk::PACK_SHRINK);
  auto [ok, cancel] = okCancel(p);
  Gtk::Box* box = p.box;
  // A refused text leaves the dialog open for correction. An empty check function never accepts,
  // unlike in showTextInputBox, so then OK and Enter do nothing.
  auto press = [host, box, field, check] {
    if (check && check(field->get_text()) == true) host->closeDialog(box);
  };
  ok->signal_clicked().connect(press);
  field->signal_activate().connect(press);
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  auto opened = host->openDialog(box, true);
  field->grab_focus();
  co_await std::move(opened);
}

}  // namespace tw::ui::widgets

namespace tw::ui::widgets {

// The task completes alike for OK, cancel and dismissal; only the run of onOk marks an accepted
// filter.
async::Task<void> showFilterDialog(OverlayHost* host, Gtk::Widget* content, std::function<void()> onOk,
                                   Gtk::Widget* title) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  auto p = dialogParts("tw-filter-dialog", title);
  p.box->pack_start(*scrolled(content, 560), Gtk::PACK_EXPAND_WIDGET);
  auto [ok, cancel] = okCancel(p);
  ok->set_image_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  // GTK may hide images on buttons that also have a label, depending on the settings; this shows
  // the icon regardless.
  ok->set_always_show_image(true);
  Gtk::Box* box = p.box;
  ok->signal_clicked().connect([host, box, onOk] {
    // Called before closing, while the content widgets still exist and can be read.
    if (onOk) onOk();
    host->closeDialog(box);
  });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  co_await host->openDialog(box, true);
}

async::Task<void> showEditorDialog(OverlayHost* host, Gtk::Widget* editor, std::function<async::Task<bool>()> onOk,
                                   Gtk::Widget* title, bool scrollable) {
  if (host == nullptr) host = OverlayHost::app();
  if (host == nullptr) co_return;
  auto p = dialogParts("tw-editor-dialog", title);
  if (scrollable) {
    p.box->pack_start(*scrolled(editor, 560), Gtk::PACK_EXPAND_WIDGET);
  } else {
    p.box->pack_start(*Gtk::manage(editor), Gtk::PACK_EXPAND_WIDGET);
  }
  auto [ok, cancel] = okCancel(p);
  Gtk::Box* box = p.box;
  ok->signal_clicked().connect([host, box, onOk] {
    if (!onOk) return;
    // The values are passed as parameters because a coroutine copies those into its frame.
    // Captures would live in this temporary lambda object, which is gone once the action suspends.
    [](OverlayHost* h, Gtk::Box* b, std::function<async::Task<bool>()> action) -> async::Task<void> {
      bool close = co_await action();
      // Closed meanwhile (a tap outside): nothing more to close.
      if (close && h->topDialog() == b) h->closeDialog(b);
    }(host, box, onOk).detach();
  });
  cancel->signal_clicked().connect([host, box] { host->closeDialog(box); });
  co_await host->openDialog(box, true);
}

Gtk::Widget* DialogDemoItem(OverlayHost* host, const std::string& icon, theme::Argb color, const std::string& text,
                            std::int64_t value) {
  auto* row = Gtk::manage(new Gtk::Button());
  // The name carries the value, so value 3 gives "tw-choice-3".
  row->set_name("tw-choice-" + std::to_string(value));
  row->set_relief(Gtk::RELIEF_NONE);
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_DIALOG);
  // Overrides the pixel size that the dialog icon size would give.
  image->set_pixel_size(36);
  painters::applyCss(*image, "image { color: " + painters::Rgba::of(color).css() + "; }");
  box->pack_start(*image, Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::manage(new Gtk::Label(text)), Gtk::PACK_SHRINK);
  row->add(*box);
  row->signal_clicked().connect([host, value] {
    // The app's host is looked up at the click, not when the row is built, so a row may be created
    // before that host exists.
    OverlayHost* h = host != nullptr ? host : OverlayHost::app();
    if (h != nullptr) h->closeTop(json::value(value));
  });
  return row;
}

// The model is kept by reference and must outlive this widget.
BatchProgressDialog::BatchProgressDialog(BatchProgress& model, std::function<void()> onButton)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), model_(model) {
  set_name("tw-batch-progress");
  set_size_request(230, -1);
  set_halign(Gtk::ALIGN_CENTER);
  set_margin_top(24), set_margin_bottom(16);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(36, 36);
  spinner->start();
  pack_start(*spinner, Gtk::PACK_SHRINK);
  percent_.set_name("tw-batch-percent");
  painters::applyCss(percent_, "label { font-size: 28px; font-weight: 700; color: #1e88e5; }");
  pack_start(percent_, Gtk::PACK_SHRINK);
  cancelling_.set_name("tw-batch-cancelling");
  cancelling_.set_text("正在取消...");
  // Keeps a show_all on a parent from revealing the label; refresh alone decides whether it is
  // visible.
  cancelling_.set_no_show_all(true);
  painters::applyCss(cancelling_, "label { font-size: 12px; color: #fb8c00; }");
  pack_start(cancelling_, Gtk::PACK_SHRINK);
  button_.set_name("tw-batch-button");
  button_.set_relief(Gtk::RELIEF_NONE);
  button_.signal_clicked().connect([onButton] {
    if (onButton) onButton();
  });
  pack_start(button_, Gtk::PACK_SHRINK);
  watch_ = std::make_unique<models::RefreshCoalescer>(model_.notifier(), [this] { refresh(); });
  // Sets the percentage and the button label for the first display, as the code above leaves both
  // empty.
  refresh();
}

// Members go in reverse order of declaration, so watch_, declared last, is destroyed before the
// labels and the button that its callback updates.
BatchProgressDialog::~BatchProgressDialog() = default;

void BatchProgressDialog::refresh() {
  percent_.set_text(alerts::progressPercent(model_.progress()));
  bool cancelling = model_.cancelling();
  cancelling_.set_visible(cancelling);
  // Only the label changes; a click runs the same onButton in both states, so the caller has to
  // tell cancel from close by its own model.
  button_.set_label(cancelling ? "关闭" : "取消");
  // Looked up after set_label, since the button has no child label before the first call.
  if (auto* l = dynamic_cast<Gtk::Label*>(button_.get_child())) {
    painters::applyCss(*l, std::string("label { color: ") + (cancelling ? "#9e9e9e" : "#e53935") + "; }");
  }
}

}  // namespace tw::ui::widgets
