#include "frontend/core/async/scheduler.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tw::ui::async {

namespace {

UnhandledErrorHandler& unhandledHandler() {
  static UnhandledErrorHandler h;
  return h;
}

}  // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) { unhandledHandler() = std::move(handler); }

void reportUnhandled(std::exception_ptr error) {
  if (auto& h = unhandledHandler()) {
    h(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unhandled error in a detached task: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled error in a detached task\n");
  }
}

struct MainLoopScheduler::Pending {
  MainLoopScheduler* owner;
  TimerId id;
  GSource* source;
  std::function<void()> fn;
  std::optional<Millis> due;  // on this clock; none for posts
};

MainLoopScheduler::MainLoopScheduler(GMainContext* context)
    : context_(context ? g_main_context_ref(context) : g_main_context_ref_thread_default()) {}

MainLoopScheduler::~MainLoopScheduler() {
  for (auto& [id, p] : pending_) {
    g_source_destroy(p->source);
    g_source_unref(p->source);
    delete p;
  }
  g_main_context_unref(context_);
}

int MainLoopScheduler::fire(void* data) {
  auto* p = static_cast<Pending*>(data);
  auto fn = std::move(p->fn);
  auto* owner = p->owner;
  owner->pending_.erase(p->id);
  g_source_unref(p->source);
  delete p;
  fn();
  return G_SOURCE_REMOVE;
}

Scheduler::TimerId MainLoopScheduler::attach(void* src, std::function<void()> fn, std::optional<Millis> due) {
  auto* source = static_cast<GSource*>(src);
  TimerId id = next_++;
  auto* p = new Pending{this, id, source, std::move(fn), due};
  pending_[id] = p;
  g_source_set_callback(source, &MainLoopScheduler::fire, p, nullptr);
  g_source_attach(source, context_);
  return id;
}

Scheduler::TimerId MainLoopScheduler::schedule(Millis delay, std::function<void()> fn) {
  auto ms = delay.count() < 0 ? 0 : delay.count();
  GSource* source = g_timeout_source_new(static_cast<guint>(ms));
  return attach(source, std::move(fn), now() + Millis(ms));
}

Scheduler::TimerId MainLoopScheduler::post(std::function<void()> fn) {
  GSource* source = g_idle_source_new();
  // Ahead of GTK's layout and drawing, which run at HIGH_IDLE + 10 and + 20.
  g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
  return attach(source, std::move(fn), std::nullopt);
}

void MainLoopScheduler::cancel(TimerId id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending* p = it->second;
  pending_.erase(it);
  g_source_destroy(p->source);
  g_source_unref(p->source);
  delete p;
}

void MainLoopScheduler::cancelAll() {
  while (!pending_.empty()) cancel(pending_.begin()->first);
}

Millis MainLoopScheduler::now() const {
  if (pinned_) return *pinned_;
  return Millis(g_get_monotonic_time() / 1000) + shift_;
}

void MainLoopScheduler::advance(Millis d) {
  const Millis end = now() + (d.count() > 0 ? d : Millis(0));
  pinned_ = now();
  // One due timer at a time: a timer may cancel others or schedule more that
  // fall due on the way.
  for (;;) {
    Pending* next = nullptr;
    for (auto& [id, p] : pending_) {
      if (p->due && *p->due <= end && (next == nullptr || *p->due < *next->due)) next = p;
    }
    if (next == nullptr) break;
    pinned_ = std::max(*pinned_, *next->due);
    g_source_destroy(next->source);
    fire(next);
  }
  pinned_.reset();
  shift_ += std::max(Millis(0), end - now());
  for (auto& [id, p] : pending_) {
    if (!p->due) continue;
    g_source_destroy(p->source);
    g_source_unref(p->source);
    auto left = std::max<std::int64_t>(0, (*p->due - now()).count());
    p->source = g_timeout_source_new(static_cast<guint>(left));
    g_source_set_callback(p->source, &MainLoopScheduler::fire, p, nullptr);
    g_source_attach(p->source, context_);
  }
}

MainLoopScheduler& mainScheduler() {
  static auto* s = new MainLoopScheduler(g_main_context_default());
  return *s;
}

Scheduler::TimerId VirtualScheduler::schedule(Millis delay, std::function<void()> fn) {
  TimerId id = next_++;
  timers_.emplace(Key{now_ + (delay.count() < 0 ? Millis(0) : delay), id}, std::move(fn));
  return id;
}

void VirtualScheduler::cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.id == id) {
      timers_.erase(it);
      return;
    }
  }
}

void VirtualScheduler::advance(Millis d) {
  const Millis end = now_ + d;
  while (!timers_.empty() && timers_.begin()->first.due <= end) {
    auto it = timers_.begin();
    now_ = it->first.due;
    auto fn = std::move(it->second);
    timers_.erase(it);
    fn();
  }
  now_ = end;
}

bool VirtualScheduler::runNext() {
  if (timers_.empty()) return false;
  auto it = timers_.begin();
  now_ = it->first.due;
  auto fn = std::move(it->second);
  timers_.erase(it);
  fn();
  return true;
}

std::optional<Millis> VirtualScheduler::nextDelay() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.due - now_;
}

Task<void> sleep(Scheduler& scheduler, Millis d) {
  struct Awaiter {
    Scheduler& s;
    Millis d;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { s.schedule(d, [h] { h.resume(); }); }
    void await_resume() noexcept {}
  };
  co_await Awaiter{scheduler, d};
}

}  // namespace tw::ui::async
