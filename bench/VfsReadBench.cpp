// Reading a 1 MiB stored entry of a mounted zip, two ways, against a plain read of the same bytes from
// a file of their own in the same run:
//   FileStream: through PhysFSFileStream (open, Length, one Read, close), as compressed bundles are read;
//   DirectFile: GetDirectFile, then open the real file, seek to the offset and read, as stored bundles
//               are read (the query is timed too: the loaders ask it for every bundle).
// Every iteration times the path and the plain read back to back (alternating which goes first), so
// both see the same page cache; "over_plain" is path time / plain time (goal for DirectFile: <= 1.2).
// All reads go into one buffer allocated up front, so allocation is not measured.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/zip/ZipWriter.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSFileStream.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = 1u << 20;

struct Setup {
  std::filesystem::path dir;
  std::string plainPath;
  std::vector<std::uint8_t> buffer;

  Setup() : buffer(kSize) {
    dir = std::filesystem::temp_directory_path() / ("kxrt-vfs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    plainPath = (dir / "plain.bin").string();
    std::ofstream(plainPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSize);

    native::zip::ZipWriter zip;
    zip.AddDeflated("scripts/a.lua", std::string(5000, 'a'));
    zip.AddStored("bundles/big.bundle", bytes);
    zip.AddStored("bundles/small.bundle", "small");
    const std::string zipPath = (dir / "main.zip").string();
    zip.WriteToFile(zipPath);

    kx::PhysFS::Initialize();
    kx::PhysFS::AddToSearchPath(zipPath, false, 0, 0, "main");
  }
  ~Setup() {
    kx::PhysFS::Deinitialize();
    std::filesystem::remove_all(dir);
  }
};

Setup& Files() {
  static Setup setup;
  return setup;
}

void ReadAt(const std::string& path, std::uint64_t offset, std::uint8_t* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  if (offset != 0 && std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) std::abort();
  if (std::fread(out, 1, kSize, file) != kSize) std::abort();
  std::fclose(file);
}

void PlainRead() { ReadAt(Files().plainPath, 0, Files().buffer.data()); }

void FileStreamRead() {
  kx::PhysFSFileStream stream("bundles/big.bundle", kx::PhysFSFileMode::Read);
  const auto length = static_cast<std::int32_t>(stream.Length());
  if (stream.Read(Files().buffer, 0, length) != length) std::abort();
  stream.Dispose();
}

void DirectFileRead() {
  static std::string realFile = [] {
    std::string s;
    s.reserve(256);
    return s;
  }();
  std::uint64_t offset = 0;
  if (kx::PhysFS::GetDirectFile("bundles/big.bundle", realFile, offset) != kx::PhysFSFileState::DirectAccess) {
    std::abort();
  }
  ReadAt(realFile, offset, Files().buffer.data());
}

template <void (*Path)()>
void Compare(benchmark::State& state) {
  Files();
  double pathSeconds = 0;
  double plainSeconds = 0;
  bool pathFirst = true;
  for (auto _ : state) {
    const auto time = [](void (*read)()) {
      const auto start = Clock::now();
      read();
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double path = 0;
    double plain = 0;
    if (pathFirst) {
      path = time(Path);
      plain = time(&PlainRead);
    } else {
      plain = time(&PlainRead);
      path = time(Path);
    }
    pathFirst = !pathFirst;
    benchmark::DoNotOptimize(Files().buffer.data());
    pathSeconds += path;
    plainSeconds += plain;
    state.SetIterationTime(path);
  }
  const double mebibytes = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["path_MiB_per_s"] = benchmark::Counter(mebibytes / pathSeconds);
  state.counters["plain_MiB_per_s"] = benchmark::Counter(mebibytes / plainSeconds);
  state.counters["over_plain"] = benchmark::Counter(pathSeconds / plainSeconds);
}

void BM_FileStream(benchmark::State& state) { Compare<&FileStreamRead>(state); }
void BM_DirectFile(benchmark::State& state) { Compare<&DirectFileRead>(state); }

BENCHMARK(BM_FileStream)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectFile)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
