#include "resources/ResourceDebugHelper.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"

namespace kx {

void ResourceDebugHelper::ResetStatics() {
  MaxRetry = 5;
  cacheDirAssets.clear();
  cacheDirVFS.clear();
  platform.clear();
  serverAddress.clear();
  debugVFS = false;
  debugAssets = false;
}

void ResourceDebugHelper::Initialize(const std::string& resDebugServer, bool enableVFS, bool enableAssets) {
  static const bool registered = (SingletonRegistry::Register(&ResourceDebugHelper::ResetStatics), true);
  (void)registered;
  if (!enableVFS && !enableAssets) return;

  namespace fs = std::filesystem;
  std::string cache;
  try {
    cache = engine::Application::TemporaryCachePath();
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
  if (cache.empty()) {
    Logger::LogError("[ResourceDebugHelper] Application.temporaryCachePath error");
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(cache, ec)) {
    Logger::LogError("[ResourceDebugHelper] Application.temporaryCachePath not exists");
    return;
  }
  const std::string assets = (fs::path(cache) / "DebugCacheAssets").string();
  const std::string vfs = (fs::path(cache) / "DebugCacheVFS").string();
  try {
    fs::create_directories(assets);
    fs::create_directories(vfs);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return;
  }
  cacheDirAssets = assets;
  cacheDirVFS = vfs;
  platform = engine::Application::Platform() == engine::RuntimePlatform::Android ? "Android" : "PC";
  serverAddress = "http://" + resDebugServer + "/";
  debugVFS = enableVFS;
  debugAssets = enableAssets;
}

}  // namespace kx
