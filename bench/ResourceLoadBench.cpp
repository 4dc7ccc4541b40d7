// Synchronous loads of 1000 small text assets from one bundle through the resource manager, from a
// main.zip mounted in the virtual file system (the bundle is a stored entry, read straight from the
// package file). Reported as assets per second:
//   ResourceManagerColdLoad  each round reads the bundle, loads the 1000 assets, then Clear(true)
//   ResourceManagerWarmLoad  the assets are loaded already: the manager's own cost per load (count,
//                            dependency check, lookup) and its release
//   EngineBundleReference    the same bundle read by the engine from the same file at the same offset
//                            and the same 1000 assets loaded from it, with no manager in between
// Compare the manager's rates with the reference of the same run.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetType.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFS.h"

namespace {

constexpr int kAssets = 1000;
const std::string kBundle = "bench/texts.bundle";

std::string PathOf(int i) { return "config/text/entry_" + std::to_string(i) + ".txt"; }
std::string TextOf(int i) { return "line " + std::to_string(i) + ": " + std::string(48, static_cast<char>('a' + i % 26)); }

const std::vector<std::string>& Paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kAssets; ++i) out.push_back(PathOf(i));
    return out;
  }();
  return paths;
}

// A fresh engine and a started manager over a main.zip holding the text bundle and "main".
void StartManager() {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kxrt-resource-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "data");
  engine::Application::SetRootPath(root.string());

  engine::AssetBundleBuilder texts(kBundle);
  for (int i = 0; i < kAssets; ++i) texts.AddText(PathOf(i), TextOf(i));
  engine::AssetBundleBuilder manifest("main");
  manifest.AddManifestEntry(kBundle, {});
  native::zip::ZipWriter zip;
  zip.AddStored(kBundle, texts.Build());
  zip.AddStored("main", manifest.Build());
  zip.WriteToFile((root / "data" / "main.zip").string());
  kx::ResourceManager::Initialize();
}

void StopManager() {
  engine::Engine::Reset();  // stops the manager with its holder
  std::error_code ec;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("kxrt-resource-bench-" + std::to_string(::getpid())), ec);
}

void BM_ResourceManagerColdLoad(benchmark::State& state) {
  StartManager();
  const engine::AssetType type = engine::AssetType::Of<engine::TextAsset>();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : Paths()) {
      bytes += static_cast<engine::TextAsset*>(kx::ResourceManager::LoadAsset(kBundle, path, type))->Size();
    }
    kx::ResourceManager::Clear(true);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kAssets);
  StopManager();
}
BENCHMARK(BM_ResourceManagerColdLoad)->Unit(benchmark::kMillisecond);

void BM_ResourceManagerWarmLoad(benchmark::State& state) {
  StartManager();
  const engine::AssetType type = engine::AssetType::Of<engine::TextAsset>();
  for (const std::string& path : Paths()) kx::ResourceManager::LoadAsset(kBundle, path, type);
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : Paths()) {
      bytes += static_cast<engine::TextAsset*>(kx::ResourceManager::LoadAsset(kBundle, path, type))->Size();
      kx::ResourceManager::UnloadSyncLoadedBundle(kBundle);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kAssets);
  StopManager();
}
BENCHMARK(BM_ResourceManagerWarmLoad)->Unit(benchmark::kMillisecond);

void BM_EngineBundleReference(benchmark::State& state) {
  StartManager();
  std::string realFile;
  std::uint64_t offset = 0;
  if (kx::PhysFS::GetDirectFile(kBundle, realFile, offset) != kx::PhysFSFileState::DirectAccess) {
    state.SkipWithError("the bundle is not a stored entry");
    StopManager();
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(realFile, 0, offset);
    for (const std::string& path : Paths()) bytes += bundle->LoadAsset<engine::TextAsset>(path)->Size();
    bundle->Unload(true);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kAssets);
  StopManager();
}
BENCHMARK(BM_EngineBundleReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
