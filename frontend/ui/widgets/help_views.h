// The shared help and notice views: markdown text (from the service's help
// store or from a shipped document), the copy button, the disclaimer with its
// countdown button, the dismissible tip and the choice chips, plus copying
// and sharing texts.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/utils/lot_id.h"
#include "frontend/core/widgets/help_state.h"
#include "frontend/core/widgets/markdown_doc.h"
#include "frontend/ui/widgets/list_pieces.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

// Where clicked links go; the app sets the desktop's URL launcher. Only
// web and mail addresses ever reach it.
using LinkLauncher = std::function<void(const std::string&)>;
void setLinkLauncher(LinkLauncher launcher);
// Opens the address when it is a web or mail address; false otherwise.
bool openUrl(const std::string& url);

// Rendered markdown in the body-medium style on the low surface-container
// colour; tables are grids inside the text.
class MarkdownText : public Gtk::TextView {
 public:
  explicit MarkdownText(const std::string& text = {});
  // Parses and redraws only when the text differs.
  void setText(const std::string& text);
  const MarkdownSource& source() const { return source_; }
  // The text as shown, tables included (for checks).
  std::string shownText() const;

 private:
  void render();
  void insertRuns(Gtk::TextBuffer::iterator& at, const MdRuns& runs, std::vector<Glib::RefPtr<Gtk::TextTag>> base);
  bool onRelease(GdkEventButton* e);
  Glib::RefPtr<Gtk::TextTag> tag(const std::string& name);

  MarkdownSource source_;
  std::map<Gtk::TextTag*, std::string> links_;
  std::vector<Glib::RefPtr<Gtk::TextTag>> linkTags_;
  std::vector<std::string> tableTexts_;
};

// A shipped document "assets/markdown/<name>.md" below the bundle's assets
// folder; "内容加载失败" when it cannot be read.
class MarkdownAssetContent : public Gtk::Box {
 public:
  static void setAssetsFolder(std::string folder);
  explicit MarkdownAssetContent(const std::string& name);
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

// The help text of one function from "func.help"; "🔔 暂无说明" until a
// non-empty answer arrives.
class MarkdownHelpWidget : public Gtk::Box {
 public:
  MarkdownHelpWidget(services::RpcCaller& rpc, utils::ID game, std::string key);
  ~MarkdownHelpWidget() override;
  MarkdownText& text() { return text_; }

 private:
  MarkdownText text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A full help page: a small bar with the title and a close button above the
// initial text until "func.help" answers a non-empty text, which then
// replaces both; a small floating button closes the page.
class MarkdownHelpPage : public Gtk::Overlay {
 public:
  MarkdownHelpPage(services::RpcCaller& rpc, std::string title, std::string initial, utils::ID game, std::string key,
                   std::function<void()> close);
  ~MarkdownHelpPage() override;
  bool showTitle() const { return bar_.get_visible(); }
  MarkdownText& text() { return text_; }

 private:
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  MarkdownText text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts the text on the clipboard, then "复制完毕!" for 3 seconds.
void clipboardText(const std::string& text);
// The desktop has no share sheet: the text is copied.
void shareText(const std::string& text);
// Writes the bytes into a share folder below "path.temp" (0700) and shows it
// in the file manager. Raises on an empty name, no bytes, a name that is not
// a plain file name, or no "path.temp".
async::Task<std::string> shareFileWithText(std::string bytes, std::string name);

// The animated copy button.
class CopyButton : public Gtk::Button {
 public:
  CopyButton(CopyState::Source source, std::optional<int> iconSize = std::nullopt,
             std::optional<std::string> successMessage = std::nullopt,
             std::function<void(std::exception_ptr)> onError = {},
             async::Scheduler& scheduler = async::mainScheduler());
  const CopyState& state() const { return *state_; }

 private:
  void refresh();
  Gtk::Stack icon_;
  Gtk::Spinner spinner_;
  std::unique_ptr<CopyState> state_;
};

// Disabled with "等待 N秒" while counting down, then the enabled label.
class CountdownButton : public Gtk::Button {
 public:
  CountdownButton(int seconds, std::string enabledLabel, std::string waitingLabel, std::function<void()> action,
                  async::Scheduler& scheduler = async::mainScheduler());
  const Countdown& countdown() const { return countdown_; }

 private:
  void refresh();
  std::string enabledLabel_, waitingLabel_;
  Countdown countdown_;
};

// The disclaimer dialog: not dismissible; its only button counts down 15 s,
// then runs the action (when given) and closes the dialog. Returns at once.
void showDisclaimer(OverlayHost* host, std::function<void()> action = {},
                    async::Scheduler& scheduler = async::mainScheduler());

// A tip that stays closed once closed: nothing until the stored flag is read,
// then the content with a red close button at its top right corner, which
// can also be swiped away sideways.
class TipWidget : public Gtk::Box {
 public:
  TipWidget(std::string name, Gtk::Widget* content, services::Storage storage = services::Storage("user"),
            async::Scheduler& scheduler = async::mainScheduler());
  ~TipWidget() override;
  bool visible() const { return visible_; }

 private:
  void dismiss();
  std::string name_;
  services::Storage storage_;
  Gtk::Overlay overlay_;
  std::unique_ptr<Dismissible> swipe_;
  bool visible_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A centred hint under an emoji ("💡" by default).
Gtk::Widget* Tip(Gtk::Widget* child = nullptr, const std::string& emoji = "💡");

// Chips built from labels and flags; a tap reports (index, requested state)
// and changes nothing until the owner rebuilds with new flags.
class ChoiceChipList : public Gtk::FlowBox {
 public:
  ChoiceChipList(std::vector<bool> selected, std::vector<std::string> labels,
                 std::function<void(int, bool)> onChange);
};

}  // namespace tw::ui::widgets
