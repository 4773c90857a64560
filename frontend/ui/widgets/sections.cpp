/*
 * Builds GTK widgets for page content: sections that expand and collapse, tip boxes, notice
 * banners, step headings and small buttons. A section finds its storage and key path by walking up
 * its parents, so it settles its open state when it is first mapped or toggled, not when
 * constructed. From then on each accepted toggle passes through one function that builds the body
 * if needed, slides it and turns the arrow. The other functions assemble managed widgets and
 * return them, so the container that receives one owns it. Theme colours are read while a widget
 * is being built.
 */
#include "frontend/ui/widgets/sections.h"

#include "frontend/core/constants/constants.h"
#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/alerts.h"
#include "frontend/ui/widgets/help_views.h"

namespace tw::ui::widgets {

namespace {

using painters::Rgba;
using painters::Theme;

// Names of the data slots attached to widgets. GObject hands the data back as void*, so the casts
// on reading hold only while each slot is written with its one type: PageStorage here, std::string
// for the key below.
constexpr const char* kStorageData = "tw-page-storage";
constexpr const char* kKeyData = "tw-page-storage-key";
constexpr int kExpansionMs = 200;

// Centre justification only shows once the text wraps or has several lines; it aligns those lines
// with each other, not the label in its parent.
Gtk::Label* smallText(const std::string& text, painters::Argb colour) {
  auto* l = Gtk::manage(new Gtk::Label(text));
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_line_wrap(true);
  painters::applyCss(*l, "label { font-size: 12px; color: " + Rgba::of(colour).css() + "; }");
  return l;
}

Gtk::Box* lines(const std::vector<std::string>& texts) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  painters::Argb outline = Theme::current().colors.outline;
  for (const auto& t : texts) box->pack_start(*smallText(t, outline), Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

// The page owns the storage and deletes it when the page is finalised. Attaching a second time
// deletes the first storage, so do this once, before sections under the page have looked up their
// pointer.
void attachPageStorage(Gtk::Widget& page) {
  page.set_data(kStorageData, new PageStorage(), [](void* p) { delete static_cast<PageStorage*>(p); });
}

// Starts at the view itself and climbs, so the nearest storage wins when pages are nested. Returns
// null when no ancestor carries one; the result is borrowed from the page.
PageStorage* pageStorageOf(Gtk::Widget& view) {
  for (Gtk::Widget* w = &view; w != nullptr; w = w->get_parent())
    if (void* s = w->get_data(kStorageData)) return static_cast<PageStorage*>(s);
  return nullptr;
}

// Stores a private copy of the key on the widget; setting another key frees the previous copy. A
// section reads keys once, in start(), so a later change does not reach it.
void setPageStorageKey(Gtk::Widget& view, const std::string& key) {
  view.set_data(kKeyData, new std::string(key), [](void* p) { delete static_cast<std::string*>(p); });
}

// ---- ExpansionWidget -------------------------------------------------------------

ExpansionWidget::ExpansionWidget(Options o) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(o)) {
  set_name(options_.card ? "tw-expansion-card" : "tw-expansion");
  // The key goes on the section itself, which is where the walk in start() begins, so it becomes
  // the first entry of the path.
  if (options_.storageKey) setPageStorageKey(*this, *options_.storageKey);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_border_width(2);
  if (!options_.icon.empty()) {
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name(options_.icon, Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*icon, Gtk::PACK_SHRINK);
  }
  auto* title = Gtk::manage(new Gtk::Label(options_.title));
  title->set_halign(Gtk::ALIGN_START);
  row->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  arrow_.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_end(arrow_, Gtk::PACK_SHRINK);
  header_.set_name("tw-expansion-header");
  header_.set_relief(Gtk::RELIEF_NONE);
  header_.add(*row);
  painters::applyCss(header_, options_.card ? "button { border-radius: 8px; }" : "button { border-radius: 12px; }");
  header_.signal_clicked().connect([this] { toggleExpansion(); });
  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_.set_transition_duration(kExpansionMs);
  // A finished close drops the body.
  revealer_.property_child_revealed().signal_changed().connect([this] {
    // The notification also arrives when an opening ends, so both the finished state and the
    // target must be closed; a section reopened halfway keeps its body. Removing a managed body
    // destroys it, and the next opening calls options_.body for a new one, without the old one's
    // widget state.
    if (!revealer_.get_child_revealed() && !revealer_.get_reveal_child()) {
      if (revealer_.get_child() != nullptr) revealer_.remove();
    }
  });
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(revealer_, Gtk::PACK_SHRINK);
  if (options_.card) {
    const auto& c = Theme::current().colors;
    // The selector relies on the widget name set at the top of the constructor; renaming one
    // without the other loses the card look.
    painters::applyCss(*this, "box#tw-expansion-card { border-radius: 8px; background-color: " +
                                  Rgba::of(c.surfaceContainerLow).css() + "; box-shadow: 0 1px 2px #AAAAAA; }");
  }
  show_all();
  // The page's storage is known once the section sits in its page.
  signal_map().connect([this] {
    // Mapping can happen many times, for instance when a notebook page is shown again. The check
    // keeps the state from the first time.
    if (!state_) start();
  });
}

// Collects one entry per widget from this section up to the top level, with nullopt where no key
// is set. A section keyed "a" in a plain box in a plain window gives {"a", nullopt, nullopt}. It
// must run after the section is in its page, or the path and the storage lookup stop short.
void ExpansionWidget::start() {
  std::vector<std::optional<std::string>> keys;
  for (Gtk::Widget* w = this; w != nullptr; w = w->get_parent()) {
    auto* key = static_cast<std::string*>(w->get_data(kKeyData));
    keys.push_back(key ? std::optional<std::string>(*key) : std::nullopt);
  }
  state_.emplace(pageStorageOf(*this), expansionPageStorageIdentifier(keys), options_.initiallyOpen,
                 options_.onChanged);
  apply(false);
}

// A toggle may come before the first map, so the state is created on demand. The view is touched
// only when toggle() returns true.
void ExpansionWidget::toggleExpansion() {
  if (!state_) start();
  if (state_->toggle()) apply(true);
}

void ExpansionWidget::apply(bool animate) {
  bool isOpen = state_->open();
  if (isOpen && revealer_.get_child() == nullptr && options_.body) {
    if (Gtk::Widget* body = options_.body()) {
      revealer_.add(*body);
      body->show_all();
    }
  }
  // Set before the reveal because the slide starts with that call. The first apply uses 0, so a
  // section that starts open appears open at once.
  revealer_.set_transition_duration(animate ? kExpansionMs : 0);
  revealer_.set_reveal_child(isOpen);
  arrow_.set_from_icon_name(isOpen ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
}

// One key serves both the stored flag, read here for the initial state and written on changes, and
// the page storage path. The callback holds box by reference, so box must outlive the tile.
StorageExpansionTile::StorageExpansionTile(services::Box& box, std::string icon, std::string title, std::string key,
                                           std::function<Gtk::Widget*()> body)
    : ExpansionWidget(Options{std::move(icon), std::move(title),
                              [body] {
                                // Runs for each body that gets built, so a column exists even when
                                // the inner builder is empty or returns null.
                                auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
                                if (body)
                                  if (auto* b = body()) column->pack_start(*b, Gtk::PACK_SHRINK);
                                column->set_margin_bottom(3);
                                return column;
                              },
                              [&box, key](bool open) { storeExpanded(box, key, open); }, storedExpanded(box, key),
                              key, false}) {}

// ---- Tips and notices ------------------------------------------------------------------

Gtk::Widget* TipBox(Gtk::Widget* child, const std::string& emoji, bool collapsed) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 3));
  box->set_name("tw-tip-box");
  box->set_border_width(6);
  box->set_halign(Gtk::ALIGN_CENTER);
  // A label has no window of its own to receive button events, so the event box catches the tap.
  auto* tap = Gtk::manage(new Gtk::EventBox());
  tap->set_name("tw-tip-box-emoji");
  auto* symbol = Gtk::manage(new Gtk::Label(emoji));
  painters::applyCss(*symbol, "label { color: grey; font-size: 12px; font-family: \"Noto Color Emoji\", \"Emoji One\"; }");
  tap->add(*symbol);
  box->pack_start(*tap, Gtk::PACK_SHRINK);
  if (child) {
    box->pack_start(*child, Gtk::PACK_SHRINK);
    child->show_all();
    // The order matters: show_all() on the child must come before this flag, which would turn it
    // into a no-op. Afterwards the flag keeps show_all() on the box or an ancestor from revealing
    // a collapsed child.
    child->set_no_show_all(true);
    child->set_visible(!collapsed);
    tap->signal_button_release_event().connect([child](GdkEventButton*) {
      child->set_visible(!child->get_visible());
      return true;
    });
  }
  box->show_all();
  return box;
}

