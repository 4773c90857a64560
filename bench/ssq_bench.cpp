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

#include "bench/filter_run.h"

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

void BM_FullSsqSpace(benchmark::State& state) { tw::bench::RunFilter(state, tw::lot::kSsq, kRequest); }

BENCHMARK(BM_FullSsqSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return tw::bench::MainWithGames(argc, argv); }
