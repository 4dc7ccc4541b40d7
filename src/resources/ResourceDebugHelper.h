#pragma once
// The resource-debug service: a developer facility that mirrors single files from a plain HTTP file
// server into the temporary cache folder, one cache folder for assets and one for files of the
// virtual file system. Initialize takes the app configuration's debug server and its two switches;
// with both off it does nothing. Nothing in the client calls it, and scripts do not see it.
//
// Only the set-up is here so far: the mirroring itself (Sync) waits for the engine's HTTP layer.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace kx {

class ResourceDebugHelper {
 public:
  ResourceDebugHelper() = delete;

  // Attempts per mirrored file.
  static inline std::int32_t MaxRetry = 5;

  // With either switch on: the cache folders "DebugCacheAssets" and "DebugCacheVFS" under the
  // temporary cache folder (made now), the platform's name and "http://" + server + "/". A cache
  // folder that cannot be had is logged and leaves everything as it was.
  static void Initialize(const std::string& resDebugServer, bool enableVFS, bool enableAssets);

  static const std::string& CacheDirAssets() { return cacheDirAssets; }
  static const std::string& CacheDirVFS() { return cacheDirVFS; }
  // cacheDirVFS + "/" + platform + "/main".
  static std::string VFSCacheDir() { return cacheDirVFS + "/" + platform + "/main"; }
  static const std::string& Platform() { return platform; }
  static const std::string& Server() { return serverAddress; }
  static bool DebugVFS() { return debugVFS; }
  static bool DebugAssets() { return debugAssets; }

 private:
  static void ResetStatics();

  static inline std::string cacheDirAssets;
  static inline std::string cacheDirVFS;
  static inline std::string platform;  // "Android", "iOS" or "PC"
  static inline std::string serverAddress;
  static inline bool debugVFS = false;
  static inline bool debugAssets = false;
};

}  // namespace kx
