#include "backend/filter/utils/group_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tw::filter::utils {

namespace {

int AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned h = std::thread::hardware_concurrency();
  return h > 0 ? static_cast<int>(h) : 1;
}

std::atomic<int> gWorkers{0};

// One batch of tasks handed to the pool; lives on the caller's stack until
// every task of it has ended.
struct Batch {
  const std::function<void(std::size_t)>* task = nullptr;
  std::size_t n = 0;
  std::size_t done = 0;
  std::exception_ptr failure;
  std::mutex mu;
  std::condition_variable cv;
};

class Pool {
 public:
  explicit Pool(std::size_t threads) : threads_(threads) {}

  void Run(Batch& b) {
    Start();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (std::size_t i = 0; i < b.n; ++i) queue_.emplace_back(&b, i);
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> lock(b.mu);
    b.cv.wait(lock, [&b] { return b.done == b.n; });
  }

  std::size_t Threads() const { return threads_; }

 private:
  void Start() {
    std::call_once(started_, [this] {
      for (std::size_t i = 0; i < threads_; ++i) {
        std::thread([this, slot = i + 1] { Loop(slot); }).detach();
      }
    });
  }

  void Loop(std::size_t slot) {
    pool_detail::tSlot = slot;
    for (;;) {
      std::pair<Batch*, std::size_t> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        job = queue_.front();
        queue_.pop_front();
      }
      Batch& b = *job.first;
      std::exception_ptr failure;
      try {
        (*b.task)(job.second);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(b.mu);
      if (failure && !b.failure) b.failure = failure;
      if (++b.done == b.n) b.cv.notify_all();
    }
  }

  const std::size_t threads_;
  std::once_flag started_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<Batch*, std::size_t>> queue_;
};

// Never destroyed: its threads wait on it until the process ends, and no
// exit-time destructor has to stop them.
Pool& ThePool() {
  static Pool* pool = new Pool(static_cast<std::size_t>(DefaultWorkers()));
  return *pool;
}

}  // namespace

int WorkersFor(int processors) {
  long w = std::lround(0.9 * static_cast<double>(processors));
  return w < 1 ? 1 : static_cast<int>(w);
}

int DefaultWorkers() {
  static const int workers = WorkersFor(AffinityProcessors());
  return workers;
}

int Workers() {
  int w = gWorkers.load(std::memory_order_relaxed);
  return w > 0 ? w : DefaultWorkers();
}

void SetWorkers(int n) { gWorkers.store(n > 0 ? n : 0, std::memory_order_relaxed); }

std::int64_t ChunkSize(std::int64_t count, int workers) {
  if (workers < 1) workers = 1;
  long long c = std::llround(static_cast<double>(count) / static_cast<double>(workers));
  return c < 1 ? 1 : static_cast<std::int64_t>(c);
}

void RunTasks(std::size_t n, const std::function<void(std::size_t)>& task) {
  if (n == 0) return;
  if (pool_detail::tSlot != 0) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  Batch b;
  b.task = &task;
  b.n = n;
  ThePool().Run(b);
  if (b.failure) std::rethrow_exception(b.failure);
}

void RunSpread(std::size_t n, const std::function<void(std::size_t)>& task) {
  const auto runners = std::min<std::size_t>(n, static_cast<std::size_t>(Workers()));
  if (runners <= 1 || pool_detail::tSlot != 0) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  RunTasks(runners, [&](std::size_t) {
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      task(i);
    }
  });
}

std::int64_t SpreadChunkSize(std::int64_t count, int workers) {
  if (workers < 1) workers = 1;
  const std::int64_t chunks = std::int64_t{workers} * kChunksPerWorker;
  const std::int64_t c = (count + chunks - 1) / chunks;
  return c < 1 ? 1 : c;
}

namespace pool_detail {
std::size_t SlotCount() {
  static const std::size_t n = ThePool().Threads() + 1;
  return n;
}
}  // namespace pool_detail

PassCounter::PassCounter() : slots_(new Slot[pool_detail::SlotCount()]), n_(pool_detail::SlotCount()) {}

std::int64_t PassCounter::Value() const {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < n_; ++i) s += slots_[i].v.load(std::memory_order_relaxed);
  return s;
}

void PassCounter::Set(std::int64_t n) {
  slots_[0].v.store(n, std::memory_order_relaxed);
  for (std::size_t i = 1; i < n_; ++i) slots_[i].v.store(0, std::memory_order_relaxed);
}

}  // namespace tw::filter::utils
