// A list loaded page by page by an integer key (1 first): it asks for the
// next page near the end of the loaded rows, ends at the first empty page,
// restarts from page 1 and asks again for a page that failed. An answer that
// arrives after a restart is dropped.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/core/models/change_notifier.h"
#include "frontend/core/services/logger.h"

namespace tw::ui::draws {

enum class PagingStatus { loadingFirstPage, ongoing, completed, noItemsFound, firstPageError, subsequentPageError };

template <class T>
class PagedList : public models::ChangeNotifier {
 public:
  // Completes with the rows of a page; raising marks the page failed.
  using Fetch = std::function<async::Task<std::vector<T>>(int key)>;
  // How close to the end of the loaded rows a shown row asks for more.
  static constexpr std::size_t kInvisibleItemsThreshold = 3;

  explicit PagedList(Fetch fetch) : fetch_(std::move(fetch)) {}

  const std::vector<T>& items() const { return items_; }
  PagingStatus status() const { return status_; }
  bool loading() const { return loading_; }
  std::optional<int> nextKey() const { return nextKey_; }

  // The row at index comes into view: fetch the next page when it is near the end.
  void shown(std::size_t index) {
    if (index + kInvisibleItemsThreshold >= items_.size()) requestNext();
  }
  void requestNext() {
    if (loading_ || !nextKey_ || failedKey_) return;
    load(*nextKey_);
  }
  // Drops every page and starts again at page 1.
  void restart() {
    ++generation_;
    items_.clear();
    nextKey_ = 1;
    failedKey_.reset();
    loading_ = false;
    status_ = PagingStatus::loadingFirstPage;
    notifyListeners();
    load(1);
  }
  void retry() {
    if (!failedKey_ || loading_) return;
    const int key = *failedKey_;
    failedKey_.reset();
    load(key);
  }

 private:
  void load(int key) {
    loading_ = true;
    if (key > 1) status_ = PagingStatus::ongoing;
    task_.emplace(run(key, generation_));
  }

  async::Task<void> run(int key, unsigned generation) {
    std::vector<T> rows;
    bool failed = false;
    try {
      rows = co_await fetch_(key);
    } catch (const std::exception& e) {
      services::logError(std::string("page ") + std::to_string(key) + ": " + e.what());
      failed = true;
    }
    if (generation != generation_ || isDisposed()) co_return;
    loading_ = false;
    if (failed) {
      failedKey_ = key;
      status_ = key == 1 ? PagingStatus::firstPageError : PagingStatus::subsequentPageError;
    } else if (rows.empty()) {
      nextKey_.reset();
      status_ = items_.empty() ? PagingStatus::noItemsFound : PagingStatus::completed;
    } else {
      items_.insert(items_.end(), rows.begin(), rows.end());
      nextKey_ = key + 1;
      status_ = PagingStatus::ongoing;
    }
    notifyListeners();
  }

  Fetch fetch_;
  std::vector<T> items_;
  std::optional<int> nextKey_ = 1;
  std::optional<int> failedKey_;
  bool loading_ = false;
  unsigned generation_ = 0;
  PagingStatus status_ = PagingStatus::loadingFirstPage;
  std::optional<async::Task<void>> task_;
};

}  // namespace tw::ui::draws
