#include "frontend/core/models/change_notifier.h"

#include "frontend/core/async/activity.h"

#include <algorithm>

namespace tw::ui::models {

ChangeNotifier::ListenerId ChangeNotifier::addListener(std::function<void()> fn) {
  if (disposed_) return 0;
  ListenerId id = next_++;
  listeners_.push_back({id, std::make_shared<std::function<void()>>(std::move(fn))});
  return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void ChangeNotifier::notifyListeners() {
  if (disposed_) return;
  auto snapshot = listeners_;
  auto life = std::weak_ptr<int>(life_);
  for (const auto& l : snapshot) {
    if (life.expired()) return;  // a listener destroyed the notifier
    bool present = std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& x) { return x.id == l.id; });
    if (present) (*l.fn)();
  }
}

void ChangeNotifier::dispose() {
  disposed_ = true;
  listeners_.clear();
}

RefreshCoalescer::RefreshCoalescer(ChangeNotifier& notifier, std::function<void()> refresh,
                                   async::Scheduler& scheduler)
    : notifier_(&notifier), notifierLife_(notifier.lifetime()), refresh_(std::move(refresh)), scheduler_(scheduler) {
  listener_ = notifier.addListener([this] {
    if (posted_ != 0) return;
    ++async::pendingWork();
    posted_ = scheduler_.post([this] {
      posted_ = 0;
      --async::pendingWork();
      refresh_();
    });
  });
}

RefreshCoalescer::~RefreshCoalescer() {
  if (posted_ != 0) {
    scheduler_.cancel(posted_);
    --async::pendingWork();
  }
  if (!notifierLife_.expired()) notifier_->removeListener(listener_);
}

}  // namespace tw::ui::models
