// Packing N small text assets into one bundle (AssetBundleBuilder: N AddText, then Build) at 1,000,
// 10,000 and 30,000 assets, against a bare reference of the same size in the same run: the same
// paths lower-cased into a hash set and the same texts appended to one buffer. Each iteration times
// both back to back (alternating which goes first). "over_bare" is packing time / bare time and
// "ns_per_asset" the packing time per asset: packing is linear when both stay flat from 1,000 to
// 30,000 assets (a quadratic duplicate check makes them grow with N).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string PathOf(int i) { return "Config/Text/Entry_" + std::to_string(i) + ".txt"; }
std::string TextOf(int i) { return "line " + std::to_string(i) + ": " + std::string(48, static_cast<char>('a' + i % 26)); }

struct Inputs {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  explicit Inputs(int n) {
    for (int i = 0; i < n; ++i) {
      paths.push_back(PathOf(i));
      texts.push_back(TextOf(i));
    }
  }
};

std::size_t Pack(const Inputs& in) {
  engine::AssetBundleBuilder builder("bench/texts.bundle");
  for (std::size_t i = 0; i < in.paths.size(); ++i) builder.AddText(in.paths[i], in.texts[i]);
  return builder.Build().size();
}

std::size_t Bare(const Inputs& in) {
  std::unordered_set<std::string> seen;
  std::vector<std::uint8_t> payload;
  for (std::size_t i = 0; i < in.paths.size(); ++i) {
    std::string lower = in.paths[i];
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    seen.insert(std::move(lower));
    payload.insert(payload.end(), in.texts[i].begin(), in.texts[i].end());
  }
  return seen.size() + payload.size();
}

void BM_BundlePack(benchmark::State& state) {
  const Inputs inputs(static_cast<int>(state.range(0)));
  double packSeconds = 0;
  double bareSeconds = 0;
  bool packFirst = true;
  for (auto _ : state) {
    const auto time = [&](std::size_t (*run)(const Inputs&)) {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(run(inputs));
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double pack = 0;
    double bare = 0;
    if (packFirst) {
      pack = time(&Pack);
      bare = time(&Bare);
    } else {
      bare = time(&Bare);
      pack = time(&Pack);
    }
    packFirst = !packFirst;
    packSeconds += pack;
    bareSeconds += bare;
    state.SetIterationTime(pack);
  }
  const double assets = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(assets));
  state.counters["ns_per_asset"] = benchmark::Counter(packSeconds * 1e9 / assets);
  state.counters["bare_ns_per_asset"] = benchmark::Counter(bareSeconds * 1e9 / assets);
  state.counters["over_bare"] = benchmark::Counter(packSeconds / bareSeconds);
}
BENCHMARK(BM_BundlePack)->Arg(1000)->Arg(10000)->Arg(30000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
