// The product's core speed, measured beside the hardware's: the whole ssq
// space (the pasted compound of all 33 reds and all 16 blues, 17,721,088
// singles) through one group of "hz" 90~110, "jh" [3,4], "dh" [2,3,4] and
// "zh" [1,2,3] (2,620,889 kept) by the filter operation (split, group, store),
// and in the same program a bare loop over the same combinations with the
// same four rules. Reported for 1 worker, 8 workers and all workers:
//   run_s     the filter operation end to end (best of the iterations)
//   engine_s  split and group pass alone, as the run does them, without
//             storing (split_s: a plain split of the space alone)
//   bare_s    the bare loop
//   ratio     run_s / bare_s          (aim: at most 10 on 8 and all workers)
//   engine_ratio engine_s / bare_s    (aim: at most 3)
//   store_s   storing a blob of the result's stored size alone through the
//             same store (temporary file, flush to disk, rename, folder
//             flush): the floor of any run that keeps its result durably,
//             set by the disk (store_ratio: store_s / bare_s)
// The engine pass and the bare loop run three times per iteration (best
// taken), as their few milliseconds vary most with other load.
// Then sorting the 2.62 M result by text and by count (aim: at most 0.1 s
// each on 8 workers), and the whole dlt space (21,425,712) kept whole: peak
// resident bytes per combination of the first run (aim: at most 16) and the
// resident size after each of five runs (no growth: cached sets are trimmed).
// The program exits with 1 when the engine and the bare loop keep different
// counts.
//
// Run it alone on the machine (other load inflates the small bare times).
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/corehub/games.h"
#include "backend/filter/store/store.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/group.h"
#include "backend/filter/utils/group_pool.h"
#include "bench/filter_run.h"
#include "bench/peak.h"

namespace u = tw::filter::utils;

namespace {

constexpr const char* kSsqAll =
    "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33"
    "+01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16";
constexpr const char* kDltAll =
    "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35"
    "+01 02 03 04 05 06 07 08 09 10 11 12";
constexpr const char* kTree = R"({"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":90,"x":110}}},
      {"m":"jh","p":{"v":[3,4]}},
      {"m":"dh","p":{"v":[2,3,4]}},
      {"m":"zh","p":{"v":[1,2,3]}}]}]})";
constexpr std::int64_t kSsqKept = 2620889;
constexpr std::int64_t kDltAllCount = 21425712;

std::atomic<bool> gMismatch{false};

