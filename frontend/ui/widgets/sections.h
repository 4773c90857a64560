// Expandable sections and the small decorations around help texts: the
// expandable tile (its open state kept in the page's storage, and in the
// settings box for the stored variant), the expandable card, tip boxes and
// notices, banners, step titles and the help buttons.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "frontend/core/services/storage.h"
#include "frontend/core/utils/func.h"
#include "frontend/core/widgets/help_state.h"
#include "frontend/ui/widgets/overlay_host.h"

namespace tw::ui::widgets {

// The storage of the page that holds a view, kept while the page lives; the
// navigator attaches one to every page it shows.
void attachPageStorage(Gtk::Widget& page);
PageStorage* pageStorageOf(Gtk::Widget& view);
// Marks a view with a page-storage key; the keys met from a section up to
// its page make its identifier.
void setPageStorageKey(Gtk::Widget& view, const std::string& key);

// A header row (icon, title, turning arrow) over a body that slides open in
// 200 ms; the body is built when opening and dropped once a close finishes.
class ExpansionWidget : public Gtk::Box {
 public:
  struct Options {
    std::string icon;  // icon name, none when empty
    std::string title;
    std::function<Gtk::Widget*()> body;
    std::function<void(bool)> onChanged;
    bool initiallyOpen = false;
    std::optional<std::string> storageKey;  // the section's own page-storage key
    bool card = false;                      // the expandable card's look
  };
  explicit ExpansionWidget(Options o);
  bool open() const { return state_ ? state_->open() : options_.initiallyOpen; }
  bool bodyBuilt() const { return revealer_.get_child() != nullptr; }
  void toggleExpansion();

 private:
  void start();
  void apply(bool animate);
  Options options_;
  std::optional<ExpansionState> state_;
  Gtk::Button header_;
  Gtk::Image arrow_;
  Gtk::Revealer revealer_;
};

// An expansion tile whose open state is "expanded_" + key in the settings box.
class StorageExpansionTile : public ExpansionWidget {
 public:
  StorageExpansionTile(services::Box& box, std::string icon, std::string title, std::string key,
                       std::function<Gtk::Widget*()> body);
};

// A tappable emoji over a child that the tap shows or hides.
Gtk::Widget* TipBox(Gtk::Widget* child, const std::string& emoji, bool collapsed);
Gtk::Widget* TipTile();
// Its last line opens the search for betting shops (the build's map search
// when none is given; nothing when that is empty).
Gtk::Widget* WarningTip(std::string shopSearch = utils::betShopSearchUrl());
Gtk::Widget* HelpTip(Gtk::Widget* markdown);
Gtk::Widget* InfoTile();

enum class InfoBannerVariant { info, warning, danger, success };
Gtk::Widget* InfoBanner(const std::string& message, InfoBannerVariant variant, Gtk::Widget* icon = nullptr);

// "⑴ title" with subtitle and trailing views; raised in a card when asked.
Gtk::Widget* StepTitle(std::optional<int> step, Gtk::Widget* title, Gtk::Widget* trailing = nullptr,
                       Gtk::Widget* subtitle = nullptr, bool card = false);

Gtk::Button* HelpButton(std::function<void()> action, const std::string& tooltip = "使用帮助");
// A scrollable dialog of rendered markdown with one close button.
void showMarkdownAlert(OverlayHost* host, const std::string& markdown, std::optional<std::string> button = {},
                       Gtk::Widget* title = nullptr);
Gtk::Button* HelpMarkdownButton(OverlayHost* host, std::string markdown);
Gtk::Button* SquareButton(std::function<void()> action, Gtk::Widget* child);

}  // namespace tw::ui::widgets
