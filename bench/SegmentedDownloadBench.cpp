// Segmented download of a 64 MiB main package from two nginx nodes on loopback with 10 workers (the
// downloader driven by engine frames back to back, written to the data folder, combined, flushed
// and verified), against the curl command line tool fetching the whole file from one node to
// /dev/null in the same run. Each iteration runs both, alternating which goes first; "over_curl" is
// the downloader's throughput over curl's (the goal is at least 0.9).
//
// Two data folders: "disk" under the system's temporary folder, where the flush of the combined
// file waits for the disk, and "memory" under /dev/shm (when there is one), where it does not, so
// the downloader's own cost shows apart from the disk's.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "launch/SegmentedDownloader.h"
#include "support/NginxServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = std::size_t{64} << 20;
// Frames the timed downloads ran: back to back here, where a client runs 30 a second, so the count
// shows how much each frame's pump drained.
std::int64_t g_frames = 0;

struct Nodes {
  kxtest::NginxServer a;
  kxtest::NginxServer b;
  std::vector<std::uint32_t> crcs;
  Nodes() {
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    a.WriteFile("res/big.pkg", bytes);
    b.WriteFile("res/big.pkg", bytes);
    for (std::size_t at = 0; at < kSize; at += kx::SegmentedDownloader::SEGMENT_SIZE) {
      crcs.push_back(static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data() + at,
                                                        kx::SegmentedDownloader::SEGMENT_SIZE)));
    }
  }
};

Nodes& Servers() {
  static Nodes nodes;  // static, so that nginx is stopped at exit
  return nodes;
}

struct Finish : kx::SegmentedDownloader::IListener {
  bool done = false;
  int errors = 0;
  void OnDownloadStart() override {}
  void OnDownloadFinish() override { done = true; }
  void OnDownloadError(kx::SegmentedDownloader::ErrorType, std::int64_t, const std::string&) override { ++errors; }
  void OnDownloadProgress(float, std::int64_t, std::int64_t, std::int64_t) override {}
};

double ThroughDownloader(const std::string& output) {
  fs::remove(output);
  engine::GameObject* object = engine::GameObject::Create("UpdateManager");
  auto* downloader = object->AddComponent<kx::SegmentedDownloader>();
  Finish finish;
  const auto start = Clock::now();
  auto last = start;
  if (!downloader->StartDownload({Servers().a.Url("/res/big.pkg?v=1"), Servers().b.Url("/res/big.pkg?v=1")},
                                 Servers().crcs, kSize, output, &finish, 10)) {
    throw std::runtime_error("the download did not start");
  }
  while (!finish.done) {
    const auto now = Clock::now();
    engine::Engine::RunFrame(std::chrono::duration<float>(now - last).count());
    ++g_frames;
    last = now;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine::Object::DestroyImmediate(object);
  if (finish.errors != 0 || fs::file_size(output) != kSize) throw std::runtime_error("the download failed");
  return seconds;
}

double ThroughCurl() {
  const std::string command = "curl -s -f -o /dev/null '" + Servers().a.Url("/res/big.pkg") + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) throw std::runtime_error("curl failed (is the curl tool installed?)");
  return seconds;
}

void BM_SegmentedDownload64MiB(benchmark::State& state, const fs::path& base) {
  if (!fs::is_directory(base)) {
    state.SkipWithError("no such folder");
    return;
  }
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  const fs::path root = base / ("kx_segmented_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  engine::Application::SetRootPath(root.string());
  const std::string output = engine::Application::PersistentDataPath() + "/appcache/patches/1.0/mainpkgs/big.pkg";
  Servers();
  ThroughDownloader(output);  // warm the page cache and the connections
  double downloaderSeconds = 0;
  double curlSeconds = 0;
  bool downloaderFirst = true;
  g_frames = 0;
  for (auto _ : state) {
    double ours = 0;
    double curl = 0;
    if (downloaderFirst) {
      ours = ThroughDownloader(output);
      curl = ThroughCurl();
    } else {
      curl = ThroughCurl();
      ours = ThroughDownloader(output);
    }
    downloaderFirst = !downloaderFirst;
    downloaderSeconds += ours;
    curlSeconds += curl;
    state.SetIterationTime(ours);
  }
  fs::remove_all(root);
  const double mebibytes = static_cast<double>(state.iterations()) * (kSize >> 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["downloader_MiB_per_s"] = benchmark::Counter(mebibytes / downloaderSeconds);
  state.counters["curl_MiB_per_s"] = benchmark::Counter(mebibytes / curlSeconds);
  state.counters["over_curl"] = benchmark::Counter(curlSeconds / downloaderSeconds);
  state.counters["frames_per_download"] =
      benchmark::Counter(static_cast<double>(g_frames) / static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_SegmentedDownload64MiB, disk, fs::temp_directory_path())
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentedDownload64MiB, memory, fs::path("/dev/shm"))
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
