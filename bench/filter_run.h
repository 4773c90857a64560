// One filter request run through a game's filter operation, as a request to
// /v1/tools/filter/<game> runs it, timed per run; the counters report the
// workers, the best and mean seconds, the singles kept and the peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "backend/corehub/games.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/group.h"
#include "backend/lot/lot.h"
#include "bench/peak.h"

namespace tw::bench {

// A game's filter factory over private folders for one benchmark, with the
// worker count set; folders removed and the count reset when it goes.
struct FactoryBench {
  std::filesystem::path root;
  std::shared_ptr<tw::filter::utils::FilterFactory> factory;
  int workers = 0;

  // workers 0: the default number.
  FactoryBench(lot::ID game, int n) {
    namespace u = tw::filter::utils;
    namespace fs = std::filesystem;
    workers = n == 0 ? u::DefaultWorkers() : n;
    u::SetWorkers(workers);
    root = fs::temp_directory_path() / ("tw_bench_" + std::to_string(game) + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "files");
    u::SetFactoryFolders((root / "tmp").string(), (root / "files").string());
    if (auto f = u::GetFilterFactory(game)) {
      factory = *f;
    } else {
      error = f.error().message();
    }
  }
  ~FactoryBench() {
    factory.reset();
    tw::filter::utils::CloseFilterFactory();
    std::filesystem::remove_all(root);
    tw::filter::utils::SetWorkers(0);
  }
  std::string error;
};

// state.range(0): the workers (0 for the default number).
inline void RunFilter(benchmark::State& state, lot::ID game, const char* request) {
  FactoryBench b(game, static_cast<int>(state.range(0)));
  if (!b.factory) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const int workers = b.workers;
  const boost::json::value body = boost::json::parse(request);
  boost::json::storage_ptr arena;
  double best = 0, total = 0;
  std::int64_t kept = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto out = b.factory->Run(arena, body);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      break;
    }
    kept = out->at("no").as_int64();
    total += s;
    if (best == 0 || s < best) best = s;
  }
  state.counters["workers"] = workers;
  state.counters["best_s"] = best;
  state.counters["mean_s"] = total / static_cast<double>(state.iterations());
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["peak_MiB"] = static_cast<double>(PeakBytes()) / (1024.0 * 1024.0);
}

// The benchmarks' main with every game registered, as at the service's start.
inline int MainWithGames(int argc, char** argv) {
  tw::corehub::RegisterGames();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tw::bench
