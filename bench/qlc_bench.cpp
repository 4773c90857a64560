// The whole 7-of-30 space end to end through the filter operation: the
// pasted compound of all 30 numbers (2,035,800 singles) is read, split by the
// game's codec, filtered through one group of five of the game's element
// conditions and the option match "hmpp", and the result stored as a bucket
// version, as a request to /v1/tools/filter/9 does. Reports seconds per run
// and the process's peak memory (VmHWM).
//
// Aim: under 0.3 s per run on 8 cores (run it as taskset -c 0-7).
#include <benchmark/benchmark.h>

#include "bench/filter_run.h"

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

void BM_FullQlcSpace(benchmark::State& state) { tw::bench::RunFilter(state, tw::lot::kQlc, kRequest); }

BENCHMARK(BM_FullQlcSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return tw::bench::MainWithGames(argc, argv); }
