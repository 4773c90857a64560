// The rules behind the shared help and notice views: the copy button's
// sequence, the disclaimer's countdown and start counter, the dismissible
// tip's stored flag, the open state of expandable sections (per page and in
// the settings box) and the choice chips' tap report. No gtkmm: the views
// bind to these and the tests run them on a virtual clock.
#pragma once

#include <boost/json/value.hpp>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/core/async/scheduler.h"
#include "frontend/core/async/task.h"
#include "frontend/core/services/storage.h"

namespace tw::ui::widgets {

// ---- Copy button -----------------------------------------------------------

class CopyState {
 public:
  enum class Phase { idle, copying, copied };
  static constexpr async::Millis kAnimation{300};
  static constexpr async::Millis kSuccessShown{1000};
  static constexpr async::Millis kFailureShown{4000};

  using Source = std::function<async::Task<std::string>()>;
  struct Hooks {
    std::function<void(const std::string&)> putOnClipboard;  // may raise
    std::function<void()> changed;                          // redraw
    // A bar on the nearest notification host: text, how long, red or plain.
    std::function<void(const std::string&, async::Millis, bool error)> notice;
    std::function<void(std::exception_ptr)> onError;  // the owner's error action
    std::optional<std::string> successMessage;
  };

  CopyState(Source source, Hooks hooks, async::Scheduler& scheduler = async::mainScheduler());
  // The view is gone: a running sequence changes nothing any more.
  ~CopyState();
  CopyState(const CopyState&) = delete;
  CopyState& operator=(const CopyState&) = delete;

  // A press; false (and nothing happens) while copying or showing success.
  bool press();
  Phase phase() const { return s_->phase; }
  // 0 at rest, 1 fully forward: the scale (1.0 to 1.2) and turn (0 to 1/8) follow it.
  bool animatedForward() const { return s_->forward; }
  std::string_view tooltip() const;

 private:
  struct State {
    Source source;
    Hooks hooks;
    async::Scheduler* scheduler;
    Phase phase = Phase::idle;
    bool forward = false;
    bool alive = true;
  };
  static async::Task<void> run(std::shared_ptr<State> s);
  std::shared_ptr<State> s_;
};

// ---- Countdown button -------------------------------------------------------

class Countdown {
 public:
  // Ticks once a second; enabled on the tick after the label showed 0.
  Countdown(int seconds, std::function<void()> changed, async::Scheduler& scheduler = async::mainScheduler());
  ~Countdown();
  Countdown(const Countdown&) = delete;
  Countdown& operator=(const Countdown&) = delete;

  int left() const { return left_; }
  bool enabled() const { return enabled_; }
  // "等待 15秒" while counting, the enabled label after.
  std::string label(std::string_view enabledLabel = "确认并关闭", std::string_view waitingLabel = "等待") const;

 private:
  void tick();
  async::Scheduler& scheduler_;
  std::function<void()> changed_;
  int left_;
  bool enabled_ = false;
  async::Scheduler::TimerId timer_ = 0;
};

// ---- Disclaimer step --------------------------------------------------------

inline constexpr std::string_view kDisclaimerAccepted = "disclaimer.v1";
inline constexpr std::string_view kDisclaimerStarts = "disclaimer.v1.n";

struct DisclaimerHooks {
  std::function<bool()> stillShown;  // the home screen is still the shown page
  // Opens the disclaimer; the action runs when the user confirms it.
  std::function<void(std::function<void()> onConfirm)> show;
};

// The first start only counts; later starts show the disclaimer until it has
// been confirmed once. Every failure is logged and shows nothing.
async::Task<void> disclaimerStep(services::Storage storage, DisclaimerHooks hooks);

// ---- Dismissible tip --------------------------------------------------------

// The stored flag under "tip." + name, true when never stored or unreadable.
async::Task<bool> tipVisible(const services::Storage& storage, std::string name);
// Stores false under the tip's key without waiting for the store.
void dismissTip(const services::Storage& storage, const std::string& name);

// ---- Expandable sections ----------------------------------------------------

// The page-storage keys on a view's path, nearest first.
using ExpansionIdentifier = std::vector<std::string>;

// Values kept per page while its route lives.
class PageStorage {
 public:
  const boost::json::value* read(const ExpansionIdentifier& id) const;
  void write(const ExpansionIdentifier& id, boost::json::value v) { values_[id] = std::move(v); }

 private:
  std::map<ExpansionIdentifier, boost::json::value> values_;
};

// The identifier of a view from the keys met on the walk up (own key first);
// empty entries are plain keys and are skipped. None when no key was met.
std::optional<ExpansionIdentifier> expansionPageStorageIdentifier(const std::vector<std::optional<std::string>>& path);

class ExpansionState {
 public:
  // The page's stored truth value wins over initiallyOpen; other values are ignored.
  ExpansionState(PageStorage* storage, std::optional<ExpansionIdentifier> id, bool initiallyOpen,
                 std::function<void(bool)> onChanged = {});
  bool open() const { return open_; }
  // False (nothing happens) when the value is the current one.
  bool set(bool open);
  bool toggle() { return set(!open_); }

 private:
  PageStorage* storage_;
  std::optional<ExpansionIdentifier> id_;
  bool open_;
  std::function<void(bool)> onChanged_;
};

// "expanded_" + key in the settings box; absent or not a truth value: closed.
std::string expandedKey(std::string_view key);
bool storedExpanded(const services::Box& box, std::string_view key);
void storeExpanded(services::Box& box, std::string_view key, bool open);

// ---- Choice chips -----------------------------------------------------------

// The state a tap on chip i asks for: the opposite of its flag (a missing flag
// counts as not selected, so the tap asks for true).
bool chipRequestedState(const std::vector<bool>& selected, std::size_t i);

}  // namespace tw::ui::widgets
