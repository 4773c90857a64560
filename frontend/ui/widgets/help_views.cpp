/*
 * Builds the GTK views for help and notices: rendered markdown, help pages, copy and countdown
 * buttons, tips and chips. Markdown goes from its parsed source through render(), which fills the
 * text buffer block by block; clicks on links leave through openUrl(), which lets only accepted
 * addresses reach the launcher. The launcher and the assets folder are process-wide and have to be
 * set before the first click and before the first shipped document is built. Views that wait for
 * an answer hand a shared alive flag to a detached coroutine and clear it in their destructor, so
 * a late answer touches no destroyed widget.
 */
#include "frontend/ui/widgets/help_views.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/core/services/api_web_socket_client.h"
#include "frontend/core/services/logger.h"
#include "frontend/core/utils/device_data.h"
#include "frontend/core/utils/platform_file_opener.h"
#include "frontend/ui/painters/theme.h"
#include "frontend/ui/widgets/alerts.h"

namespace tw::ui::widgets {

namespace {

using painters::Rgba;
using painters::Theme;

// The function-local static is built on first use, so setLinkLauncher() may run at any point of
// start-up. Until then it holds an empty function, which openUrl() tests for.
LinkLauncher& launcher() {
  static LinkLauncher l;
  return l;
}

// Shared by all asset views in the process. An empty value means that no folder was set, and
// MarkdownAssetContent then skips reading altogether.
std::string& assetsFolder() {
  static std::string folder;
  return folder;
}

constexpr const char* kNoHelp = "🔔 暂无说明";

// Turns runs into Pango markup for the table cells, which are labels and cannot use text tags. The
// text is escaped before any tag is wrapped around it, otherwise the tags themselves would be
// escaped. Styles are bits and nest from the inside out: "a<b" with strong and emphasis becomes
// "<i><b>a&lt;b</b></i>", and a link encloses all the others.
std::string markup(const MdRuns& runs) {
  std::string out;
  for (const auto& r : runs) {
    std::string t = Glib::Markup::escape_text(r.text);
    if (r.styles & kMdCode) t = "<tt>" + t + "</tt>";
    if (r.styles & kMdStrong) t = "<b>" + t + "</b>";
    if (r.styles & kMdEmphasis) t = "<i>" + t + "</i>";
    if (r.styles & kMdDeleted) t = "<s>" + t + "</s>";
    if (r.styles & kMdLink) t = "<a href=\"" + Glib::Markup::escape_text(r.href) + "\">" + t + "</a>";
    out += t;
  }
  return out;
}

// Drops styles and link targets; used for the text copy of a table that shownText() returns.
std::string plain(const MdRuns& runs) {
  std::string out;
  for (const auto& r : runs) out += r.text;
  return out;
}

// Asks "func.help" once and hands a non-empty answer to `apply` while the
// view still exists; failures are logged at information level.
void askHelp(services::RpcCaller& rpc, utils::ID game, std::string key, std::shared_ptr<bool> alive,
             std::function<void(const std::string&)> apply) {
  // The lambda takes everything as parameters instead of captures: the closure is a temporary that
  // is gone after the first suspension, while parameters live in the coroutine frame. Only rpc
  // stays a reference, so the caller has to outlive the request.
  [](services::RpcCaller& rpc, utils::ID game, std::string key, std::shared_ptr<bool> alive,
     std::function<void(const std::string&)> apply) -> async::Task<void> {
    try {
      auto r = co_await services::ApiWebSocketClient::FuncHelp(key, game, rpc);
      // Checked right after the wait and before `apply`, because `apply` holds a raw pointer to
      // the view. An answer for a view that has gone is dropped without a log line.
      if (!*alive) co_return;
      if (!r.isSuccess()) {
        services::logInfo("func.help " + key + ": " + r.error()->message());
      } else if (r.result() && !r.result()->empty()) {
        // An empty answer falls through both branches, so the text shown at construction stays.
        apply(*r.result());
      }
    } catch (const std::exception& e) {
      // Nothing awaits the detached task, so exceptions are turned into a log line here.
      services::logInfo("func.help " + key + ": " + e.what());
    }
  }(rpc, game, std::move(key), std::move(alive), std::move(apply)).detach();
}

// The button is managed: the container it is packed into owns it. A null tooltip leaves the button
// without one.
Gtk::Button* iconButton(const char* icon, const char* tooltip) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  b->set_relief(Gtk::RELIEF_NONE);
  if (tooltip) b->set_tooltip_text(tooltip);
  return b;
}

}  // namespace