Gtk::Widget* TipTile() {
  return TipBox(lines({"数据来源于彩票中心官方网站", "请以彩票中心官方网站公布数据为准"}), "🀄️", false);
}

// The last line is a tap target of its own. With an empty shopSearch the tap is still consumed but
// opens nothing.
Gtk::Widget* WarningTip(std::string shopSearch) {
  auto* column = lines({"历史统计，仅供参考❗️", "快乐购彩，理性投注❗️", "禁止未成年人购买彩票和兑奖❗️"});
  auto* tap = Gtk::manage(new Gtk::EventBox());
  tap->set_name("tw-warning-shops");
  tap->add(*smallText("购彩请到线下实体彩票店，远离非法博彩❗️", Theme::current().colors.outline));
  tap->signal_button_release_event().connect([shopSearch](GdkEventButton*) {
    if (!shopSearch.empty()) openUrl(shopSearch);
    return true;
  });
  column->pack_start(*tap, Gtk::PACK_SHRINK);
  return TipBox(column, "🀄️", false);
}

// Starts collapsed, so only the emoji shows until it is tapped.
Gtk::Widget* HelpTip(Gtk::Widget* markdown) { return TipBox(markdown, "📖", true); }

Gtk::Widget* InfoTile() {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  row->set_name("tw-info-tile");
  row->set_border_width(12);
  std::string colour = "color: " + Rgba::of(Theme::current().colors.secondary).css() + ";";
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
  painters::applyCss(*icon, "image { " + colour + " }");
  auto* text = Gtk::manage(new Gtk::Label("当前号码内容为空白。"));
  painters::applyCss(*text, "label { " + colour + " }");
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_SHRINK);
  row->show_all();
  return row;
}

