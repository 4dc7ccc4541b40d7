// Synchronous loads of 1000 small text assets from one bundle (open from memory, load each asset by
// path, unload with its objects), against a bare reference: the same 1000 texts copied out of a hash
// map into heap strings. Both report assets per second; compare the two rates of one run.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"

namespace {

constexpr int kAssets = 1000;

std::string PathOf(int i) { return "config/text/entry_" + std::to_string(i) + ".txt"; }
std::string TextOf(int i) { return "line " + std::to_string(i) + ": " + std::string(48, static_cast<char>('a' + i % 26)); }

const std::vector<std::uint8_t>& BundleBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    engine::AssetBundleBuilder b("bench/texts.bundle");
    for (int i = 0; i < kAssets; ++i) b.AddText(PathOf(i), TextOf(i));
    return b.Build();
  }();
  return bytes;
}

void BM_BundleTextAssets(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  std::vector<std::string> paths;
  for (int i = 0; i < kAssets; ++i) paths.push_back(PathOf(i));
  std::size_t bytes = 0;
  for (auto _ : state) {
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(BundleBytes());
    for (const std::string& path : paths) bytes += bundle->LoadAsset<engine::TextAsset>(path)->Size();
    bundle->Unload(true);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BundleTextAssets)->Unit(benchmark::kMillisecond);

void BM_BareMapCopies(benchmark::State& state) {
  std::unordered_map<std::string, std::string> texts;
  std::vector<std::string> paths;
  for (int i = 0; i < kAssets; ++i) {
    paths.push_back(PathOf(i));
    texts.emplace(PathOf(i), TextOf(i));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> out;
    out.reserve(kAssets);
    for (const std::string& path : paths) out.push_back(texts.at(path));
    for (const std::string& s : out) bytes += s.size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BareMapCopies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
