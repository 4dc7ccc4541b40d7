#pragma once
// The resource-debug service: a developer facility that mirrors single files from a plain HTTP file
// server into the temporary cache folder, one cache folder for assets and one for files of the
// virtual file system. Initialize takes the app configuration's debug server and its two switches;
// with both off it does nothing. Nothing in the client calls it, and scripts do not see it.
//
// Each cached copy carries the server's modification time in its own file times (see
// EncodeFileTime), from which the weak entity tag the server gave is rebuilt, so an unchanged file is
// answered 304 and not fetched again. Sync blocks for the whole transfer.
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

  // Mirror one file of the server into the asset cache, or into the file-system cache under
  // platform + "/main/", and give its local path (whether or not a copy is there: after MaxRetry
  // failed attempts it holds the earlier copy, if any; a copy is replaced only whole). A path that is
  // empty, absolute or holds an empty, "." or ".." part is refused with an error line and gives "",
  // as does a call before Initialize made the folders.
  static std::string SyncAssets(const std::string& path);
  static std::string SyncVFS(const std::string& path);

  // The server's modification time (milliseconds since 1970-01-01 UTC) kept in a file's times so
  // whole seconds suffice: the last-write time holds it with its last three digits zeroed, the
  // last-access time (time mod 1000) * 1000 + (time div 1,000,000) * 1,000,000. Decode gives it back
  // in lower-case hexadecimal, as the entity tag carries it. Both throw on a file error.
  static void EncodeFileTime(const std::string& file, std::int64_t time);
  static std::string DecodeFileTime(const std::string& file);

  // The longest a single attempt may take, in seconds, so a stalled server cannot hold the caller.
  static constexpr int kAttemptTimeoutSeconds = 300;

 private:
  static void ResetStatics();
  static std::string Sync(const std::string& path, const std::string& cacheDir);

  static inline std::string cacheDirAssets;
  static inline std::string cacheDirVFS;
  static inline std::string platform;  // "Android", "iOS" or "PC"
  static inline std::string serverAddress;
  static inline bool debugVFS = false;
  static inline bool debugAssets = false;
};

}  // namespace kx
