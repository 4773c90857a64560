// The trend table's column passes and JSON writing over a synthetic table
// of 20 columns of 80 cells and 3,000 draws, each row with 20 of the 80
// cells drawn (the keno game's density), as a request to /v1/chart/table
// lays it out. Reports seconds per run and the process's peak memory.
//
// Aims: under 100 ms per run, under 200 MB peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>

#include "backend/filter/chart/table.h"
#include "bench/peak.h"

namespace chart = tw::filter::chart;

namespace {

constexpr int kColumns = 20, kCells = 80, kDraws = 3000, kHits = 20;

// The rows of every column, drawn once.
const std::vector<std::vector<std::vector<std::uint8_t>>>& Draws() {
  static const auto draws = [] {
    std::mt19937 rng(7);
    std::vector<std::vector<std::vector<std::uint8_t>>> d(kColumns);
    std::vector<std::uint8_t> all(kCells);
    std::iota(all.begin(), all.end(), 0);
    for (auto& col : d) {
      for (int r = 0; r < kDraws; ++r) {
        std::shuffle(all.begin(), all.end(), rng);
        col.emplace_back(all.begin(), all.begin() + kHits);
      }
    }
    return d;
  }();
  return draws;
}

void BM_TrendTable(benchmark::State& state) {
  const auto& draws = Draws();
  tw::filter::help::ChartItem header;
  header.Title = "号码分布";
  header.Stat = tw::filter::help::tsLh;
  header.Width = 1;
  for (unsigned n = 1; n <= kCells; ++n) header.SubTitle.push_back(tw::filter::help::TwoDigit(n));
  std::size_t bytes = 0;
  double passes = 0, writing = 0, cpu = 0;
  for (auto _ : state) {
    // Laying out the rows is the row builders' work, not measured here.
    state.PauseTiming();
    chart::FtTable t;
    t.Init(kColumns);
    for (int c = 0; c < kColumns; ++c) t.Header.push_back(header);
    for (int r = 0; r < kDraws; ++r) {
      chart::Code code;
      code.Issue = 2016001 + r;
      t.Column[0].push_back(chart::FtTable::CtIssue(code));
      for (int c = 0; c < kColumns; ++c) {
        chart::FtRow row(kCells);
        for (std::uint8_t v : draws[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]) {
          row[v].SetText(tw::filter::help::TwoDigit(v + 1u));
        }
        t.Column[static_cast<std::size_t>(c) + 1].push_back(std::move(row));
      }
    }
    state.ResumeTiming();
    const double c0 = tw::bench::CpuMillis();
    auto t0 = std::chrono::steady_clock::now();
    t.Finish();
    auto t1 = std::chrono::steady_clock::now();
    std::string out = t.JSON();
    auto t2 = std::chrono::steady_clock::now();
    cpu += tw::bench::CpuMillis() - c0;
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
    passes += std::chrono::duration<double, std::milli>(t1 - t0).count();
    writing += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.PauseTiming();
    {
      chart::FtTable gone = std::move(t);  // freeing is not measured either
    }
    state.ResumeTiming();
  }
  state.counters["passes_ms"] = passes / static_cast<double>(state.iterations());
  state.counters["json_ms"] = writing / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["json_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_mb"] = static_cast<double>(tw::bench::PeakBytes()) / 1e6;
}
BENCHMARK(BM_TrendTable)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
