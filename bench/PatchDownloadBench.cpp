// Patch download of a 64 MiB patch from one nginx node on loopback (its HEAD, the GET written to the
// partial file, the flushed move into place and the CRC check in slices, driven by engine frames
// back to back), against the curl command line tool fetching the same file to /dev/null in the same
// run. Each iteration runs both, alternating which goes first; "over_curl" is the patch download's
// throughput over curl's (the goal is at least 0.9).
//
// Two data folders, as in SegmentedDownloadBench: "disk" under the system's temporary folder and
// "memory" under /dev/shm (when there is one), where the flush does not wait for a disk.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "launch/IUpdateListener.h"
#include "launch/PatchDownload.h"
#include "launch/ResPkg.h"
#include "support/NginxServer.h"

#include "DownloadAgainstCurl.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = kxbench::kDownloadSize;
// Frames the timed downloads ran: back to back here, where a client runs 30 a second, so the count
// shows how much each frame's pump drained.
std::int64_t g_frames = 0;

struct Node {
  kxtest::NginxServer server;
  std::uint32_t crc = 0;
  Node() {
    const std::vector<std::uint8_t> bytes = kxbench::DownloadBytes();
    server.WriteFile("cdn/1.0/1_2.pkg", bytes);
    crc = static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(kSize)));
  }
};

Node& Server() {
  static Node node;  // static, so that nginx is stopped at exit
  return node;
}

class Host : public engine::ScriptComponent {
  KX_COMPONENT(Host)
};

struct Quiet : kx::IUpdateListener {
  int errors = 0;
  void OnCheckPatches() override {}
  void OnCheckPatchesError(const std::string&) override {}
  void OnUpdateLocalResVersion(std::int32_t) override {}
  void OnUpdateMaxResVersion(std::int32_t) override {}
  engine::Task OnShouldStartDownload(std::int64_t) override { co_return; }
  void OnMainPkgStartUpdate() override {}
  void OnMainPkgCompleteUpdate() override {}
  void OnNoPatch() override {}
  void OnPatchDownloadStart(const std::string&, const std::string&) override {}
  void OnPatchDownloadFromBreakPoint(const std::string&, std::int64_t) override {}
  void OnPatchDownloadProgress(const std::string&, std::int64_t, std::int64_t, std::int64_t) override {}
  void OnPatchDownloadError(const std::string&, kx::UpdateError, const std::string&) override { ++errors; }
  void OnPatchDownloadFinish(const std::string&, std::uint32_t) override {}
  void OnPatchCrcInvalid(const std::string&, std::uint32_t) override { ++errors; }
  void OnPatchCrcFinish(const std::string&) override {}
  void OnPatchUpdateSuccess(const std::vector<kx::ResPkgPtr>&) override {}
  void OnUpdateStop() override {}
};

double ThroughPatchDownload(const fs::path& folder) {
  auto patch = std::make_shared<kx::Patch>();
  patch->Name = "1_2.pkg";
  patch->Size = static_cast<std::uint32_t>(kSize);
  patch->Crc = Server().crc;
  patch->Path = (folder / patch->Name).string();
  fs::remove(patch->Path);
  Quiet quiet;
  kx::PatchDownload::Context context;
  context.listener = &quiet;
  context.patchBase = Server().server.Url("/cdn/1.0/");
  context.cdnVersion = std::string("1");  // moved in: GCC 12 warns wrongly on assigning a literal here

  engine::GameObject* object = engine::GameObject::Create("UpdateManager");
  auto* host = object->AddComponent<Host>();
  const auto start = Clock::now();
  const engine::Coroutine task = host->StartCoroutine(kx::PatchDownload::DownloadPatch(patch, context));
  g_frames += kxbench::RunFramesUntil(start, [&] { return task.IsFinished(); });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine::Object::DestroyImmediate(object);
  if (!patch->Ready || quiet.errors != 0 || fs::file_size(patch->Path) != kSize) {
    throw std::runtime_error("the patch download failed");
  }
  return seconds;
}

void BM_PatchDownload64MiB(benchmark::State& state, const fs::path& base) {
  const fs::path root = kxbench::StartEngineUnder(state, base, "kx_patch_bench");
  if (root.empty()) return;
  const fs::path folder = fs::path(engine::Application::PersistentDataPath()) / "appcache/patches/1.0/patches";
  fs::create_directories(folder);
  Server();
  ThroughPatchDownload(folder);  // warm the page cache and the connection
  g_frames = 0;
  kxbench::CompareWithCurl(state, "patch", Server().server.Url("/cdn/1.0/1_2.pkg"),
                           [&] { return ThroughPatchDownload(folder); });
  fs::remove_all(root);
  state.counters["frames_per_download"] =
      benchmark::Counter(static_cast<double>(g_frames) / static_cast<double>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_PatchDownload64MiB, disk, fs::temp_directory_path())
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PatchDownload64MiB, memory, fs::path("/dev/shm"))
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
