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
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "launch/SegmentedDownloader.h"
#include "support/NginxServer.h"

#include "DownloadAgainstCurl.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = kxbench::kDownloadSize;
// Frames the timed downloads ran: back to back here, where a client runs 30 a second, so the count
// shows how much each frame's pump drained.
std::int64_t g_frames = 0;

struct Nodes {
  kxtest::NginxServer a;
  kxtest::NginxServer b;
  std::vector<std::uint32_t> crcs;
  Nodes() {
    const std::vector<std::uint8_t> bytes = kxbench::DownloadBytes();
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
  if (!downloader->StartDownload({Servers().a.Url("/res/big.pkg?v=1"), Servers().b.Url("/res/big.pkg?v=1")},
                                 Servers().crcs, kSize, output, &finish, 10)) {
    throw std::runtime_error("the download did not start");
  }
  g_frames += kxbench::RunFramesUntil(start, [&] { return finish.done; });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine::Object::DestroyImmediate(object);
  if (finish.errors != 0 || fs::file_size(output) != kSize) throw std::runtime_error("the download failed");
  return seconds;
}

void BM_SegmentedDownload64MiB(benchmark::State& state, const fs::path& base) {
  const fs::path root = kxbench::StartEngineUnder(state, base, "kx_segmented_bench");
  if (root.empty()) return;
  const std::string output = engine::Application::PersistentDataPath() + "/appcache/patches/1.0/mainpkgs/big.pkg";
  Servers();
  ThroughDownloader(output);  // warm the page cache and the connections
  g_frames = 0;
  kxbench::CompareWithCurl(state, "downloader", Servers().a.Url("/res/big.pkg"),
                           [&] { return ThroughDownloader(output); });
  fs::remove_all(root);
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