std::string FilterRequest(const char* co, const char* tree) {
  return std::string(R"({"m":"f","p":{"co":")") + co + R"(","cn":)" + tree + "}}";
}

// ---- the bare loop ----

constexpr bool IsPrime(int n) {
  if (n == 1) return true;  // the lottery tables count 1 as prime
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return n >= 2;
}

struct PrimeTable {
  std::uint8_t v[64] = {};
  constexpr PrimeTable() {
    for (int n = 0; n < 64; ++n) v[n] = IsPrime(n) ? 1 : 0;
  }
};
constexpr PrimeTable kPrimes;

// The four rules on one single: reds r[0..5] ascending, blue b.
inline bool Keep(const int* r, int b) {
  int sum = b, odd = b & 1, big = b >= 9 ? 1 : 0, prime = kPrimes.v[b];
  for (int i = 0; i < 6; ++i) {
    const int n = r[i];
    sum += n;
    odd += n & 1;
    big += n >= 17 ? 1 : 0;
    prime += kPrimes.v[n];
  }
  return sum >= 90 && sum <= 110 && (odd == 3 || odd == 4) && big >= 2 && big <= 4 && prime >= 1 && prime <= 3;
}

std::int64_t Binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  std::int64_t c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

// The rank-th 6-of-33 choice in lexicographic order, numbers from 1.
void Unrank(std::int64_t rank, int* r) {
  int next = 1;
  for (int i = 0; i < 6; ++i) {
    for (;; ++next) {
      const std::int64_t below = Binomial(33 - next, 5 - i);
      if (rank < below) break;
      rank -= below;
    }
    r[i] = next++;
  }
}

bool Advance(int* r) {
  int i = 5;
  while (i >= 0 && r[i] == 33 - 5 + i) --i;
  if (i < 0) return false;
  ++r[i];
  for (int j = i + 1; j < 6; ++j) r[j] = r[j - 1] + 1;
  return true;
}

// Every ssq single through the four rules, the red choices cut into
// contiguous ranges, several per worker, run on as many threads at once as
// the engine's passes get (a pool smaller than the worker count, as under a
// narrow CPU mask, would otherwise leave one thread two whole shares); the
// kept count.
std::int64_t BareLoop(int workers) {
  const std::int64_t total = Binomial(33, 6);
  const auto parts = static_cast<std::size_t>(workers) * u::kChunksPerWorker;
  std::vector<std::int64_t> kept(parts, 0);
  u::RunSpread(parts, [&](std::size_t t) {
    const std::int64_t from = total * static_cast<std::int64_t>(t) / static_cast<std::int64_t>(parts);
    const std::int64_t to = total * static_cast<std::int64_t>(t + 1) / static_cast<std::int64_t>(parts);
    int r[6];
    Unrank(from, r);
    std::int64_t k = 0;
    for (std::int64_t i = from; i < to; ++i) {
      for (int b = 1; b <= 16; ++b) k += Keep(r, b) ? 1 : 0;
      Advance(r);
    }
    kept[t] = k;
  });
  std::int64_t sum = 0;
  for (std::int64_t k : kept) sum += k;
  return sum;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct EngineTimes {
  double engine = 0, split = 0;
  std::int64_t kept = -1;
};

// The engine's own part: the split and the tree over it as a filter run
// does them, without the store; and a plain split of the same space alone.
EngineTimes EnginePass(const boost::json::value& tree) {
  EngineTimes t;
  auto set = u::NewGameFCode(tw::lot::kSsq);
  auto plain = u::NewGameFCode(tw::lot::kSsq);
  if (!set || set->AddStr(kSsqAll) || !plain || plain->AddStr(kSsqAll)) return t;
  boost::json::value params = {{"cn", tree}};
  u::FilterParams fp;
  if (fp.Unmarshal(&params)) return t;
  u::FilterRoot root(tw::lot::kSsq);
  root.SetParams(fp.Root);
  if (root.BeforeExecute(*fp.Cond)) return t;
  auto t0 = std::chrono::steady_clock::now();
  auto singles = root.SplitAndExecute(*set);
  t.engine = Seconds(t0);
  root.AfterExecute();
  if (!singles) return t;
  t.kept = set->Count;
  set.value() = u::FCode();
  t0 = std::chrono::steady_clock::now();
  if (plain->Split()) return t;
  t.split = Seconds(t0);
  return t;
}

// Seconds to store a blob as large as the stored result under key once
// more under a fresh key, in 1 MiB pieces (removed again); -1 on a failure.
double StoreFloor(tw::bench::FactoryBench& b, std::string_view key) {
  std::uint64_t size = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(b.root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == key) size = it->file_size(ec);
  }
  if (size == 0) return -1;
  const std::string piece(std::size_t{1} << 20, '\x5a');
  const std::string copy = u::NewKey();
  const auto t0 = std::chrono::steady_clock::now();
  const tw::Error err = b.factory->Store->PutSized(copy, size, [&](tw::filter::store::BlobSink& sink) -> tw::Error {
    for (std::uint64_t at = 0; at < size; at += piece.size()) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
      if (auto e = sink.WriteAt(at, std::string_view(piece).substr(0, n))) return e;
    }
    return {};
  });
  const double s = Seconds(t0);
  (void)b.factory->Store->Delete(copy);
  return err ? -1 : s;
}

