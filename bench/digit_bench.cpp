// The digit games' heavy paths, over the published qxc and p5 histories
// written into a private folder with an omission store beside them:
//   BM_QxcFullSpace  the whole seven-position space (10^6 x 15 = 15,000,000
//                    singles) pasted as one compound, split and filtered
//                    through five element conditions and "kjgl" over the
//                    latest 30 draws, then "sort.hot" at the root, end to end.
//                    Aim: under 1.5 s on 8 cores; under 16 bytes per
//                    combination at the peak (peak resident over the
//                    space): cold_bytes_per_comb after the first run,
//                    bytes_per_comb after them all (repeated runs must not
//                    grow it; rssN_MiB: resident after run N).
//   BM_QxcMerge      Merge of 1,000,000 seven-position singles. Aim: under
//                    2 s. Before timing, the merge of a 4,000-single sample
//                    is compared with the pass written out pair by pair; the
//                    program exits with 1 when they differ.
//   BM_P5Zxlx        "zxlx" over the whole five-digit space (100,000) against
//                    1,000 reference lines, 5 % of them compounds, end to
//                    end. Aim: under 0.2 s on 8 cores.
//   BM_P5SortHot     "sort.hot" ordering the whole five-digit space. Aim:
//                    under 0.1 s.
// Run it alone on the machine (taskset -c 0-7 for the 8-core figures).
#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "backend/corehub/games.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/p5/p5.h"
#include "backend/filter/utils/qxc/code.h"
#include "backend/filter/utils/qxc/qxc.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/lot.h"
#include "bench/filter_run.h"
#include "bench/peak.h"
#include "tests/support/draws.h"

namespace u = tw::filter::utils;

namespace {

std::atomic<bool> gMismatch{false};

constexpr std::int64_t kQxcSpace = 15000000;

const std::string kQxcRequest = R"({"m":"f","p":{
  "co":"0123456789 0123456789 0123456789 0123456789 0123456789 0123456789+0 1 2 3 4 5 6 7 8 9 10 11 12 13 14",
  "cn":{"m":"","p":[
    {"m":"","p":[
      {"m":"hz","p":{"v":{"n":20,"x":45}}},
      {"m":"jh","p":{"v":[2,3,4,5]}},
      {"m":"dh","p":{"v":[2,3,4,5]}},
      {"m":"zh","p":{"v":[1,2,3,4]}},
      {"m":"hzw","p":{"v":[0,1,2,3,4,5,6]}},
      {"m":"kjgl","p":{"q":{"by":0,"limit":30},"vr":[0,1],"vb":[0,1],"c":{"n":20,"x":30}}}]},
    {"m":"sort.hot"}]}}})";

