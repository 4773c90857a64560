// The whole ssq space end to end through the filter operation: the pasted
// compound of all 33 reds and all 16 blues (17,721,088 singles) is read,
// split by the game's codec, filtered through one group of five of the
// game's own conditions and one group of five tolerating one fault, and the
// result stored as a bucket version, as a request to /v1/tools/filter/2 does.
// Reports seconds per run and the process's peak memory (VmHWM).
//
// Aims: under 1.5 s per run on 8 cores (run it as taskset -c 0-7 so that
// the serial parts get no spare cores), under 1 GB peak.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "backend/corehub/games.h"
#include "backend/filter/utils/factory.h"
#include "backend/filter/utils/group.h"
#include "backend/filter/utils/sources.h"
#include "bench/peak.h"

namespace u = tw::filter::utils;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRequest = R"({"m":"f","p":{
  "co":"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33+01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16",
  "cn":{"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":70,"x":140}}},
      {"m":"jh","p":{"v":[2,3,4,5]}},
      {"m":"ac","p":{"v":{"n":5,"x":15}}},
      {"m":"hmpp","p":{"v":{"r":[1,2,3],"b":[0,1]},"c":{"r":[1,5,9,13,17,21,25,29,33],"b":[1,2,3,4,5,6,7,8]}}},
      {"m":"s.dw","p":{"v":[[1,2,3,4,5,6,7,8],[],[],[],[],[],[]]}}]},
    {"m":"","e":{"c":true,"r":{"n":0,"x":1}},"p":[
      {"m":"hzw","p":{"v":[0,1,2,3,4,5,6]},"e":true},
      {"m":"jhjj","p":{"v":{"n":20,"x":32}},"e":true},
      {"m":"zh","p":{"v":[1,2,3]},"e":true},
      {"m":"dh","p":{"v":[2,3,4]},"e":true},
      {"m":"hz.g","p":{"v":[1,2],"r":{"n":3,"x":30}},"e":true}]}]}}})";

using tw::bench::PeakBytes;

void BM_FullSsqSpace(benchmark::State& state) {
  const int workers = state.range(0) == 0 ? u::DefaultWorkers() : static_cast<int>(state.range(0));
  u::SetWorkers(workers);
  const fs::path root = fs::temp_directory_path() / ("tw_ssq_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "files");
  u::SetFactoryFolders((root / "tmp").string(), (root / "files").string());
  auto factory = u::GetFilterFactory(tw::lot::kSsq);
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

BENCHMARK(BM_FullSsqSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  tw::corehub::RegisterGames();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
