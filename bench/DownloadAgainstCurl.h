#pragma once
// The download benchmarks' common frame: a 64 MiB file served from nginx on loopback, fetched by one
// of our download roads and by the curl command line tool in the same run, the two alternating, and
// the throughput of each with ours over curl's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kxbench {

constexpr std::size_t kDownloadSize = std::size_t{64} << 20;

// The served file: the same bytes for every benchmark, not one value repeated.
inline std::vector<std::uint8_t> DownloadBytes() {
  std::vector<std::uint8_t> bytes(kDownloadSize);
  for (std::size_t i = 0; i < kDownloadSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  return bytes;
}

// A quiet, fresh engine whose application root is a new folder under base named for this process.
// Empty, with the benchmark skipped, when base is not a folder.
inline std::filesystem::path StartEngineUnder(benchmark::State& state, const std::filesystem::path& base,
                                              const std::string& name) {
  if (!std::filesystem::is_directory(base)) {
    state.SkipWithError("no such folder");
    return {};
  }
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  const std::filesystem::path root = base / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  engine::Application::SetRootPath(root.string());
  return root;
}

// Engine frames back to back, each advanced by the real time since the one before (the first since
// start), until finished() holds. Returns how many ran.
template <typename Finished>
std::int64_t RunFramesUntil(std::chrono::steady_clock::time_point start, Finished&& finished) {
  std::int64_t frames = 0;
  auto last = start;
  while (!finished()) {
    const auto now = std::chrono::steady_clock::now();
    engine::Engine::RunFrame(std::chrono::duration<float>(now - last).count());
    ++frames;
    last = now;
  }
  return frames;
}

// Seconds the curl tool takes to fetch url to /dev/null; throws when it fails.
inline double CurlSeconds(const std::string& url) {
  const std::string command = "curl -s -f -o /dev/null '" + url + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) throw std::runtime_error("curl failed (is the curl tool installed?)");
  return seconds;
}

// The timed loop: each iteration fetches the file through ours() (its seconds) and through curl from
// curlUrl, alternating which goes first so that a busy machine slows both alike; ours is the
// iteration's time. Then the counters "<oursName>_MiB_per_s", "curl_MiB_per_s" and "over_curl",
// ours' throughput over curl's.
template <typename Ours>
void CompareWithCurl(benchmark::State& state, const std::string& oursName, const std::string& curlUrl, Ours&& ours) {
  double oursSeconds = 0;
  double curlSeconds = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    double mine = 0;
    double curl = 0;
    if (oursFirst) {
      mine = ours();
      curl = CurlSeconds(curlUrl);
    } else {
      curl = CurlSeconds(curlUrl);
      mine = ours();
    }
    oursFirst = !oursFirst;
    oursSeconds += mine;
    curlSeconds += curl;
    state.SetIterationTime(mine);
  }
  const double mebibytes = static_cast<double>(state.iterations()) * (kDownloadSize >> 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDownloadSize));
  state.counters[oursName + "_MiB_per_s"] = benchmark::Counter(mebibytes / oursSeconds);
  state.counters["curl_MiB_per_s"] = benchmark::Counter(mebibytes / curlSeconds);
  state.counters["over_curl"] = benchmark::Counter(curlSeconds / oursSeconds);
}

}  // namespace kxbench
