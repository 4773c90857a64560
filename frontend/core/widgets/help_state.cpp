/*
 * Carries out the rules of the help views without drawing anything. The copy sequence and the
 * countdown advance on the given scheduler and report through callbacks, while the disclaimer and
 * the tip go through asynchronous storage. Work that can outlast its view holds shared state with
 * an alive flag or its own copies; the countdown cancels its timer instead.
 */
#include "frontend/core/widgets/help_state.h"

#include <stdexcept>

#include "frontend/core/services/logger.h"
#include "frontend/core/services/settings_key.h"
#include "frontend/core/utils/errors.h"

namespace tw::ui::widgets {

namespace json = boost::json;

// ---- Copy button -----------------------------------------------------------

CopyState::CopyState(Source source, Hooks hooks, async::Scheduler& scheduler)
    : s_(std::make_shared<State>(State{std::move(source), std::move(hooks), &scheduler})) {}

// A suspended run() still owns the state, so this flag is how it learns that the view has gone.
CopyState::~CopyState() { s_->alive = false; }

bool CopyState::press() {
  if (s_->phase != Phase::idle) return false;
  run(s_).detach();
  return true;
}

std::string_view CopyState::tooltip() const {
  switch (s_->phase) {
    case Phase::copying:
      return "复制中...";
    case Phase::copied:
      return "已复制";
    case Phase::idle:
      break;
  }
  return "复制";
}

async::Task<void> CopyState::run(std::shared_ptr<State> s) {
  auto changed = [&s] {
    if (s->alive && s->hooks.changed) s->hooks.changed();
  };
  // Set before the first wait, so that a second press during the animation is turned away.
  s->phase = Phase::copying;
  changed();
  std::exception_ptr failure;
  try {
    s->forward = true;
    co_await async::sleep(*s->scheduler, kAnimation);
    std::string text = co_await s->source();
    // The view may have gone during the animation or while the source worked; the text is then
    // dropped before it reaches the clipboard.
    if (!s->alive) co_return;
    if (s->hooks.putOnClipboard) s->hooks.putOnClipboard(text);
    s->phase = Phase::copied;
    changed();
    if (s->hooks.successMessage && s->alive && s->hooks.notice)
      s->hooks.notice(*s->hooks.successMessage, kSuccessShown, false);
    co_await async::sleep(*s->scheduler, kSuccessShown);
    s->forward = false;
    s->phase = Phase::idle;
    changed();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached only after a failure, since the other ways out return inside the try. The phase is
  // idle again before the hooks run, so a new press is accepted at once.
  s->phase = Phase::idle;
  s->forward = false;
  if (s->hooks.onError) s->hooks.onError(failure);
  changed();
  if (s->alive && s->hooks.notice) s->hooks.notice("复制失败: " + utils::describe(failure), kFailureShown, true);
}

// ---- Countdown button -------------------------------------------------------

Countdown::Countdown(int seconds, std::function<void()> changed, async::Scheduler& scheduler)
    : scheduler_(scheduler), changed_(std::move(changed)), left_(seconds) {
  timer_ = scheduler_.schedule(async::Millis(1000), [this] { tick(); });
}

Countdown::~Countdown() {
  if (timer_) scheduler_.cancel(timer_);
}

// The timer has fired, so its number is cleared first and the destructor has nothing stale to
// cancel. From 15, the fifteenth tick brings the label to 0 and the sixteenth enables the button
// without scheduling another. A start of 0 or less enables on the first tick.
void Countdown::tick() {
  timer_ = 0;
  if (left_ < 1) {
    enabled_ = true;
  } else {
    --left_;
    timer_ = scheduler_.schedule(async::Millis(1000), [this] { tick(); });
  }
  if (changed_) changed_();
}

std::string Countdown::label(std::string_view enabledLabel, std::string_view waitingLabel) const {
  if (enabled_) return std::string(enabledLabel);
  return std::string(waitingLabel) + " " + std::to_string(left_) + "秒";
}

// ---- Disclaimer step --------------------------------------------------------

async::Task<void> disclaimerStep(services::Storage storage, DisclaimerHooks hooks) {
  try {
    json::value accepted = co_await storage.get(std::string(kDisclaimerAccepted));
    if (accepted.is_bool() && accepted.get_bool()) co_return;
    json::value stored = co_await storage.get(std::string(kDisclaimerStarts));
    std::int64_t n = 0;
    // The JSON library keeps signed and unsigned integers as separate kinds, so both are accepted;
    // null leaves the count at 0.
    if (stored.is_int64()) {
      n = stored.get_int64();
    } else if (stored.is_uint64()) {
      n = static_cast<std::int64_t>(stored.get_uint64());
    } else if (!stored.is_null()) {
      throw std::runtime_error("\"" + std::string(kDisclaimerStarts) + "\" is not an integer");
    }
    // The page is asked about only now, after the waits, because the user may have moved on
    // meanwhile. The count grows here or on confirming, so a disclaimer shown but not confirmed
    // leaves it alone.
    if (n < 1 || !hooks.stillShown || !hooks.stillShown()) {
      co_await storage.put(std::string(kDisclaimerStarts), n + 1);
      co_return;
    }
    // Confirming comes after this coroutine may have ended, hence the copies of storage and n. The
    // inner coroutine takes them as parameters, which live in its frame; captures would vanish
    // with the temporary lambda. It needs its own try because the outer one cannot catch what a
    // detached task throws.
    hooks.show([storage, n] {
      // Confirming is the user's last act here: the writes run on their own.
      [](services::Storage st, std::int64_t next) -> async::Task<void> {
        try {
          co_await st.put(std::string(kDisclaimerAccepted), true);
          co_await st.put(std::string(kDisclaimerStarts), next);
        } catch (const std::exception& e) {
          services::logError(std::string("免责声明检查出错: ") + e.what());
        }
      }(storage, n + 1).detach();
    });
  } catch (const std::exception& e) {
    services::logError(std::string("免责声明检查出错: ") + e.what());
  }
}

// ---- Dismissible tip --------------------------------------------------------

async::Task<bool> tipVisible(const services::Storage& storage, std::string name) {
  // The storage is held by reference across the wait, so the caller must keep it alive until the
  // task is done.
  co_return co_await storage.getBool(services::SettingsKey::tip(name), true);
}

void dismissTip(const services::Storage& storage, const std::string& name) {
  [](services::Storage st, std::string key) -> async::Task<void> {
    try {
      co_await st.put(std::move(key), false);
    } catch (const std::exception& e) {
      services::logWarning(std::string("tip flag not stored: ") + e.what());
    }
  }(storage, services::SettingsKey::tip(name)).detach();
}

// ---- Expandable sections ----------------------------------------------------

const json::value* PageStorage::read(const ExpansionIdentifier& id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

std::optional<ExpansionIdentifier> expansionPageStorageIdentifier(
    const std::vector<std::optional<std::string>>& path) {
  ExpansionIdentifier id;
  for (const auto& key : path)
    if (key) id.push_back(*key);
  if (id.empty()) return std::nullopt;
  return id;
}

ExpansionState::ExpansionState(PageStorage* storage, std::optional<ExpansionIdentifier> id, bool initiallyOpen,
                               std::function<void(bool)> onChanged)
    : storage_(storage), id_(std::move(id)), open_(initiallyOpen), onChanged_(std::move(onChanged)) {
  if (storage_ && id_) {
    const json::value* v = storage_->read(*id_);
    if (v && v->is_bool()) open_ = v->get_bool();
  }
}

bool ExpansionState::set(bool open) {
  if (open == open_) return false;
  open_ = open;
  // Stored before the callback, so a section rebuilt from there already reads the new state.
  if (storage_ && id_) storage_->write(*id_, open_);
  if (onChanged_) onChanged_(open_);
  return true;
}

std::string expandedKey(std::string_view key) { return "expanded_" + std::string(key); }

bool storedExpanded(const services::Box& box, std::string_view key) {
  return box.getBool(expandedKey(key)).value_or(false);
}

void storeExpanded(services::Box& box, std::string_view key, bool open) { box.put(expandedKey(key), open); }

// ---- Choice chips -----------------------------------------------------------

bool chipRequestedState(const std::vector<bool>& selected, std::size_t i) {
  // The bounds test must come first: with three flags, chip 5 asks for true without touching the
  // vector.
  return !(i < selected.size() && selected[i]);
}

}  // namespace tw::ui::widgets