void BM_SsqRunVsBareLoop(benchmark::State& state) {
  tw::bench::FactoryBench b(tw::lot::kSsq, static_cast<int>(state.range(0)));
  if (!b.factory) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const int workers = b.workers;
  const boost::json::value body = boost::json::parse(FilterRequest(kSsqAll, kTree));
  const boost::json::value tree = boost::json::parse(kTree);
  boost::json::storage_ptr arena;
  double run = 0, engine = 0, bare = 0, split = 0, store = 0;
  std::int64_t keptRun = -1, keptEngine = -1, keptBare = -1;
  auto best = [](double& slot, double s) {
    if (slot == 0 || s < slot) slot = s;
  };
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto out = b.factory->Run(arena, body);
    const double s = Seconds(t0);
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
    keptRun = out->at("no").as_int64();
    best(run, s);
    const double floor = StoreFloor(b, out->at("key").as_string());
    if (floor < 0) {
      state.SkipWithError("the result could not be stored again");
      return;
    }
    best(store, floor);

    for (int k = 0; k < 3; ++k) {
      const EngineTimes e = EnginePass(tree);
      keptEngine = e.kept;
      best(engine, e.engine);
      best(split, e.split);

      t0 = std::chrono::steady_clock::now();
      keptBare = BareLoop(workers);
      best(bare, Seconds(t0));
    }
  }
  if (keptRun != keptBare || keptEngine != keptBare || keptBare != kSsqKept) {
    std::fprintf(stderr, "kept counts differ: run %lld, engine %lld, bare loop %lld (expected %lld)\n",
                 static_cast<long long>(keptRun), static_cast<long long>(keptEngine),
                 static_cast<long long>(keptBare), static_cast<long long>(kSsqKept));
    gMismatch = true;
  }
  state.counters["workers"] = workers;
  state.counters["run_s"] = run;
  state.counters["engine_s"] = engine;
  state.counters["split_s"] = split;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = bare > 0 ? run / bare : 0;
  state.counters["engine_ratio"] = bare > 0 ? engine / bare : 0;
  state.counters["store_s"] = store;
  state.counters["store_ratio"] = bare > 0 ? store / bare : 0;
  state.counters["kept"] = static_cast<double>(keptRun);
}

void BM_SortSsqResult(benchmark::State& state) {
  const int workers = 8;
  u::SetWorkers(workers);
  auto set = u::NewGameFCode(tw::lot::kSsq);
  if (!set || set->AddStr(kSsqAll)) {
    state.SkipWithError("no ssq set");
    return;
  }
  const boost::json::value tree = boost::json::parse(kTree);
  boost::json::value params = {{"cn", tree}};
  u::FilterParams fp;
  u::FilterRoot root(tw::lot::kSsq);
  if (fp.Unmarshal(&params) || set->Split()) return state.SkipWithError("no ssq result");
  root.SetParams(fp.Root);
  if (root.BeforeExecute(*fp.Cond) || root.ExecuteMulti(*set)) return state.SkipWithError("no ssq result");
  root.AfterExecute();
  const u::By orders[] = {u::ByDesc, u::ByAsc, u::byCountDesc(set->Code), u::byCountAsc(set->Code)};
  const char* names[] = {"desc_s", "asc_s", "count_desc_s", "count_asc_s"};
  std::array<double, 4> best{};
  for (auto _ : state) {
    for (std::size_t k = 0; k < 4; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      set->Sort(orders[k]);
      const double s = Seconds(t0);
      if (best[k] == 0 || s < best[k]) best[k] = s;
    }
  }
  u::SetWorkers(0);
  for (std::size_t k = 0; k < 4; ++k) state.counters[names[k]] = best[k];
  state.counters["records"] = static_cast<double>(set->Count);
}

// Registered first so that its first run is the process's cold peak.
void BM_DltKeepAll(benchmark::State& state) {
  tw::bench::FactoryBench b(tw::lot::kDlt, static_cast<int>(state.range(0)));
  if (!b.factory) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const boost::json::value body = boost::json::parse(FilterRequest(kDltAll, R"({"m":"","p":[]})"));
  boost::json::storage_ptr arena;
  double first = 0, best = 0;
  std::int64_t coldPeak = 0;
  std::vector<std::int64_t> resident;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto out = b.factory->Run(arena, body);
    const double s = Seconds(t0);
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
    if (out->at("no").as_int64() != kDltAllCount) gMismatch = true;
    if (resident.empty()) {
      first = s;
      coldPeak = tw::bench::PeakBytes();
    }
    if (best == 0 || s < best) best = s;
    resident.push_back(tw::bench::ResidentBytes());
  }
  const double n = static_cast<double>(kDltAllCount);
  state.counters["first_s"] = first;
  state.counters["best_s"] = best;
  state.counters["cold_peak_B_per_comb"] = static_cast<double>(coldPeak) / n;
  state.counters["peak_B_per_comb"] = static_cast<double>(tw::bench::PeakBytes()) / n;
  for (std::size_t i = 0; i < resident.size(); ++i) {
    state.counters["rss" + std::to_string(i + 1) + "_MiB"] = static_cast<double>(resident[i]) / (1024.0 * 1024.0);
  }
}

BENCHMARK(BM_DltKeepAll)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SsqRunVsBareLoop)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SortSsqResult)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (int rc = tw::bench::MainWithGames(argc, argv); rc != 0) return rc;
  if (gMismatch) {
    std::fprintf(stderr, "the engine and the bare loop kept different counts\n");
    return 1;
  }
  return 0;
}
