// A full two-zone set (6 of 33 plus 1 of 16: 17,721,088 combinations)
// filtered through a tree of two groups of five element conditions, the
// second group tolerating one fault, with 1 worker, 7 workers and all
// workers. Reports combinations per second and the process's peak memory
// per combination (VmHWM).
//
// Aims: a full pass under 0.5 s on 8 cores, at least 5x from 1 to 7
// workers, under 16 bytes per combination at the peak.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/element.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/group.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/wholeset.h"
#include "bench/peak.h"

namespace u = tw::filter::utils;

namespace {

// Times a condition tree held in one root over the same set, rebuilt before each pass. main
// registers the modules first, then each run parses the request, prepares the root once, and
// alternates an untimed refill with a timed ExecuteMulti that leaves the survivors in the set.
// Best times go to gSeconds by worker count, from which main prints the scaling line after the
// benchmarks have run.
constexpr std::int64_t kCombinations = 17721088;
constexpr tw::lot::ID kGame = tw::lot::kSsq;

constexpr const char* kHelp = R"({"h":{"n":"bench","m":"～","t":"～"},"w":1})";

// The keys given here must match the "m" names in kRequest; a condition added to the request needs
// its module registered here as well.
void Register() {
  using u::Feature;
  u::RegisterEngineModules();
  auto reg = [](const char* key, u::ModuleNew ctor) { u::RegisterModule(u::NewModuleInfo(key, 0, std::move(ctor), kHelp), {kGame}); };
  reg("hz", u::FilterIntNew(Feature<&u::Sum>{}));
  reg("jo", u::FilterIntAdvNew(Feature<&u::CountOdd>{}, 7));
  reg("ac", u::FilterIntKeepNew(Feature<&u::Ac>{}));
  reg("zs", u::FilterIntAdvNew(Feature<&u::CountPrime>{}, 7));
  reg("lh", u::FilterIntNew(Feature<&u::Lh>{}));
  reg("ws", u::FilterIntAdvNew(Feature<&u::SumWei>{}, 9));
  reg("mx", u::FilterIntNew(Feature<&u::Max>{}));
  reg("mn", u::FilterIntNew(Feature<&u::Min>{}));
  reg("l0", u::FilterIntKeepNew(Feature<&u::Count0Lu>{}));
  reg("pj", u::FilterIntNew(Feature<&u::Mean>{}));
}

constexpr const char* kRequest = R"({"cn":{"p":[
  {"p":[
    {"m":"hz","p":{"n":60,"x":160}},
    {"m":"jo","p":{"v":[2,3,4,5]}},
    {"m":"ac","p":{"v":{"n":4,"x":15}}},
    {"m":"zs","p":{"v":[1,2,3,4]}},
    {"m":"lh","p":{"n":0,"x":3}}]},
  {"e":{"c":true,"r":{"n":0,"x":1}},"p":[
    {"m":"ws","p":{"v":[0,1,2,3,4,5,6,7]},"e":true},
    {"m":"mx","p":{"n":20,"x":33},"e":true},
    {"m":"mn","p":{"n":1,"x":12},"e":true},
    {"m":"l0","p":{"v":{"n":0,"x":4}},"e":true},
    {"m":"pj","p":{"n":8,"x":25},"e":true}]}]}})";

// Every 6 of 1..33 with every 1 of 1..16, reds ascending, into the set.
void Fill(u::FCode& set) {
  // The set is reused between passes and still holds the survivors of the last one, so it is
  // emptied first. The 7 matches the length of rec: six reds and one blue.
  set.List.Clear();
  set.List.Reserve(static_cast<std::size_t>(kCombinations), 7);
  std::vector<std::uint8_t> reds(33);
  std::iota(reds.begin(), reds.end(), std::uint8_t{1});
  std::uint8_t rec[7];
  u::Combinations(std::span<const std::uint8_t>(reds), 6, [&](std::span<const std::uint8_t> r) {
    std::memcpy(rec, r.data(), 6);
    // The six reds are copied once and only the last byte changes, so one red choice gives 16
    // records: 1,107,568 choices x 16 = 17,721,088.
    for (std::uint8_t blue = 1; blue <= 16; ++blue) {
      rec[6] = blue;
      set.List.Append(rec);
    }
  });
  // ExecuteMulti works on this set and its Count is read back as the kept number, so both counters
  // are brought back to a full set here.
  set.Count = static_cast<std::int64_t>(set.List.size());
  set.Del = 0;
}

using tw::bench::PeakBytes;

std::map<int, double> gSeconds;  // best pass time by worker count

void BM_FilterPass(benchmark::State& state) {
  // An argument of 0 is resolved here, so the counters and gSeconds carry the real number of
  // workers.
  const int workers = state.range(0) == 0 ? u::DefaultWorkers() : static_cast<int>(state.range(0));
  u::SetWorkers(workers);
  boost::json::value req = boost::json::parse(kRequest);
  u::FilterParams fp;
  if (auto err = fp.Unmarshal(&req)) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  u::FilterRoot root(kGame);
  root.SetParams(fp.Root);
  // Preparation happens once, outside the loop; the matching AfterExecute follows the last pass.
  if (auto err = root.BeforeExecute(*fp.Cond)) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  u::FCode set;
  double best = 0;
  double total = 0;
  std::int64_t kept = 0;
  for (auto _ : state) {
    // The refill writes millions of records and would swamp the pass, so it is kept out of the
    // benchmark's time; t0 starts after it for the same reason.
    state.PauseTiming();
    Fill(set);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(root.ExecuteMulti(set));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += s;
    // Zero means that no pass has been measured yet.
    if (best == 0 || s < best) best = s;
    kept = set.Count;
  }
  root.AfterExecute();
  u::SetWorkers(0);
  gSeconds[workers] = best;
  const double iters = static_cast<double>(state.iterations());
  state.counters["workers"] = workers;
  // Five passes taking 2 s together give 17,721,088 x 5 / 2, about 44.3 million per second.
  state.counters["comb_per_s"] = static_cast<double>(kCombinations) * iters / total;
  state.counters["best_pass_ms"] = best * 1e3;
  state.counters["kept"] = static_cast<double>(kept);
  // The peak belongs to the process and does not fall between runs, so a later run also shows the
  // peak of earlier ones.
  const std::int64_t peak = PeakBytes();
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_B_per_comb"] = static_cast<double>(peak) / static_cast<double>(kCombinations);
}

// Real time is used because the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_FilterPass)->Arg(1)->Arg(7)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter on the command line can leave out either run, so both entries are checked
  // before dividing. Best passes of 2.0 s and 0.4 s print 5.00x.
  if (gSeconds.count(1) != 0 && gSeconds.count(7) != 0 && gSeconds[7] > 0) {
    std::printf("scaling 1 -> 7 workers: %.2fx (best passes %.1f ms and %.1f ms)\n", gSeconds[1] / gSeconds[7],
                gSeconds[1] * 1e3, gSeconds[7] * 1e3);
  }
  return 0;
}