void BM_QxcFullSpace(benchmark::State& state) {
  tw::bench::FactoryBench b(tw::lot::kQxc, static_cast<int>(state.range(0)));
  if (!b.factory) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const boost::json::value body = boost::json::parse(kQxcRequest);
  boost::json::storage_ptr arena;
  tw::bench::ResetPeak();
  double best = 0, total = 0;
  std::int64_t kept = 0, coldPeak = 0;
  std::vector<std::int64_t> resident;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto out = b.factory->Run(arena, body);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
    kept = out->at("no").as_int64();
    if (resident.empty()) coldPeak = tw::bench::PeakBytes();
    resident.push_back(tw::bench::ResidentBytes());
    total += s;
    if (best == 0 || s < best) best = s;
  }
  const double n = static_cast<double>(kQxcSpace);
  state.counters["workers"] = b.workers;
  state.counters["best_s"] = best;
  state.counters["mean_s"] = total / static_cast<double>(state.iterations());
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["cold_bytes_per_comb"] = static_cast<double>(coldPeak) / n;
  state.counters["bytes_per_comb"] = static_cast<double>(tw::bench::PeakBytes()) / n;
  for (std::size_t i = 0; i < resident.size(); ++i) {
    state.counters["rss" + std::to_string(i + 1) + "_MiB"] = static_cast<double>(resident[i]) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_QxcFullSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- the merge ----

std::uint32_t Mix(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Singles of the first n six-digit prefixes, each with a seventh number
// picked from the prefix, in prefix order.
u::FCode Singles(std::size_t n) {
  u::FCode set = u::qxc::NewFCode();
  for (std::size_t k = 0; k < n; ++k) {
    u::ByteBuffer b = u::GetBuffer(7);
    for (int p = 5, x = static_cast<int>(k); p >= 0; --p, x /= 10) b.B[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(x % 10);
    b.B[6] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(k) + 1) % 15);
    set.Add(b);
    u::PutBuffer(b);
  }
  return set;
}

// One join pass at position p as written: every later combination against
// combination i, a joined one removed at once and the same place looked at
// again.
std::int64_t LiteralPass(u::FCode& set, int p) {
  const std::size_t n = set.List.size();
  std::size_t r = 0;
  const std::size_t at = 2 * static_cast<std::size_t>(p);
  const unsigned refuse = p == 6 ? 127 : 255;
  for (std::size_t i = 0; i + r + 1 < n; ++i) {
    for (std::size_t j = i + 1; j + r < n;) {
      const auto a = set.List.Numbers(i);
      const auto b = set.List.Numbers(j);
      if (u::qxc::FBinIndexDiff(a, b) != p) {
        ++j;
        continue;
      }
      const unsigned A = u::qxc::PositionValue(a, static_cast<std::size_t>(p));
      const unsigned B = u::qxc::PositionValue(b, static_cast<std::size_t>(p));
      const unsigned both = A | B;
      if ((A & B) != 0 || both == A || both == B || A == refuse || B == refuse || A == B) {
        ++j;
        continue;
      }
      u::ByteBuffer joined = set.List.Get(i);
      joined.B[at] = static_cast<std::uint8_t>(both & 0xff);
      joined.B[at + 1] = static_cast<std::uint8_t>(both >> 8);
      joined.IsFs = joined.IsBin = true;
      set.List.Set(i, joined);
      set.Remove(j);
      ++r;
    }
  }
  return static_cast<std::int64_t>(r);
}

bool MergeMatchesTheLiteralScan() {
  u::FCode fast = Singles(4000);
  u::FCode slow = fast.Copy();
  fast.Code->Merge(fast);
  slow.ToBin();
  while (LiteralPass(slow, u::qxc::GetBinCodeMinIndex(slow)) != 0) {
  }
  slow.ToDec();
  if (fast.List.size() != slow.List.size() || fast.List.size() == 4000) return false;
  for (std::size_t i = 0; i < fast.List.size(); ++i) {
    if (fast.GetText(i) != slow.GetText(i)) return false;
  }
  return true;
}

void BM_QxcMerge(benchmark::State& state) {
  if (!MergeMatchesTheLiteralScan()) {
    gMismatch = true;
    state.SkipWithError("the merge differs from the literal scan");
    return;
  }
  const u::FCode singles = Singles(1000000);
  std::size_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    u::FCode set = singles.Copy();
    state.ResumeTiming();
    set.Code->Merge(set);
    left = set.List.size();
  }
  state.counters["left"] = static_cast<double>(left);
}
BENCHMARK(BM_QxcMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- five digits ----

const std::string kP5All = "0123456789 0123456789 0123456789 0123456789 0123456789";

// 950 singles and 50 compounds of two digits at two positions.
std::string ReferenceLines() {
  std::string lines;
  std::uint32_t x = 20261219;
  for (int i = 0; i < 1000; ++i) {
    std::string line;
    for (int p = 0; p < 5; ++p) {
      x = Mix(x);
      line += static_cast<char>('0' + x % 10);
      if (i % 20 == 0 && p < 2) line += static_cast<char>('0' + (x / 10 + 1 + x % 10) % 10);
      if (i % 20 == 0) line += ' ';
    }
    if (!lines.empty()) lines += ',';
    lines += '"' + line + '"';
  }
  return lines;
}

void BM_P5Zxlx(benchmark::State& state) {
  const std::string request = R"({"m":"f","p":{"co":")" + kP5All + R"(","cn":{"m":"","p":[{"m":"","p":[
      {"m":"zxlx","p":{"c":[true,true,true,true,true],
        "h":[{"id":1,"c":true,"hit":{"e":{"n":2,"x":6}}},{"id":0,"c":true,"hit":{"e":{"n":1,"x":30}}}],
        "f":[{"c":[)" + ReferenceLines() + "]}]}}]}]}}}";
  tw::bench::RunFilter(state, tw::lot::kP5, request.c_str());
}
BENCHMARK(BM_P5Zxlx)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_P5SortHot(benchmark::State& state) {
  auto info = u::GetModule(tw::lot::kP5, "sort.hot");
  if (!info) {
    state.SkipWithError(info.error().message().c_str());
    return;
  }
  u::FCode space = u::p5::NewFCode();
  if (space.AddStr(kP5All) || space.Split()) {
    state.SkipWithError("the five-digit space does not split");
    return;
  }
  const boost::json::value root = boost::json::object{};
  for (auto _ : state) {
    state.PauseTiming();
    u::FCode set = space.Copy();
    u::Condition cond;
    cond.Method = "sort.hot";
    auto m = (*info)->New();
    m->SetArena({});
    m->SetParams(&root);
    if (auto err = m->BeforeExecute(cond)) {
      state.SkipWithError(err.message().c_str());
      break;
    }
    state.ResumeTiming();
    if (auto err = m->ExecuteMulti(set)) {
      state.SkipWithError(err.message().c_str());
      break;
    }
  }
}
BENCHMARK(BM_P5SortHot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tw_digit_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "omit");
  for (auto [game, file] : {std::pair{tw::lot::kQxc, "qxc"}, std::pair{tw::lot::kP5, "p5"}}) {
    if (auto err = tw::testing::WriteHistory((dir / "db").string(), game, tw::testing::ReadDrawFile(file))) {
      std::fprintf(stderr, "history %s: %s\n", file, err.message().c_str());
      return 1;
    }
  }
  tw::filter::omit::leveldb::Install(tw::filter::omit::leveldb::DBList::New((dir / "omit").string()));
  const int rc = tw::bench::MainWithGames(argc, argv);
  tw::filter::omit::leveldb::Installed()->Close();
  tw::filter::omit::leveldb::Install(nullptr);
  fs::remove_all(dir);
  return rc != 0 ? rc : gMismatch ? 1 : 0;
}
