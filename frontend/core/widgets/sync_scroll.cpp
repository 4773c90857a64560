#include "frontend/core/widgets/sync_scroll.h"

#include <algorithm>

namespace tw::ui::widgets {

void SyncScrollControllerManager::registerScrollController(ScrollController* controller) {
  controllers_.push_back(controller);
}

void SyncScrollControllerManager::unregisterScrollController(ScrollController* controller) {
  std::erase(controllers_, controller);
  // A leader that goes away must not hold the others for ever.
  if (active_ == controller) {
    active_ = nullptr;
    scrolling_ = false;
  }
}

void SyncScrollControllerManager::processNotification(ScrollNotification notification, ScrollController* sender) {
  if (notification == ScrollNotification::start && !scrolling_) {
    active_ = sender;
    scrolling_ = true;
    return;
  }
  if (!scrolling_ || sender != active_) return;
  if (notification == ScrollNotification::end) {
    active_ = nullptr;
    scrolling_ = false;
  } else if (notification == ScrollNotification::update) {
    double offset = active_->offset();
    // A copy: a jump may make its list report back into this manager.
    auto others = controllers_;
    for (ScrollController* c : others) {
      if (c != active_ && c->attached()) c->jumpTo(offset);
    }
  }
}

}  // namespace tw::ui::widgets
