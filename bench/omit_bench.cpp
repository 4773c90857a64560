// A full rebuild of the omission statistics of the two-zone games: every
// dimension of "ssq" and "dlt" counted over the whole published history in
// data/draws (about 3,500 and 2,900 draws), the draws read once through the
// games' codecs, as the omission store's calculator counts them.
//
// Aim: under 2 s for both games together.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backend/filter/dlt/omit/omit.h"
#include "backend/filter/omit/omit.h"
#include "backend/filter/ssq/omit/omit.h"
#include "backend/filter/utils/dlt/dlt.h"
#include "backend/filter/utils/ssq/ssq.h"
#include "bench/draw_file.h"

namespace u = tw::filter::utils;
namespace omit = tw::filter::omit;

namespace {

void BM_RebuildTwoZoneOmission(benchmark::State& state) {
  const u::ssq::code ssqCodec;
  const u::dlt::code dltCodec;
  const auto ssq = tw::bench::Draws("ssq", ssqCodec);
  const auto dlt = tw::bench::Draws("dlt", dltCodec);
  if (ssq.empty() || dlt.empty()) {
    state.SkipWithError("data/draws not found");
    return;
  }
  namespace so = tw::filter::ssq::omit;
  namespace dm = tw::filter::dlt::omit;
  std::int64_t keys = 0;
  double best = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Fresh models each run, so the tuple tables are built as on a rebuild.
    const std::vector<std::shared_ptr<omit::Hit>> ssqDims = {
        std::make_shared<so::HitSsq1>(),   std::make_shared<so::HitSsq2>(), std::make_shared<so::HitSsqBig>(),
        std::make_shared<so::HitSsqSmall>(), std::make_shared<so::HitSsqSum>(), std::make_shared<so::HitKd>(),
        std::make_shared<so::Hit2M>(),     std::make_shared<so::Hit3M>()};
    const std::vector<std::shared_ptr<omit::Hit>> dltDims = {
        std::make_shared<dm::HitDlt1>(),  std::make_shared<dm::HitDltHq>(), std::make_shared<dm::HitDltHq1>(),
        std::make_shared<dm::HitDltHq2>(), std::make_shared<dm::HitDltSum>(), std::make_shared<dm::HitKd>(),
        std::make_shared<dm::Hit2M>(),    std::make_shared<dm::Hit2MHq>(), std::make_shared<dm::Hit3M>()};
    keys = 0;
    for (const auto& [draws, dims] : {std::pair{&ssq, &ssqDims}, std::pair{&dlt, &dltDims}}) {
      for (const auto& m : *dims) {
        auto item = omit::CalcOmitByCode(*draws, *m);
        if (!item) {
          state.SkipWithError(item.error().message().c_str());
          return;
        }
        keys += static_cast<std::int64_t>(item->Count.size());
      }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (best == 0 || s < best) best = s;
  }
  state.counters["draws"] = static_cast<double>(ssq.size() + dlt.size());
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["best_s"] = best;
}

BENCHMARK(BM_RebuildTwoZoneOmission)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
