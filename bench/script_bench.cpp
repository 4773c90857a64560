// A formula condition over 1,000,000 combinations (the first 6-of-33
// combinations in lexicographic order): one compiled formula, evaluated per
// combination on the filter's worker pool as a parallel pass does, with one
// worker and with all of them. Reports microseconds per combination per
// worker (wall time × workers / combinations) and per combination.
//
// Aim: under 10 µs per combination per worker.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/script/script.h"
#include "backend/filter/utils/testing/test_codec.h"
#include "backend/lot/his.h"

namespace u = tw::filter::utils;
namespace s = tw::filter::utils::script;

namespace {

constexpr std::size_t kCombinations = 1000000;
constexpr std::size_t kLen = 6;
constexpr tw::lot::ID kGame = tw::lot::kSsq;
constexpr std::int64_t kIssue = 2024011;

// The combinations, kLen bytes each.
const std::vector<std::uint8_t>& Combinations() {
  static const std::vector<std::uint8_t> all = [] {
    std::vector<std::uint8_t> out;
    out.reserve(kCombinations * kLen);
    std::array<std::uint8_t, kLen> c{1, 2, 3, 4, 5, 6};
    for (std::size_t n = 0; n < kCombinations; ++n) {
      out.insert(out.end(), c.begin(), c.end());
      // Next combination of 6 from 1..33.
      int i = static_cast<int>(kLen) - 1;
      while (i >= 0 && c[i] == 33 - (static_cast<int>(kLen) - 1 - i)) --i;
      if (i < 0) break;
      ++c[i];
      for (std::size_t j = static_cast<std::size_t>(i) + 1; j < kLen; ++j) c[j] = static_cast<std::uint8_t>(c[j - 1] + 1);
    }
    return out;
  }();
  return all;
}

// The folder of the benchmark's history, removed when the program ends.
std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / ("script_bench_" + std::to_string(::getpid()));
}

// A history of ten draws for "P", and the toy codec to read them.
void Prepare() {
  static bool done = [] {
    auto dir = BenchDir();
    std::filesystem::create_directories(dir);
    tw::db::SetDir(dir.string());
    u::RegisterCodeDriver(kGame, std::make_shared<u::testing::TestDriver>());
    auto h = tw::lot::Registry().Get(kGame);
    if (!h) return false;
    std::vector<tw::db::Item> rows;
    for (int i = 0; i < 10; ++i) {
      tw::lot::Qkj q;
      q.Issue = kIssue - 10 + i;
      char code[16];
      std::snprintf(code, sizeof code, "0%d 08 09+0%d", 1 + i % 7, 1 + i % 5);
      q.Code = code;
      q.Date = tw::db::Time::FromTimePoint(std::chrono::system_clock::now() - std::chrono::hours(24 * (20 - i)));
      auto item = q.DbItem();
      if (!item) return false;
      rows.push_back(*item);
    }
    return !(*h)->Add(rows);
  }();
  (void)done;
}

// One parallel pass: chunks of the set, one task each, on the pool.
std::int64_t Pass(const s::Formula& f, std::size_t count, int workers) {
  const auto& all = Combinations();
  const std::size_t n = std::min(count, all.size() / kLen);
  const std::size_t chunk = static_cast<std::size_t>(u::ChunkSize(static_cast<std::int64_t>(n), workers));
  const std::size_t tasks = (n + chunk - 1) / chunk;
  std::atomic<std::int64_t> kept{0};
  u::RunTasks(tasks, [&](std::size_t t) {
    std::int64_t k = 0;
    const std::size_t end = std::min(n, (t + 1) * chunk);
    for (std::size_t i = t * chunk; i < end; ++i) {
      auto v = f.Number(std::span<const std::uint8_t>(all.data() + i * kLen, kLen));
      // The condition keeps a combination whose value lies in the range.
      if (v && *v >= 90 && *v <= 130) ++k;
    }
    kept += k;
  });
  return kept;
}

void BM_FormulaCondition(benchmark::State& state, const char* text) {
  Prepare();
  const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : u::DefaultWorkers();
  auto f = s::Formula::Compile(kGame, text, kIssue);
  if (!f) {
    state.SkipWithError(f.error().message().c_str());
    return;
  }
  // Every worker prepares its runtime once per run; that is not what the
  // benchmark measures.
  Pass(**f, 50000, workers);
  std::int64_t kept = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    kept = Pass(**f, kCombinations, workers);
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(sec);
    seconds += sec;
  }
  if (auto err = (*f)->Stopped()) state.SkipWithError(err.message().c_str());
  const double perComb = seconds * 1e6 / (static_cast<double>(kCombinations) * state.iterations());
  state.counters["workers"] = workers;
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["us_per_comb"] = perComb;
  state.counters["us_per_comb_per_worker"] = perComb * workers;
}

}  // namespace

// The front end's default formula.
BENCHMARK_CAPTURE(BM_FormulaCondition, sum, "Sum(...C())")
    ->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// Positions, the libraries and two past draws.
BENCHMARK_CAPTURE(BM_FormulaCondition, mixed,
                  "Sum(...C()) - Ac(...C()) + Arr.Intersect(C(), P(1)).length + InCount(C(), P(2)) + C(1, 6)[1]")
    ->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(BenchDir(), ec);
  return 0;
}