Gtk::Widget* InfoBanner(const std::string& message, InfoBannerVariant variant, Gtk::Widget* icon) {
  // Indexed by the variant's numeric value, so the order must follow the enum and values must stay
  // within 0 to 3. A new variant needs a colour here, or the lookup reads past the end.
  static constexpr painters::Argb kColours[] = {0xFF529BDF, 0xFFFFB35A, 0xFFFF6D62, 0xFF52DF82};
  painters::Argb colour = kColours[static_cast<int>(variant)];
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  box->set_name("tw-info-banner");
  box->set_border_width(16);
  painters::applyCss(*box, "box { border-radius: 16px; background-color: " + Rgba::of(colour).withAlpha(0.1).css() +
                               "; }");
  if (icon) box->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::manage(new Gtk::Label(message));
  text->set_line_wrap(true);
  text->set_halign(Gtk::ALIGN_START);
  painters::applyCss(*text, "label { font-size: 12px; color: " + Rgba::of(colour).css() + "; }");
  box->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  box->show_all();
  return box;
}

Gtk::Widget* StepTitle(std::optional<int> step, Gtk::Widget* title, Gtk::Widget* trailing, Gtk::Widget* subtitle,
                       bool card) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  row->set_name("tw-step-title");
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 3));
  // No step counts as 0 and shows the first symbol; step 3 shows numSymbols[3]. A negative step or
  // one past the table gives an empty label instead of an invalid read.
  int i = step.value_or(0);
  std::string symbol = i >= 0 && i < static_cast<int>(constants::numSymbols.size())
                           ? std::string(constants::numSymbols[static_cast<std::size_t>(i)])
                           : std::string();
  auto* number = Gtk::manage(new Gtk::Label(symbol));
  number->set_name("tw-step-symbol");
  head->pack_start(*number, Gtk::PACK_SHRINK);
  if (title) head->pack_start(*title, Gtk::PACK_SHRINK);
  column->pack_start(*head, Gtk::PACK_SHRINK);
  if (subtitle) column->pack_start(*subtitle, Gtk::PACK_SHRINK);
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  if (trailing) row->pack_end(*trailing, Gtk::PACK_SHRINK);
  // In a card these margins add to the frame's 16, so the content sits 8 + 16 = 24 from the start
  // and 4 + 16 = 20 from the end, against 16 on both sides without a card.
  row->set_margin_start(card ? 8 : 16);
  row->set_margin_end(card ? 4 : 16);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  if (!card) {
    row->show_all();
    return row;
  }
  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  const auto& c = Theme::current().colors;
  painters::applyCss(*frame, "box { border-radius: 12px; background-color: " + Rgba::of(c.surface).css() +
                                 "; box-shadow: 0 3px 6px " + Rgba::of(c.shadow).withAlpha(0.3).css() + "; }");
  frame->set_margin_start(16);
  frame->set_margin_end(16);
  frame->set_margin_top(6);
  frame->set_margin_bottom(6);
  frame->pack_start(*row, Gtk::PACK_SHRINK);
  frame->show_all();
  return frame;
}

// ---- Buttons ---------------------------------------------------------------------------

Gtk::Button* HelpButton(std::function<void()> action, const std::string& tooltip) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name("tw-help-button");
  b->set_image_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_BUTTON);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_tooltip_text(tooltip);
  b->signal_clicked().connect([action] {
    if (action) action();
  });
  return b;
}

void showMarkdownAlert(OverlayHost* host, const std::string& markdown, std::optional<std::string> button,
                       Gtk::Widget* title) {
  showSimpleDialog(host, Gtk::manage(new MarkdownText(markdown)), std::move(button), title);
}

// Keeps the markdown text and builds a new view from it on each click. The host is held as a plain
// pointer and must live as long as the button can be clicked.
Gtk::Button* HelpMarkdownButton(OverlayHost* host, std::string markdown) {
  return HelpButton([host, markdown] { showMarkdownAlert(host, markdown); });
}

Gtk::Button* SquareButton(std::function<void()> action, Gtk::Widget* child) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name("tw-square-button");
  b->set_size_request(30, 30);
  b->set_relief(Gtk::RELIEF_NONE);
  // A radius of 15 is half of the 30 pixel side, which makes the button round. The sizes are
  // minimums, so a larger child stretches it.
  painters::applyCss(*b, "button { border-radius: 15px; padding: 0; min-width: 30px; min-height: 30px; }");
  if (child) b->add(*child);
  b->signal_clicked().connect([action] {
    if (action) action();
  });
  return b;
}

}  // namespace tw::ui::widgets
