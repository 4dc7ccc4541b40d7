#pragma once
// Shared by the content-update tests: a fresh data root per test, content built at test time, and
// listeners that record what they are told.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "launch/SegmentedDownloader.h"
#include "native/zip/ZipWriter.h"
#include "support/TestSupport.h"

namespace kxtest {

class LaunchFolderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The process id too: other checkouts on the machine run these same tests at the same time.
    root = std::filesystem::path(::testing::TempDir()) /
           ("kx_cdn_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    engine::Application::SetRootPath(root.string());
    persistent = engine::Application::PersistentDataPath();
    mainPkgs = persistent / "appcache/patches/1.0/mainpkgs";
  }
  void TearDown() override {
    EngineTest::TearDown();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  std::filesystem::path persistent;
  std::filesystem::path mainPkgs;
};

// Frames with a short pause after each, so that the engine clock (a 30th of a second a frame) does
// not run far ahead of the servers' threads: a request's time-out of a few engine seconds then
// lasts long enough in real time for a loaded machine to answer.
inline bool PacedFramesUntil(const std::function<bool()>& done) {
  return FramesUntil([&] {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return false;
  });
}

// Bytes that differ at every offset within a segment and between segments.
inline std::vector<std::uint8_t> ContentBytes(std::size_t n, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

inline std::uint32_t Crc(const std::uint8_t* data, std::size_t n) {
  return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

// zlib's CRC of every 8 MiB segment.
inline std::vector<std::uint32_t> SegmentCrcs(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> crcs;
  const std::size_t seg = kx::SegmentedDownloader::SEGMENT_SIZE;
  for (std::size_t at = 0; at < bytes.size(); at += seg) crcs.push_back(Crc(bytes.data() + at, std::min(seg, bytes.size() - at)));
  return crcs;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::uint8_t* data, std::size_t n) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// The file every content package of the update tests holds, telling which package it came from.
inline constexpr const char* kMarker = "marker.txt";

// A package holding the marker file, and some filler so that sizes differ.
inline std::vector<std::uint8_t> MarkerPackage(const std::string& marker, std::size_t filler = 1000, std::uint32_t seed = 1) {
  native::zip::ZipWriter zip;
  zip.AddStored(kMarker, marker);
  const auto bytes = ContentBytes(filler, seed);
  zip.AddStored("filler.bin", bytes);
  return zip.Finish();
}

// A file as the delivery network publishes it.
struct Published {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The patch list: main packages with their segment checksums, then the patches with theirs.
inline std::string PatchesJson(int maxVersion, const std::vector<Published>& mainPkgs, const std::vector<Published>& patches) {
  std::string text = "{\"MaxVersion\":\"" + std::to_string(maxVersion) + "\",\"Package\":[";
  for (std::size_t i = 0; i < mainPkgs.size(); ++i) {
    const auto& pkg = mainPkgs[i];
    text += (i ? "," : "") + std::string("{\"Name\":\"") + pkg.name + "\",\"Size\":\"" + std::to_string(pkg.bytes.size()) +
            "\",\"SegCrc\":[";
    const auto crcs = SegmentCrcs(pkg.bytes);
    for (std::size_t k = 0; k < crcs.size(); ++k) text += (k ? "," : "") + std::string("\"") + std::to_string(crcs[k]) + "\"";
    text += "]}";
  }
  text += "],\"Patch\":[";
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const auto& patch = patches[i];
    text += (i ? "," : "") + std::string("{\"Name\":\"") + patch.name + "\",\"Size\":\"" +
            std::to_string(patch.bytes.size()) + "\",\"Crc\":\"" +
            std::to_string(Crc(patch.bytes.data(), patch.bytes.size())) + "\"}";
  }
  return text + "]}";
}

struct DownloadEvents : kx::SegmentedDownloader::IListener {
  std::vector<std::string> got;  // "start", "finish", "error <type> <code>"
  std::vector<std::string> messages;
  std::int64_t lastBytes = -1;
  std::int64_t lastTotal = -1;
  int progressCount = 0;
  bool finished = false;
  // Set to stop the download from inside the error event once that many errors came.
  kx::SegmentedDownloader* stopAt = nullptr;
  int stopAfterErrors = 0;

  void OnDownloadStart() override { got.push_back("start"); }
  void OnDownloadFinish() override {
    got.push_back("finish");
    finished = true;
  }
  void OnDownloadError(kx::SegmentedDownloader::ErrorType type, std::int64_t code, const std::string& error) override {
    got.push_back("error " + std::to_string(static_cast<int>(type)) + " " + std::to_string(code));
    messages.push_back(error);
    if (stopAt && Errors() >= stopAfterErrors) stopAt->StopDownload();
  }
  void OnDownloadProgress(float, std::int64_t currBytes, std::int64_t totalBytes, std::int64_t) override {
    ++progressCount;
    lastBytes = currBytes;
    lastTotal = totalBytes;
  }
  int Errors() const {
    int n = 0;
    for (const auto& e : got) n += e.rfind("error", 0) == 0;
    return n;
  }
  int Count(const std::string& event) const {
    int n = 0;
    for (const auto& e : got) n += e == event;
    return n;
  }
};

}  // namespace kxtest
