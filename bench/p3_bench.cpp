// The three-digit games' heavy paths: a full rebuild of every omission
// dimension of "p3" and "3d" over the published histories in data/draws
// (about 7,700 draws each), as the omission store's calculator counts them;
// and the whole three-digit space filtered through the vertical conditions
// against 1,000 reference lines and the element rows of the table, through
// the game's filter operation on 1 and 8 workers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"
#include "backend/filter/p3/omit_models.h"
#include "backend/filter/utils/p3/p3.h"
#include "bench/draw_file.h"
#include "bench/filter_run.h"

namespace u = tw::filter::utils;
namespace omit = tw::filter::omit;

namespace {

void BM_RebuildThreeDigitOmission(benchmark::State& state) {
  const u::p3::code codec;
  const auto p3 = tw::bench::Draws("p3", codec);
  const auto d3 = tw::bench::Draws("3d", codec);
  if (p3.empty() || d3.empty()) {
    state.SkipWithError("data/draws not found");
    return;
  }
  std::int64_t keys = 0;
  std::size_t dims = 0;
  double best = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    keys = 0;
    for (const auto* draws : {&p3, &d3}) {
      // Fresh models for each game, so their tables are built as on a rebuild.
      const auto models = tw::filter::p3::OmitModels();
      dims = models.size();
      for (const auto& m : models) {
        auto item = omit::CalcOmitByCode(*draws, *m.Model);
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
  state.counters["draws"] = static_cast<double>(p3.size() + d3.size());
  state.counters["dimensions"] = static_cast<double>(dims);
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["best_s"] = best;
}
BENCHMARK(BM_RebuildThreeDigitOmission)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 random three-digit reference lines as a JSON list.
std::string ReferenceLines() {
  std::mt19937 rng(3);
  std::string s = "[";
  for (int i = 0; i < 1000; ++i) {
    const int v = static_cast<int>(rng() % 1000);
    s += std::string(i ? ",\"" : "\"") + static_cast<char>('0' + v / 100) + static_cast<char>('0' + v / 10 % 10) +
         static_cast<char>('0' + v % 10) + "\"";
  }
  return s + "]";
}

void BM_ThreeDigitSpaceThroughTheTable(benchmark::State& state) {
  static const std::string request = [] {
    const std::string refs = ReferenceLines();
    return std::string(R"({"m":"f","p":{"co":"0123456789 0123456789 0123456789","cn":{"m":"","p":[{"m":"","p":[)") +
           R"({"m":"hz","p":{"v":{"n":5,"x":22}}},)" + R"({"m":"jhjj","p":{"v":{"n":1,"x":9}}},)" +
           R"({"m":"emzx","p":{"v":[false,true,true,true,true,true,true,true,true,true,true,true]},"d":true},)" +
           R"({"m":"zxlx","p":{"c":[true,true,true],"h":[{"id":0,"c":true,"hit":{"e":{"n":1,"x":60}}}],"f":[{"c":)" +
           refs + R"(}]}},)" +
           R"({"m":"zxzs","p":{"ck":[true,true,true],"hit":[{"id":1,"c":true,"hit":{"e":{"n":1,"x":1},"s":{"n":0,"x":400}}}],"f":[{"c":)" +
           refs + R"(}]}},)" +
           R"({"m":"zxzsdb.v2","p":{"c":[true,true,true],"h":[{"a":{"h":0,"r":{"n":1,"x":9}},"b":{"h":0,"r":{"n":1,"x":9}},"r":{"n":-50,"x":50}}],"fa":[{"c":)" +
           refs + R"(}],"fb":[{"c":)" + refs + R"(}]}}]}]}}})";
  }();
  tw::bench::RunFilter(state, tw::lot::kP3, request.c_str());
}
BENCHMARK(BM_ThreeDigitSpaceThroughTheTable)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return tw::bench::MainWithGames(argc, argv); }
