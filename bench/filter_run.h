// One filter request run through a game's filter operation, as a request to
// /v1/tools/filter/<game> runs it, timed per run; the counters report the
// workers, the best and mean seconds, the singles kept and the peak memory.
#pragma once

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "backend/corehub/games.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/group.h"
#include "backend/lot/lot.h"
#include "bench/peak.h"

namespace tw::bench {

// state.range(0): the workers (0 for the default number).
inline void RunFilter(benchmark::State& state, lot::ID game, const char* request) {
  namespace u = tw::filter::utils;
  namespace fs = std::filesystem;
  const int workers = state.range(0) == 0 ? u::DefaultWorkers() : static_cast<int>(state.range(0));
  u::SetWorkers(workers);
  const fs::path root = fs::temp_directory_path() / ("tw_bench_" + std::to_string(game) + "_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "files");
  u::SetFactoryFolders((root / "tmp").string(), (root / "files").string());
  auto factory = u::GetFilterFactory(game);
  if (!factory) {
    state.SkipWithError(factory.error().message().c_str());
    return;
  }
  const boost::json::value body = boost::json::parse(request);
  boost::json::storage_ptr arena;
  double best = 0, total = 0;
  std::int64_t kept = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto out = (*factory)->Run(arena, body);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      break;
    }
    kept = out->at("no").as_int64();
    total += s;
    if (best == 0 || s < best) best = s;
  }
  factory->reset();
  u::CloseFilterFactory();
  fs::remove_all(root);
  u::SetWorkers(0);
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
