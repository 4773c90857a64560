// The whole 7-of-30 space end to end through the filter operation: the
// pasted compound of all 30 numbers (2,035,800 singles) is read, split by the
// game's codec, filtered through one group of five of the game's element
// conditions and the option match "hmpp", and the result stored as a bucket
// version, as a request to /v1/tools/filter/9 does. Reports seconds per run
// and the process's peak memory (VmHWM).
//
// Aim: under 0.3 s per run on 8 cores (run it as taskset -c 0-7).
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "backend/corehub/games.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/group.h"
#include "bench/peak.h"

namespace u = tw::filter::utils;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRequest = R"({"m":"f","p":{
  "co":"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30",
  "cn":{"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":80,"x":140}}},
      {"m":"jh","p":{"v":[2,3,4,5]}},
      {"m":"ac","p":{"v":{"n":5,"x":15}}},
      {"m":"dh","p":{"v":[2,3,4,5]}},
      {"m":"jhjj","p":{"v":{"n":15,"x":29}}},
      {"m":"hmpp","p":{"v":[1,2,3],"c":[1,5,9,13,17,21,25,29]}}]}]}}})";

using tw::bench::PeakBytes;

void BM_FullQlcSpace(benchmark::State& state) {
  const int workers = state.range(0) == 0 ? u::DefaultWorkers() : static_cast<int>(state.range(0));
  u::SetWorkers(workers);
  const fs::path root = fs::temp_directory_path() / ("tw_qlc_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "files");
  u::SetFactoryFolders((root / "tmp").string(), (root / "files").string());
  auto factory = u::GetFilterFactory(tw::lot::kQlc);
  if (!factory) {
    state.SkipWithError(factory.error().message().c_str());
    return;
  }
  const boost::json::value body = boost::json::parse(kRequest);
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

BENCHMARK(BM_FullQlcSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  tw::corehub::RegisterGames();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
