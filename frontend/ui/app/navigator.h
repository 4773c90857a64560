// The page stack of the app over a GtkStack. Pushing a path (with its
// argument) shows the screen the route table builds for it and gives a task
// of the value the page is popped with; "go" replaces the whole stack; back
// is the app bar's button or Escape, and the first page stays.
#pragma once

#include <gtkmm.h>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/core/async/task.h"

namespace tw::ui {

namespace json = boost::json;
using PageResult = std::optional<json::value>;

struct AppContext;

// What a route builder gives: the screen, the title of its app bar (none:
// the screen has its own) and the small picture of its model for the probe.
struct BuiltPage {
  Gtk::Widget* content = nullptr;  // the navigator takes it
  std::optional<std::string> title;
  std::function<json::object()> probeState;
};

using PageBuilder = std::function<BuiltPage(const std::string& path, const std::optional<json::value>& argument)>;

class Navigator : public Gtk::Stack {
 public:
  explicit Navigator(PageBuilder builder);
  ~Navigator() override;

  async::Task<PageResult> push(std::string path, std::optional<json::value> argument = std::nullopt);
  // Closes the top page with a value when one is open above the first.
  bool pop(PageResult value = std::nullopt);
  bool canPop() const { return pages_.size() > 1; }
  void go(std::string path, std::optional<json::value> argument = std::nullopt);

  std::size_t depth() const { return pages_.size(); }
  std::string currentPath() const;
  json::object probeState() const;

 private:
  struct Page {
    std::string path;
    Gtk::Widget* widget;
    std::function<json::object()> probe;
    async::Completer<PageResult> done;
  };
  Gtk::Widget* frame(BuiltPage& built, bool withBack);
  std::unique_ptr<Page> make(const std::string& path, const std::optional<json::value>& argument, bool withBack);

  PageBuilder builder_;
  std::vector<std::unique_ptr<Page>> pages_;
  int counter_ = 0;
};

}  // namespace tw::ui