void setLinkLauncher(LinkLauncher l) { launcher() = std::move(l); }

// The result tells whether linkOpenable() accepted the address, not whether something was opened:
// with no launcher set, an accepted address still gives true.
bool openUrl(const std::string& url) {
  if (!linkOpenable(url)) {
    services::logInfo("link not opened: " + url);
    return false;
  }
  if (launcher()) launcher()(url);
  return true;
}

// ---- MarkdownText ------------------------------------------------------------

MarkdownText::MarkdownText(const std::string& text) {
  set_name("tw-markdown");
  set_editable(false);
  set_cursor_visible(false);
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  set_left_margin(8);
  set_right_margin(8);
  set_top_margin(8);
  set_bottom_margin(8);
  const auto& c = Theme::current().colors;
  // The colours are read from the theme at construction and written into the style, so a view
  // keeps them for its lifetime. The second selector reaches the inner text node, which paints its
  // own background.
  painters::applyCss(*this, "textview, textview text { background-color: " + Rgba::of(c.surfaceContainerLow).css() +
                                "; color: " + Rgba::of(c.onSurface).css() + "; font-size: 14px; }");
  // The false connects the handler ahead of the text view's own one. Connected after it, the
  // handler could miss releases that the view has already consumed.
  signal_button_release_event().connect(sigc::mem_fun(*this, &MarkdownText::onRelease), false);
  setText(text);
}

void MarkdownText::setText(const std::string& text) {
  if (source_.setText(text)) render();
}

// Returns the tag of that name, creating it on first use. The name carries its parameter: "h2"
// gives scale 1.5 in bold, "indent2" a left margin of 48. Tags stay in the buffer's table across
// redraws, so each style is set up once and later calls end at the lookup.
Glib::RefPtr<Gtk::TextTag> MarkdownText::tag(const std::string& name) {
  auto table = get_buffer()->get_tag_table();
  if (auto t = table->lookup(name)) return t;
  auto t = Gtk::TextTag::create(name);
  const auto& c = Theme::current().colors;
  static constexpr double kScales[] = {1.8, 1.5, 1.3, 1.15, 1.0, 0.9};
  if (name.starts_with("h") && name.size() == 2) {
    int level = name[1] - '0';
    // The level is clamped before it indexes the six scales, so digits outside 1 to 6 take the
    // nearest heading size: "h0" is drawn like "h1" and "h9" like "h6".
    t->property_scale() = kScales[std::clamp(level, 1, 6) - 1];
    t->property_weight() = Pango::WEIGHT_BOLD;
    t->property_pixels_above_lines() = 6;
    t->property_pixels_below_lines() = 2;
  } else if (name == "strong") {
    t->property_weight() = Pango::WEIGHT_BOLD;
  } else if (name == "em") {
    t->property_style() = Pango::STYLE_ITALIC;
  } else if (name == "code") {
    t->property_family() = "monospace";
    t->property_background_rgba() = Gdk::RGBA(Rgba::of(c.surfaceContainerHighest).css());
  } else if (name == "del") {
    t->property_strikethrough() = true;
  } else if (name == "codeblock") {
    t->property_family() = "monospace";
    t->property_paragraph_background_rgba() = Gdk::RGBA(Rgba::of(c.surfaceContainerHighest).css());
  } else if (name.starts_with("indent")) {
    // The 8 repeats the view's own left margin from the constructor, because a tag's margin
    // replaces that margin instead of adding to it. The number follows the six letters of
    // "indent": level 1 gives 28, level 2 gives 48.
    t->property_left_margin() = 8 + 20 * std::stoi(name.substr(6));
  } else if (name.starts_with("quote")) {
    // Same scheme with five letters and steps of 16: "quote1" gives 24, "quote2" gives 40.
    t->property_left_margin() = 8 + 16 * std::stoi(name.substr(5));
    t->property_foreground_rgba() = Gdk::RGBA(Rgba::of(c.onSurfaceVariant).css());
  }
  // A tag must belong to the buffer's table before text can be inserted with it.
  table->add(t);
  return t;
}

