// Keeps the two row lists of the fixed-column table in step: the list the
// user starts to scroll leads until its scroll (a fling included) ends, and
// every other registered list jumps to its offset without animating.
#pragma once

#include <vector>

namespace tw::ui::widgets {

// A vertical scroll position of one list.
class ScrollController {
 public:
  virtual ~ScrollController() = default;
  virtual double offset() const = 0;
  // Whether the controller drives a list that is shown.
  virtual bool attached() const = 0;
  virtual void jumpTo(double offset) = 0;
};

enum class ScrollNotification { start, update, end, overscroll, direction };

class SyncScrollControllerManager {
 public:
  void registerScrollController(ScrollController* controller);
  void unregisterScrollController(ScrollController* controller);
  void processNotification(ScrollNotification notification, ScrollController* sender);

  ScrollController* active() const { return active_; }
  bool scrolling() const { return scrolling_; }

 private:
  std::vector<ScrollController*> controllers_;
  ScrollController* active_ = nullptr;
  bool scrolling_ = false;
};

}  // namespace tw::ui::widgets
