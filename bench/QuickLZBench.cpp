// QuickLZ block decode, levels 1 and 3, on the larger reference vectors, against lz4's safe decode
// of the same raw input (compressed with LZ4_compress_default) in the same run. Reports decoded
// MB/s of both (1 MB = 10^6 bytes of output), qlz_over_lz4 (the speed ratio) and both block sizes.
// The two decoders alternate which runs first. Both are timed by the CPU time of this thread: on a
// machine busy with other work a wall clock also counts the time slices other processes take in
// the middle of a measurement, which moves the ratio by more than the decoders differ.
// The vectors are the repository's own (tests/data/quicklz-vectors); without them each case stops
// with an error naming the missing file.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <time.h>
#include <vector>

#include "native/quicklz/Decoder.h"
#include "native/quicklz/Encoder.h"

namespace {

namespace qlz = native::quicklz;
using Bytes = std::vector<std::uint8_t>;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const char* const kNames[] = {"mixed_70000", "repetitive_5000", "random_4096"};

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Input {
  Bytes raw;
  Bytes qlzBlock;
  Bytes lz4Block;
  std::string missing;  // the vector file that could not be read, if any
};

Input Load(const std::string& name, int level) {
  const std::filesystem::path folder = KX_QUICKLZ_VECTORS_DIR;
  Input input;
  const std::filesystem::path raw = folder / (name + ".raw");
  const std::filesystem::path block = folder / (name + ".l" + std::to_string(level) + ".qlz");
  input.raw = ReadFile(raw);
  input.qlzBlock = ReadFile(block);
  // No vector is empty, so an empty read is a missing file.
  if (input.raw.empty() || input.qlzBlock.empty()) {
    input.missing = (input.raw.empty() ? raw : block).string();
    return input;
  }
  input.lz4Block.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.raw.size()))));
  const int lz4Size = LZ4_compress_default(reinterpret_cast<const char*>(input.raw.data()),
                                           reinterpret_cast<char*>(input.lz4Block.data()),
                                           static_cast<int>(input.raw.size()), static_cast<int>(input.lz4Block.size()));
  if (lz4Size <= 0) std::abort();
  input.lz4Block.resize(static_cast<std::size_t>(lz4Size));
  return input;
}

void BM_QuickLZDecode(benchmark::State& state, const char* name, int level) {
  const Input input = Load(name, level);
  if (!input.missing.empty()) {
    state.SkipWithError(("test data missing: " + input.missing).c_str());
    return;
  }
  Bytes out(input.raw.size());
  // Enough decodes per timed step that the clock's cost does not matter (about 2 MB of output).
  const int reps = static_cast<int>(std::max<std::size_t>(1, 2000000 / input.raw.size()));

  // Both decoders must agree with the input before anything is timed.
  std::size_t written = 0;
  if (qlz::Decompress(input.qlzBlock, out, written) != qlz::Result::Ok || out != input.raw) std::abort();
  if (LZ4_decompress_safe(reinterpret_cast<const char*>(input.lz4Block.data()), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(input.lz4Block.size()), static_cast<int>(out.size())) !=
          static_cast<int>(out.size()) ||
      out != input.raw) {
    std::abort();
  }

  double qlzSeconds = 0;
  double lz4Seconds = 0;
  const auto runQlz = [&] {
    const double start = ThreadSeconds();
    for (int i = 0; i < reps; ++i) {
      qlz::Decompress(input.qlzBlock, out, written);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    return ThreadSeconds() - start;
  };
  const auto runLz4 = [&] {
    const double start = ThreadSeconds();
    for (int i = 0; i < reps; ++i) {
      LZ4_decompress_safe(reinterpret_cast<const char*>(input.lz4Block.data()), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(input.lz4Block.size()), static_cast<int>(out.size()));
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    return ThreadSeconds() - start;
  };
  // The two decoders alternate which runs first.
  bool qlzFirst = true;
  for (auto _ : state) {
    double qlz;
    if (qlzFirst) {
      qlz = runQlz();
      lz4Seconds += runLz4();
    } else {
      lz4Seconds += runLz4();
      qlz = runQlz();
    }
    qlzFirst = !qlzFirst;
    qlzSeconds += qlz;
    state.SetIterationTime(qlz);
  }
  const double megabytes = static_cast<double>(state.iterations()) * reps * static_cast<double>(input.raw.size()) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * reps * static_cast<std::int64_t>(input.raw.size()));
  state.counters["qlz_MBps"] = benchmark::Counter(megabytes / qlzSeconds);
  state.counters["lz4_MBps"] = benchmark::Counter(megabytes / lz4Seconds);
  state.counters["qlz_over_lz4"] = benchmark::Counter(lz4Seconds / qlzSeconds);
  state.counters["qlz_bytes"] = benchmark::Counter(static_cast<double>(input.qlzBlock.size()));
  state.counters["lz4_bytes"] = benchmark::Counter(static_cast<double>(input.lz4Block.size()));
}

const bool kRegistered = [] {
  for (const char* name : kNames) {
    for (int level : {1, 3}) {
      const std::string title = std::string("QuickLZDecode/") + name + "/level" + std::to_string(level);
      benchmark::RegisterBenchmark(title.c_str(), BM_QuickLZDecode, name, level)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.5);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
