// Download of a 64 MiB file from nginx on loopback: through the engine's HTTP layer (pumped back to
// back, the body streamed to a handler that keeps nothing) against the curl command line tool
// writing to /dev/null, the same file in the same run. Each iteration runs both, alternating which
// goes first; "over_curl" is the layer's throughput over curl's (the goal is at least 0.9).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/http/WebRequest.h"
#include "support/NginxServer.h"

#include "DownloadAgainstCurl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = kxbench::kDownloadSize;

kxtest::NginxServer& Server() {
  // A static object, so that nginx is stopped at exit.
  static kxtest::NginxServer server;
  static const bool written = [] {
    server.WriteFile("big.bin", kxbench::DownloadBytes());
    return true;
  }();
  (void)written;
  return server;
}

double ThroughLayer() {
  std::uint64_t received = 0;
  engine::WebRequest request(Server().Url("/big.bin"), "GET");
  request.SetDownloadHandler(std::make_shared<engine::DownloadHandlerScript>([&](const std::uint8_t*, std::size_t n) {
    received += n;
    return true;
  }));
  const auto start = Clock::now();
  request.Send();
  while (!request.IsDone()) engine::WebRequest::Pump();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (request.GetResult() != engine::WebRequest::Result::Success || received != kSize) {
    throw std::runtime_error("layer download failed: " + request.Error());
  }
  return seconds;
}

void BM_Download64MiB(benchmark::State& state) {
  engine::Engine::Reset();
  Server();
  ThroughLayer();  // warm the page cache and the connection
  kxbench::CompareWithCurl(state, "layer", Server().Url("/big.bin"), ThroughLayer);
}

BENCHMARK(BM_Download64MiB)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
