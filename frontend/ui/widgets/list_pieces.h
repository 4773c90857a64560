// Small list pieces: a text with its matches highlighted, a sideways list
// with its own scrollbar, views swiped away over their backgrounds, the side
// drawer's header and the inline error line of a failed service call.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/utils/jsonrpc2/rpc_result.h"
#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/swipe.h"

namespace tw::ui::widgets {

// Every case-insensitive occurrence of the terms in the highlight colour and
// bold, the rest in grey.
class SubstringHighlight : public Gtk::Label {
 public:
  SubstringHighlight(const std::string& text, const std::vector<std::string>& terms,
                     std::optional<Argb> highlight = std::nullopt, Argb grey = 0xFF9E9E9E);
};

// A sideways list with separators between its items and a scrollbar on the
// same position.
class ScrollbarListView : public Gtk::ScrolledWindow {
 public:
  ScrollbarListView(int count, const std::function<Gtk::Widget*(int)>& item,
                    const std::function<Gtk::Widget*(int)>& separator);

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
};

// The background behind a row swiped sideways: a coloured band with an icon
// and a bold text, at the start (delete) or at the end (rename).
class SwipeBackground : public Gtk::Box {
 public:
  enum class Side { start, end };
  SwipeBackground(Argb fill, const std::string& iconName, const std::string& text, Argb textColor, Side side,
                  int margin = 8);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Argb fill_;
  Gtk::Image icon_;
  Gtk::Label text_;
};
// Behind a row swiped from its start: the error colour, the icon and "删除".
SwipeBackground* AnimatedSwipeDeleteBackground(const std::string& iconName = "user-trash-symbolic");
// Behind a row swiped from its end: the secondary colour, the text and the icon.
SwipeBackground* AnimatedSwipeRenameBackground(const std::string& text = "编辑",
                                               const std::string& iconName = "document-edit-symbolic");

// A view that a sideways drag of the pointer swipes away over a background:
// let go far or fast enough, it slides out and shrinks to nothing, then
// `dismissed` runs; otherwise it slides back. The background shows only
// while the view is moved.
class Dismissible : public Gtk::EventBox {
 public:
  Dismissible(Gtk::Widget& content, Gtk::Widget& background, std::function<void()> dismissed,
              async::Scheduler& scheduler = async::mainScheduler());
  ~Dismissible() override;
  const SwipeDismissMotion& motion() const { return motion_; }

 private:
  class Stage;
  void follow();
  SwipeDismissMotion motion_;
  std::unique_ptr<Stage> stage_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  guint tick_ = 0;
};

// The side drawer's header: the primary colour, 56 high, the title at its
// bottom left.
class VelvetDrawerHeader : public Gtk::EventBox {
 public:
  explicit VelvetDrawerHeader(const std::string& title, int topInset = 0);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Label title_;
};

// "💡 " and the error's message, small, in the primary colour.
class ListTileError : public Gtk::Label {
 public:
  explicit ListTileError(const jsonrpc2::RpcError& error);
  static std::string textOf(const jsonrpc2::RpcError& error);
};

}  // namespace tw::ui::widgets