// Inserts the runs one after another and leaves `at` behind the last one. Each insertion
// invalidates iterators, so the returned one is stored back for the next run and for the caller.
void MarkdownText::insertRuns(Gtk::TextBuffer::iterator& at, const MdRuns& runs,
                              std::vector<Glib::RefPtr<Gtk::TextTag>> base) {
  auto buf = get_buffer();
  const auto& c = Theme::current().colors;
  for (const auto& r : runs) {
    // A fresh copy for each run, so that the styles of one run do not carry over to the next.
    auto tags = base;
    if (r.styles & kMdStrong) tags.push_back(tag("strong"));
    if (r.styles & kMdEmphasis) tags.push_back(tag("em"));
    if (r.styles & kMdCode) tags.push_back(tag("code"));
    if (r.styles & kMdDeleted) tags.push_back(tag("del"));
    if (r.styles & kMdLink) {
      // Every link run gets its own unnamed tag. The tag found under the pointer then leads to
      // exactly one address, which a shared link tag could not do.
      auto link = Gtk::TextTag::create();
      link->property_foreground_rgba() = Gdk::RGBA(Rgba::of(c.primary).css());
      link->property_underline() = Pango::UNDERLINE_SINGLE;
      buf->get_tag_table()->add(link);
      // The map is keyed by the bare tag pointer; the reference kept in linkTags_ keeps that tag
      // alive for as long as the entry exists.
      links_[link.operator->()] = r.href;
      linkTags_.push_back(link);
      tags.push_back(link);
    }
    at = buf->insert_with_tags(at, r.text, tags);
  }
}

// Rebuilds the whole buffer from the parsed document. Text goes in only at the end of the buffer,
// which is why the branches that embed a widget can simply continue from buf->end().
void MarkdownText::render() {
  auto buf = get_buffer();
  buf->set_text("");
  // Link tags are made anew on each redraw, so the old ones leave the table here; otherwise they
  // would pile up with every new text. The named tags from tag() stay for reuse. linkTags_ is
  // walked before it is cleared, since it is the list of what to remove.
  for (auto& t : linkTags_) buf->get_tag_table()->remove(t);
  linkTags_.clear();
  links_.clear();
  tableTexts_.clear();
  auto at = buf->begin();
  bool first = true;
  for (const auto& block : source_.document().blocks) {
    // The line break goes before each block but the first, so the text does not end in an empty
    // line.
    if (!first) at = buf->insert(at, "\n");
    first = false;
    // Tags that apply to the whole block; insertRuns() adds the styles of each run on top of them.
    std::vector<Glib::RefPtr<Gtk::TextTag>> base;
    if (block.indent > 0) base.push_back(tag("indent" + std::to_string(block.indent)));
    if (block.quote > 0) base.push_back(tag("quote" + std::to_string(block.quote)));
    switch (block.kind) {
      case MdBlock::Kind::heading:
        base.push_back(tag("h" + std::to_string(block.level)));
        break;
      case MdBlock::Kind::code:
        base.push_back(tag("codeblock"));
        break;
      case MdBlock::Kind::rule: {
        auto anchor = buf->create_child_anchor(at);
        auto* line = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
        line->set_size_request(360, -1);
        line->show();
        add_child_at_anchor(*line, anchor);
        // Creating the anchor changed the buffer and made `at` invalid, so it is fetched again.
        // The continue moves on to the next block and skips the bullet and the runs below.
        at = buf->end();
        continue;
      }
      case MdBlock::Kind::table: {
        auto anchor = buf->create_child_anchor(at);
        auto* grid = Gtk::manage(new Gtk::Grid());
        grid->set_name("tw-markdown-table");
        grid->set_column_spacing(16);
        grid->set_row_spacing(4);
        std::string text;
        for (std::size_t r = 0; r < block.rows.size(); ++r) {
          for (std::size_t col = 0; col < block.rows[r].size(); ++col) {
            auto* cell = Gtk::manage(new Gtk::Label());
            std::string m = markup(block.rows[r][col]);
            // The first headRows rows are the table head and are set in bold around whatever
            // styles their runs already have.
            cell->set_markup(static_cast<int>(r) < block.headRows ? "<b>" + m + "</b>" : m);
            cell->set_halign(Gtk::ALIGN_START);
            // Returning true, from a handler connected ahead of the default one, keeps the label
            // from opening the address itself. Links in tables therefore pass the same check in
            // openUrl() as links in the text.
            cell->signal_activate_link().connect([](const Glib::ustring& uri) {
              openUrl(uri);
              return true;
            }, false);
            grid->attach(*cell, static_cast<int>(col), static_cast<int>(r));
            // A plain copy of the table, since the buffer's text does not contain what embedded
            // widgets show. A row with the cells A and B becomes "A | B" and a line break.
            text += (col ? " | " : "") + plain(block.rows[r][col]);
          }
          text += "\n";
        }
        grid->show_all();
        add_child_at_anchor(*grid, anchor);
        tableTexts_.push_back(std::move(text));
        at = buf->end();
        continue;
      }
      case MdBlock::Kind::paragraph:
        break;
    }
    // The bullet carries the block's tags as well, so that it lines up with the indented text
    // after it.
    if (!block.bullet.empty()) at = buf->insert_with_tags(at, block.bullet + " ", base);
    insertRuns(at, block.runs, base);
  }
}

