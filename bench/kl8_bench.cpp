// The keno-type game's heavy conditions: the cover reduction "znbc" with
// n = 1 over every single of a pick-5 compound of 20 numbers and of a pick-6
// compound of 24 numbers (targets: under 1 s and under 20 s on 8 cores), and
// the hit distribution "mzfb" against 1,000 reference bets over 1,000,000
// pick-10 candidates on 8 threads (target: under 1 s).
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend/filter/kl8/mzfb.h"
#include "backend/filter/utils/kl8/kl8.h"
#include "backend/filter/utils/kl8/shrink.h"
#include "backend/filter/utils/request.h"

namespace {

namespace u = tw::filter::utils;

// Times two conditions on inputs built as bet text, with numbers written as two digits. The cover
// run splits one compound into singles and shrinks a fresh copy of them; the distribution run
// prepares one filter with random reference bets, encodes random candidates up front and shares
// both among plain threads. In both, building the input stays outside the measured time.
std::string Numbers(int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n) {
    if (!s.empty()) s += ' ';
    s += static_cast<char>('0' + n / 10);
    s += static_cast<char>('0' + n % 10);
  }
  return s;
}

u::FCode Singles(const std::string& text) {
  u::FCode set = u::kl8::NewFCode();
  (void)set.AddStr(text);
  (void)set.Split();
  return set;
}

// The arguments are the pick size and the highest number: 5 of 20 makes 15,504 singles, 6 of 24
// makes 134,596.
void BM_ZnbcCover(benchmark::State& state) {
  const int pick = static_cast<int>(state.range(0));
  const int numbers = static_cast<int>(state.range(1));
  const u::FCode all = Singles(std::to_string(pick) + "|" + Numbers(1, numbers));
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Shrink reduces the set in place, so it gets a copy and all keeps the full count for the
    // singles counter.
    u::FCode set = all.Copy();
    set.ToBin();
    state.ResumeTiming();
    u::kl8::Shrink(set, 1, 7);
    kept = set.Len();
  }
  state.counters["singles"] = static_cast<double>(all.Len());
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ZnbcCover)->Args({5, 20})->Args({6, 24})->Unit(benchmark::kMillisecond)->Iterations(1);

// A random pick-10 bet as text.
std::string RandomBet(std::mt19937& rng) {
  std::vector<int> pool(80);
  for (int i = 0; i < 80; ++i) pool[i] = i + 1;
  // Taking the first ten of a shuffled pool gives ten different numbers without checking for
  // repeats.
  std::shuffle(pool.begin(), pool.end(), rng);
  std::vector<int> ten(pool.begin(), pool.begin() + 10);
  std::sort(ten.begin(), ten.end());
  std::string s = "10|";
  for (int i = 0; i < 10; ++i) {
    if (i > 0) s += ' ';
    s += static_cast<char>('0' + ten[i] / 10);
    s += static_cast<char>('0' + ten[i] % 10);
  }
  return s;
}

void BM_MzfbOverAMillionCandidates(benchmark::State& state) {
  // The fixed seed repeats the same bets from run to run. References and candidates draw from this
  // one generator in turn, so changing the number of references also changes the candidates.
  std::mt19937 rng(22);
  std::string refs;
  for (int i = 0; i < 1000; ++i) refs += (i ? ",\"" : "\"") + RandomBet(rng) + "\"";
  const auto params = boost::json::parse(
      R"({"e":{"e":{"n":0,"x":1},"s":{"n":0,"x":0}},"h":[{"c":true,"id":0,"hit":{"e":{"n":100,"x":250},"s":{"n":50,"x":300}}},)"
      R"({"c":true,"id":3,"hit":{"e":{"n":100,"x":300},"s":{"n":50,"x":400}}}],"f":[{"c":[)" +
      refs + "]}]}");
  tw::filter::kl8::FilterMzFb m(&u::kl8::NewFCode);
  u::Condition cond;
  cond.Method = "mzfb";
  // The condition holds only a pointer, so params has to stay alive while the filter is prepared.
  cond.Params = &params;
  if (m.BeforeExecute(cond)) {
    state.SkipWithError("prepare");
    return;
  }
  const u::kl8::code codec;
  std::vector<u::ByteBuffer> candidates;
  candidates.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) candidates.push_back(*codec.NewDs(RandomBet(rng)));
  constexpr int kThreads = 8;
  std::int64_t kept = 0;
  for (auto _ : state) {
    std::vector<std::int64_t> counts(kThreads, 0);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t) {
      ts.emplace_back([&, t] {
        // Thread t takes candidates t, t + 8, t + 16 and so on, 125,000 apiece. Each thread adds
        // to its own slot of counts, so no lock is needed, but m is shared and Execute runs on it
        // concurrently.
        for (std::size_t i = static_cast<std::size_t>(t); i < candidates.size(); i += kThreads) {
          counts[static_cast<std::size_t>(t)] += m.Execute(candidates[i]);
        }
      });
    }
    // The slots may be summed only after the threads have been joined.
    for (auto& th : ts) th.join();
    kept = 0;
    for (auto c : counts) kept += c;
  }
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_MzfbOverAMillionCandidates)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
