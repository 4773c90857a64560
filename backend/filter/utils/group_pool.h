// The process's one pool of chunk workers and the pass counters that the
// workers raise without sharing a cache line.
//
// A parallel pass cuts a set into about as many chunks as there are workers
// and runs one task per chunk on the pool while the calling thread waits.
// Conditions count what they let through; an atomic counter shared by all
// workers would serialise them, so a counter keeps one slot per pool thread
// (plus one for every other thread) and is summed once the pass has joined.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tw::filter::utils {

// round(0.9 × the logical processors in the process's affinity mask), halves
// away from zero, at least 1: 1→1, 2→2, 5→5, 6→5, 8→7, 16→14.
int WorkersFor(int processors);
int DefaultWorkers();
// The worker count that parallel passes cut their sets by: SetWorkers' value,
// else DefaultWorkers(). SetWorkers(0) goes back to the default. The pool
// keeps DefaultWorkers() threads whatever the count, so a larger count only
// means more, smaller chunks.
int Workers();
void SetWorkers(int n);

// round(count / workers), halves away from zero, at least 1.
std::int64_t ChunkSize(std::int64_t count, int workers);

// Runs task(0) … task(n - 1) on the pool and returns when all have ended;
// the first exception a task throws is rethrown here. Called from a pool
// thread (a task that starts tasks), the tasks run inline in order, so the
// pool can never wait on itself.
void RunTasks(std::size_t n, const std::function<void(std::size_t)>& task);

// Runs task(0) … task(n - 1) on at most Workers() pool threads at once, each
// taking the next index when it is done with one, and returns when all have
// ended. A set cut into several chunks per worker so stays balanced while
// the worker count holds. From a pool thread the tasks run inline in order.
void RunSpread(std::size_t n, const std::function<void(std::size_t)>& task);

// The chunk size of a parallel pass over count records: kChunksPerWorker
// chunks per worker (a multiple of the worker count), at least 1 record.
inline constexpr int kChunksPerWorker = 4;
std::int64_t SpreadChunkSize(std::int64_t count, int workers);

namespace pool_detail {
// 0 on every thread outside the pool, 1 … threads on the pool's threads.
inline constinit thread_local std::size_t tSlot = 0;
// Pool threads + 1; fixed for the life of the process.
std::size_t SlotCount();
}  // namespace pool_detail

// A pass counter: Add from any thread, read (Value) and overwrite (Set) only
// while no pass runs on it. Each pool thread adds into a slot of its own with
// plain loads and stores; the other threads share slot 0 atomically.
class PassCounter {
 public:
  PassCounter();
  PassCounter(const PassCounter&) = delete;
  PassCounter& operator=(const PassCounter&) = delete;

  void Add(std::int64_t n = 1) {
    const std::size_t s = pool_detail::tSlot;
    std::atomic<std::int64_t>& v = slots_[s].v;
    if (s == 0) {
      v.fetch_add(n, std::memory_order_relaxed);
    } else {
      v.store(v.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
  }
  std::int64_t Value() const;
  void Set(std::int64_t n);

 private:
  struct alignas(64) Slot {
    std::atomic<std::int64_t> v{0};
  };
  std::unique_ptr<Slot[]> slots_;
  std::size_t n_;
};

// Per-task scratch of a module (hit histograms, cached runtimes): one value
// per pool thread plus one for the other threads, each on its own cache
// lines. Local() is callable from a const Execute; a pool thread only ever
// sees its own value, and slot 0 belongs to the request's thread (the
// sequential passes and the single-combination test).
template <class T>
class PerWorker {
 public:
  PerWorker() : slots_(pool_detail::SlotCount()) {}
  explicit PerWorker(const T& init) : slots_(pool_detail::SlotCount(), Padded{init}) {}

  T& Local() const { return slots_[pool_detail::tSlot].v; }
  // Every value, for merging after a pass.
  template <class F>
  void ForEach(F&& f) const {
    for (Padded& p : slots_) f(p.v);
  }

 private:
  struct alignas(64) Padded {
    T v{};
  };
  mutable std::vector<Padded> slots_;
};

}  // namespace tw::filter::utils