// Tables come after the whole buffer text, in document order, and not at the place where they are
// shown.
std::string MarkdownText::shownText() const {
  std::string out = get_buffer()->get_text(false);
  for (const auto& t : tableTexts_) out += "\n" + t;
  return out;
}

// Event coordinates are relative to the widget, while the text position depends on the scroll
// offset, hence the conversion first. The first tag at that position that is known in links_
// decides; the event is then consumed. Other buttons and plain text go on to the view's default
// handling.
bool MarkdownText::onRelease(GdkEventButton* e) {
  if (e->button != 1) return false;
  int bx = 0, by = 0;
  window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, static_cast<int>(e->x), static_cast<int>(e->y), bx, by);
  Gtk::TextBuffer::iterator it;
  get_iter_at_location(it, bx, by);
  for (auto& t : it.get_tags()) {
    auto found = links_.find(t.operator->());
    if (found != links_.end()) {
      openUrl(found->second);
      return true;
    }
  }
  return false;
}

// ---- Shipped and service help ---------------------------------------------------

void MarkdownAssetContent::setAssetsFolder(std::string folder) { assetsFolder() = std::move(folder); }

// The file is read once, here, so the assets folder has to be set before. An unset folder or a
// file that cannot be opened ends in the grey failure label.
MarkdownAssetContent::MarkdownAssetContent(const std::string& name) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("tw-markdown-asset");
  std::string text;
  if (!assetsFolder().empty()) {
    std::ifstream in(std::filesystem::path(assetsFolder()) / "assets" / "markdown" / (name + ".md"), std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      // An empty file counts as loaded: it gives an empty text, not the failure label.
      loaded_ = !in.bad();
      text = s.str();
    }
  }
  if (!loaded_) {
    auto* failed = Gtk::manage(new Gtk::Label("内容加载失败"));
    failed->set_name("tw-markdown-failed");
    painters::applyCss(*failed, "label { color: grey; }");
    failed->set_vexpand(true);
    pack_start(*failed, Gtk::PACK_EXPAND_WIDGET);
    return;
  }
  auto* view = Gtk::manage(new MarkdownText(text));
  view->set_border_width(16);
  pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
}

// Shows the placeholder at once and replaces it when the answer arrives. The callback captures
// this, which is valid because askHelp() checks alive_ before calling it.
MarkdownHelpWidget::MarkdownHelpWidget(services::RpcCaller& rpc, utils::ID game, std::string key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), text_(kNoHelp) {
  set_name("tw-markdown-help");
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
  askHelp(rpc, game, std::move(key), alive_, [this](const std::string& t) { text_.setText(t); });
}

// The request is not cancelled. Its coroutine holds its own reference to the flag, so it can still
// read it after this widget is gone.
MarkdownHelpWidget::~MarkdownHelpWidget() { *alive_ = false; }

