// Bundles of 1,000, 3,000 and 10,000 small text assets, each size against a reference measured in
// the same run:
//   BM_OpenBundleFile/N   opening the bundle from its file (read, check, index), against
//   BM_PlainRead/N        a plain read() of the same bytes into a buffer made beforehand;
//   BM_LoadAssets/N       loading every asset by path from the open bundle, and
//   BM_UnloadAssets/N     unloading the bundle with its loaded assets, against
//   BM_BareMapCopies/N    the same texts copied out of a hash map into heap strings.
// Load and unload report assets per second: the rate per asset should not fall as N grows.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace {

// The builder and the load loops both get their keys from here, so a path asked for is one the
// bundle holds; entry 7 is config/text/entry_7.txt.
std::string PathOf(int i) { return "config/text/entry_" + std::to_string(i) + ".txt"; }
std::string TextOf(int i) { return "line " + std::to_string(i) + ": " + std::string(48, static_cast<char>('a' + i % 26)); }

// Callers build this list before their timing loop, so formatting the path strings is not
// measured.
std::vector<std::string> Paths(int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(PathOf(i));
  return paths;
}

// The bundle of `count` texts, written once per size beside the other temporary files.
const std::string& BundleFile(int count) {
  // Callers keep the returned reference across a whole benchmark. That holds because inserting
  // another size into a std::map leaves references to existing elements valid.
  static std::map<int, std::string> files;
  auto it = files.find(count);
  if (it != files.end()) return it->second;
  engine::AssetBundleBuilder b("bench/texts_" + std::to_string(count) + ".bundle");
  for (int i = 0; i < count; ++i) b.AddText(PathOf(i), TextOf(i));
  const std::vector<std::uint8_t> bytes = b.Build();
  // The process id keeps runs at the same time from sharing a file. RemoveFiles puts the same name
  // together again, so a change here has to be made there too.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kxrt-bench-texts-" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".bundle"))
                               .string();
  // The stream is a temporary, destroyed at the end of this statement. The file is therefore
  // flushed and closed before a caller asks its size or opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return files.emplace(count, path).first->second;
}

// Deletes the bundles during static destruction, after main. It rebuilds the names because the map
// in BundleFile is constructed later than this object and so is already destroyed by then. The
// sizes must match those in Sizes. The error_code overload keeps a size that was never written, as
// in a filtered run, from throwing out of the destructor.
struct RemoveFiles {
  ~RemoveFiles() {
    for (int count : {1000, 3000, 10000}) {
      std::error_code ec;
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                                  ("kxrt-bench-texts-" + std::to_string(count) + "-" + std::to_string(::getpid()) + ".bundle"),
                              ec);
    }
  }
} g_removeFiles;

void Quiet() {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
}

void BM_OpenBundleFile(benchmark::State& state) {
  Quiet();
  const std::string& path = BundleFile(static_cast<int>(state.range(0)));
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
    if (bundle == nullptr) {
      state.SkipWithError("the bundle did not load");
      break;
    }
    // Unloading is kept out of the measured time but has to happen in each iteration, or opened
    // bundles would pile up.
    state.PauseTiming();
    bundle->Unload(true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = BundleFile(static_cast<int>(state.range(0)));
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
  // Allocated and zeroed once, so the loop times only the open, the reads and the close.
  std::vector<std::uint8_t> buffer(size);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t got = 0;
    // read() may return fewer bytes than asked, so it repeats from where it stopped. End of file
    // or an error ends the loop early, and a failed open skips it; either way got stays below size
    // and the run is reported as a short read.
    while (fd >= 0 && got < size) {
      const ssize_t n = ::read(fd, buffer.data() + got, size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    if (got != size) {
      state.SkipWithError("short read");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_LoadAssets(benchmark::State& state) {
  Quiet();
  const int count = static_cast<int>(state.range(0));
  const std::string& path = BundleFile(count);
  const std::vector<std::string> paths = Paths(count);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A newly opened bundle per iteration makes each load the first one for its path in that
    // bundle; opening it is not timed.
    state.PauseTiming();
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
    state.ResumeTiming();
    // Summing the sizes uses each loaded asset, and the total is handed to DoNotOptimize after the
    // loop.
    for (const std::string& p : paths) bytes += bundle->LoadAsset<engine::TextAsset>(p)->Size();
    state.PauseTiming();
    bundle->Unload(true);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_UnloadAssets(benchmark::State& state) {
  Quiet();
  const int count = static_cast<int>(state.range(0));
  const std::string& path = BundleFile(count);
  const std::vector<std::string> paths = Paths(count);
  for (auto _ : state) {
    state.PauseTiming();
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
    // Loaded outside the timing so that the unload below has all count assets to release.
    for (const std::string& p : paths) bundle->LoadAsset<engine::TextAsset>(p);
    state.ResumeTiming();
    bundle->Unload(true);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The timed part includes freeing the copies, since out is destroyed at the end of each iteration.
// Every text is at least 56 bytes, too long for the small-string buffer of the common standard
// libraries, so each copy allocates.
void BM_BareMapCopies(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::unordered_map<std::string, std::string> texts;
  const std::vector<std::string> paths = Paths(count);
  for (int i = 0; i < count; ++i) texts.emplace(PathOf(i), TextOf(i));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> out;
    // Reserved up front so that growing the vector does not add moves to the cost of the copies.
    out.reserve(static_cast<std::size_t>(count));
    for (const std::string& p : paths) out.push_back(texts.at(p));
    for (const std::string& s : out) bytes += s.size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * count);
}

// Each Arg arrives in a benchmark as state.range(0). A size added here also belongs in the list in
// RemoveFiles, or its file stays behind.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond); }
BENCHMARK(BM_OpenBundleFile)->Apply(Sizes);
BENCHMARK(BM_PlainRead)->Apply(Sizes);
BENCHMARK(BM_LoadAssets)->Apply(Sizes);
BENCHMARK(BM_UnloadAssets)->Apply(Sizes);
BENCHMARK(BM_BareMapCopies)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
