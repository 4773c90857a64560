// Football tickets: the bet count and bonus range of a wide single-match
// ticket, and the prize check of a large ticket file.
//
// Aims: count and bonus range of 15 matches x 3 options over the passes
// 2*1 to 15*1 under 5 ms; the check of 10,000 tickets under 1 s.
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <string>

#include "backend/filter/utils/dc/count.h"
#include "backend/filter/utils/dc/hit.h"

namespace dc = tw::filter::utils::dc;

namespace {

void BM_CountAndBonusRange(benchmark::State& state) {
  std::string text = "SPF|";
  dc::SpMap sp;
  for (int i = 1; i <= 15; ++i) {
    if (i > 1) text += ',';
    text += std::to_string(i) + "=3/1/0";
    sp[std::to_string(i)] = {1.2 + i * 0.1, 3.1, 4.5 + i * 0.2};
  }
  text += '|';
  for (int x = 2; x <= 15; ++x) {
    if (x > 2) text += ',';
    text += std::to_string(x) + "*1";
  }
  text += "|1";
  for (auto _ : state) {
    dc::Count c;
    if (auto err = c.SetCode(text)) {
      state.SkipWithError(err.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(c.BetCount());
    auto r = c.MaxBonus(sp);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CountAndBonusRange)->Unit(benchmark::kMillisecond);

void BM_PrizeCheckOfTenThousandTickets(benchmark::State& state) {
  std::string lines;
  for (int t = 0; t < 10000; ++t) {
    const int a = 1 + t % 20, b = 21 + t % 17, c = 40 + t % 11;
    lines += "SPF|" + std::to_string(a) + "=3/1," + std::to_string(b) + "=0," + std::to_string(c) + "=3/1/0|2*1,3*1|" +
             std::to_string(1 + t % 7) + "\n";
  }
  boost::json::object req;
  req["file"] = boost::json::object{{"v", lines}};
  boost::json::object results;
  for (int m = 1; m <= 60; ++m) results["SPF_" + std::to_string(m)] = {{"v", m % 2 ? "3" : "0"}, {"s", 1.5 + m % 5}};
  req["result"] = std::move(results);
  const boost::json::value body(std::move(req));
  for (auto _ : state) {
    dc::HitParams p;
    if (auto err = p.Unmarshal(&body)) {
      state.SkipWithError(err.message().c_str());
      return;
    }
    auto r = dc::Hit(p, dc::Award());
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(r->Award);
  }
}
BENCHMARK(BM_PrizeCheckOfTenThousandTickets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