MarkdownHelpPage::MarkdownHelpPage(services::RpcCaller& rpc, std::string title, std::string initial, utils::ID game,
                                   std::string key, std::function<void()> close)
    : text_(initial.empty() ? kNoHelp : initial) {
  set_name("tw-markdown-help-page");
  get_style_context()->add_class("tw-page");
  bar_.set_name("tw-help-title-bar");
  bar_.get_style_context()->add_class("tw-appbar");
  auto* label = Gtk::manage(new Gtk::Label(title));
  label->get_style_context()->add_class("tw-title");
  label->set_margin_start(12);
  auto* closeButton = iconButton("window-close-symbolic", "关闭");
  closeButton->set_name("tw-help-close");
  // `close` is copied into both buttons and may be empty; a click then does nothing.
  closeButton->signal_clicked().connect([close] {
    if (close) close();
  });
  bar_.pack_start(*label, Gtk::PACK_SHRINK);
  bar_.pack_end(*closeButton, Gtk::PACK_SHRINK);
  text_.set_border_width(12);
  column_.pack_start(bar_, Gtk::PACK_SHRINK);
  column_.pack_start(text_, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->add(column_);
  add(*scroll);
  // Lies over the scrolled column, so the page can still be closed after the answer has hidden the
  // bar together with its own close button.
  auto* floating = iconButton("go-previous-symbolic", "关闭");
  floating->set_name("tw-help-floating-close");
  floating->set_halign(Gtk::ALIGN_END);
  floating->set_valign(Gtk::ALIGN_END);
  floating->set_margin_end(12);
  floating->set_margin_bottom(12);
  floating->signal_clicked().connect([close] {
    if (close) close();
  });
  add_overlay(*floating);
  // Has to come before the request: the answer hides the bar, and a show_all() after that would
  // bring it back.
  show_all();
  askHelp(rpc, game, std::move(key), alive_, [this](const std::string& t) {
    bar_.hide();
    text_.setText(t);
  });
}

MarkdownHelpPage::~MarkdownHelpPage() { *alive_ = false; }

// ---- Clipboard and sharing ---------------------------------------------------

void clipboardText(const std::string& text) {
  Gtk::Clipboard::get()->set_text(text);
  showNotification("复制完毕!", 3, alerts::MessageType::info);
}

void shareText(const std::string& text) { clipboardText(text); }

// The arguments are taken by value because the coroutine needs them beyond its first suspension.
// Sharing a second file under the same name overwrites the first.
async::Task<std::string> shareFileWithText(std::string bytes, std::string name) {
  if (name.empty() || bytes.empty()) throw std::invalid_argument("nothing to share");
  // The name has to denote an entry directly inside the share folder. A slash as in "../x" would
  // lead elsewhere, "." and ".." are folders, and an embedded zero byte would cut the path short
  // when it is passed on as a C string.
  if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    throw std::invalid_argument("not a file name: " + name);
  auto temp = utils::DeviceData::instance().get("path.temp");
  if (!temp || temp->empty()) throw std::runtime_error("no temporary folder");
  std::filesystem::path dir = std::filesystem::path(*temp) / "share";
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  std::filesystem::path file = dir / name;
  {
    // The inner block ends the stream's life, so the file is closed before its mode is changed and
    // the folder is shown.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  ::chmod(file.c_str(), 0600);
  // The folder is opened, not the file; the caller gets the path of the file.
  co_await utils::PlatformFileOpener::openFileLocation(dir.string());
  co_return file.string();
}

// ---- Copy button ---------------------------------------------------------------

CopyButton::CopyButton(CopyState::Source source, std::optional<int> iconSize, std::optional<std::string> successMessage,
                       std::function<void(std::exception_ptr)> onError, async::Scheduler& scheduler) {
  set_name("tw-copy-button");
  set_relief(Gtk::RELIEF_NONE);
  int size = iconSize.value_or(24);
  auto* copy = Gtk::manage(new Gtk::Image());
  copy->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  copy->set_pixel_size(size);
  auto* done = Gtk::manage(new Gtk::Image());
  done->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  done->set_pixel_size(size);
  painters::applyCss(*done, "image { color: #4CAF50; }");
  // Spinner and both images share one size, so the button does not jump when the phase changes.
  spinner_.set_size_request(size, size);
  icon_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  icon_.set_transition_duration(CopyState::kAnimation.count());
  // These three page names are the keys that refresh() switches by.
  icon_.add(*copy, "copy");
  icon_.add(spinner_, "copying");
  icon_.add(*done, "copied");
  add(icon_);
  // CopyState holds the logic of the button and reaches the toolkit only through these hooks. They
  // capture this, and state_ is owned by the button.
  CopyState::Hooks hooks;
  hooks.putOnClipboard = [](const std::string& t) { Gtk::Clipboard::get()->set_text(t); };
  hooks.changed = [this] { refresh(); };
  hooks.notice = [this](const std::string& text, async::Millis shown, bool error) {
    // Whole seconds, rounded down: 2500 ms are shown for 2 s.
    int seconds = static_cast<int>(shown.count() / 1000);
    if (error) {
      // Errors go through the general notification. A success message is shown only when the
      // button sits inside an OverlayHost; otherwise it is dropped.
      showNotification(text, seconds, alerts::MessageType::error, this);
    } else if (auto* host = dynamic_cast<OverlayHost*>(get_ancestor(Gtk::Overlay::get_type()))) {
      host->notifySimple(Gtk::manage(new Gtk::Label(text)), seconds);
    }
  };
  hooks.onError = std::move(onError);
  hooks.successMessage = std::move(successMessage);
  state_ = std::make_unique<CopyState>(std::move(source), std::move(hooks), scheduler);
  signal_clicked().connect([this] { state_->press(); });
  // A stack switches only to a child that is itself visible, so everything is shown before
  // refresh() picks the page.
  show_all();
  refresh();
}

// Brings the page, the spinner and the tooltip in line with the phase. The spinner is stopped in
// both other phases, so it does not keep animating on a hidden page.
void CopyButton::refresh() {
  switch (state_->phase()) {
    case CopyState::Phase::copying:
      spinner_.start();
      icon_.set_visible_child("copying");
      break;
    case CopyState::Phase::copied:
      spinner_.stop();
      icon_.set_visible_child("copied");
      break;
    case CopyState::Phase::idle:
      spinner_.stop();
      icon_.set_visible_child("copy");
      break;
  }
  set_tooltip_text(std::string(state_->tooltip()));
}

// ---- Countdown and disclaimer ------------------------------------------------------

CountdownButton::CountdownButton(int seconds, std::string enabledLabel, std::string waitingLabel,
                                 std::function<void()> action, async::Scheduler& scheduler)
    : enabledLabel_(std::move(enabledLabel)),
      waitingLabel_(std::move(waitingLabel)),
      countdown_(seconds, [this] { refresh(); }, scheduler) {
  set_name("tw-countdown-button");
  get_style_context()->add_class("tw-primary-button");
  // An insensitive button ignores the user, but a clicked signal emitted from code still arrives
  // here; the check holds the action back until the countdown is over.
  signal_clicked().connect([this, action = std::move(action)] {
    if (countdown_.enabled() && action) action();
  });
  refresh();
}

// Runs once from the constructor and then as the countdown's callback, so label and sensitivity
// change together.
void CountdownButton::refresh() {
  set_label(countdown_.label(enabledLabel_, waitingLabel_));
  set_sensitive(countdown_.enabled());
}

void showDisclaimer(OverlayHost* host, std::function<void()> action, async::Scheduler& scheduler) {
  if (host == nullptr) return;
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  content->set_name("tw-disclaimer");
  content->set_border_width(12);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_min_content_height(320);
  scroll->add(*Gtk::manage(new MarkdownAssetContent("disclaimer")));
  content->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  auto* button = Gtk::manage(new CountdownButton(
      15, "确认并关闭", "等待",
      [host, content, action] {
        // The action runs while the dialog is still open. `content` serves as the handle by which
        // the host finds the dialog to close.
        if (action) action();
        host->closeDialog(content);
      },
      scheduler));
  button->set_halign(Gtk::ALIGN_END);
  content->pack_start(*button, Gtk::PACK_SHRINK);
  content->show_all();
  // The dialog's result is not needed, so the task is detached and the caller goes on at once.
  host->openDialog(content, false).detach();
}

// ---- Tips and chips -------------------------------------------------------------------

TipWidget::TipWidget(std::string name, Gtk::Widget* content, services::Storage storage, async::Scheduler& scheduler)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), name_(std::move(name)), storage_(std::move(storage)) {
  set_name("tw-tip-" + name_);
  if (content) overlay_.add(*content);
  auto* close = iconButton("window-close-symbolic", "关闭");
  close->set_name("tw-tip-close");
  painters::applyCss(*close, "button { color: " + Rgba::of(Theme::current().colors.error).css() +
                                 "; padding: 0; min-width: 0; min-height: 0; }");
  close->set_halign(Gtk::ALIGN_END);
  close->set_valign(Gtk::ALIGN_START);
  close->signal_clicked().connect([this] { dismiss(); });
  overlay_.add_overlay(*close);
  // The swipe and the close button end in the same dismiss().
  swipe_ = std::make_unique<Dismissible>(overlay_, *AnimatedSwipeDeleteBackground(), [this] { dismiss(); }, scheduler);
  swipe_->show_all();
  // The order matters: the children are shown once, then the tip is shut off from show_all() and
  // hidden. A show_all() on a parent therefore cannot reveal it before the stored flag has been
  // read.
  swipe_->set_no_show_all(true);
  swipe_->hide();
  pack_start(*swipe_, Gtk::PACK_SHRINK);
  // Storage and name are handed over as copies, and `self` is used only after the alive check, so
  // the widget may go away during the read.
  [](TipWidget* self, services::Storage storage, std::string name, std::shared_ptr<bool> alive) -> async::Task<void> {
    bool shown = co_await tipVisible(storage, name);
    if (!*alive) co_return;
    self->visible_ = shown;
    self->swipe_->set_visible(shown);
  }(this, storage_, name_, alive_).detach();
}

// The guard makes a second call harmless, for instance a click followed by the end of a swipe: the
// flag is stored once. A tip that is not shown yet cannot be dismissed.
void TipWidget::dismiss() {
  if (!visible_) return;
  visible_ = false;
  swipe_->hide();
  dismissTip(storage_, name_);
}

TipWidget::~TipWidget() { *alive_ = false; }

// Returns a managed widget without a parent; the caller has to add it to a container, which then
// owns it. Without a child only the emoji is shown.
Gtk::Widget* Tip(Gtk::Widget* child, const std::string& emoji) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  box->set_name("tw-tip");
  box->set_border_width(6);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* symbol = Gtk::manage(new Gtk::Label(emoji));
  painters::applyCss(*symbol,
                     "label { color: grey; font-family: \"Noto Color Emoji\", \"Apple Color Emoji\", \"Segoe UI "
                     "Emoji\", \"Segoe UI Symbol\", \"Twemoji Mozilla\", \"EmojiOne\", \"JoyPixels\", \"OpenSansEmoji\", "
                     "\"Symbola\", \"Quivira\", \"DejaVu Sans\", \"Arial Unicode MS\", \"Code2000\", \"Linux Libertine\"; "
                     "font-size: 12px; }");
  box->pack_start(*symbol, Gtk::PACK_SHRINK);
  if (child) box->pack_start(*child, Gtk::PACK_SHRINK);
  box->show_all();
  return box;
}

