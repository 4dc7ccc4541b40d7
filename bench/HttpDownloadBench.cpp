// Download of a 64 MiB file from nginx on loopback: through the engine's HTTP layer (pumped back to
// back, the body streamed to a handler that keeps nothing) against the curl command line tool
// writing to /dev/null, the same file in the same run. Each iteration runs both, alternating which
// goes first; "over_curl" is the layer's throughput over curl's (the goal is at least 0.9).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/http/WebRequest.h"
#include "support/NginxServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = std::size_t{64} << 20;

kxtest::NginxServer& Server() {
  // A static object, so that nginx is stopped at exit.
  static kxtest::NginxServer server;
  static const bool written = [] {
    std::vector<std::uint8_t> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    server.WriteFile("big.bin", bytes);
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

double ThroughCurl() {
  const std::string command = "curl -s -f -o /dev/null '" + Server().Url("/big.bin") + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) throw std::runtime_error("curl failed (is the curl tool installed?)");
  return seconds;
}

void BM_Download64MiB(benchmark::State& state) {
  engine::Engine::Reset();
  Server();
  ThroughLayer();  // warm the page cache and the connection
  double layerSeconds = 0;
  double curlSeconds = 0;
  bool layerFirst = true;
  for (auto _ : state) {
    double layer = 0;
    double curl = 0;
    if (layerFirst) {
      layer = ThroughLayer();
      curl = ThroughCurl();
    } else {
      curl = ThroughCurl();
      layer = ThroughLayer();
    }
    layerFirst = !layerFirst;
    layerSeconds += layer;
    curlSeconds += curl;
    state.SetIterationTime(layer);
  }
  const double mebibytes = static_cast<double>(state.iterations()) * (kSize >> 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["layer_MiB_per_s"] = benchmark::Counter(mebibytes / layerSeconds);
  state.counters["curl_MiB_per_s"] = benchmark::Counter(mebibytes / curlSeconds);
  state.counters["over_curl"] = benchmark::Counter(curlSeconds / layerSeconds);
}

BENCHMARK(BM_Download64MiB)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