ChoiceChipList::ChoiceChipList(std::vector<bool> selected, std::vector<std::string> labels,
                               std::function<void(int, bool)> onChange) {
  set_name("tw-choice-chips");
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(3);
  set_row_spacing(3);
  set_homogeneous(false);
  set_halign(Gtk::ALIGN_CENTER);
  const auto& c = Theme::current().colors;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* chip = Gtk::manage(new Gtk::Button(labels[i]));
    chip->set_name("tw-chip-" + std::to_string(i));
    // Missing flags count as not selected: three labels with the single flag true give one
    // selected chip and two plain ones.
    bool on = i < selected.size() && selected[i];
    painters::applyCss(*chip, on ? "button { border-radius: 6px; border: none; background: " +
                                       Rgba::of(c.primary).css() + "; color: " + Rgba::of(c.onPrimary).css() + "; }"
                                 : std::string("button { border-radius: 6px; border: none; }"));
    // Each chip keeps a copy of the flags from construction, so repeated taps report the same
    // requested state until the list is rebuilt.
    chip->signal_clicked().connect([i, selected, onChange] {
      if (onChange) onChange(static_cast<int>(i), chipRequestedState(selected, i));
    });
    add(*chip);
  }
  show_all();
}

}  // namespace tw::ui::widgets
