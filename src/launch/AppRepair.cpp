#include "launch/AppRepair.h"

#include <filesystem>

#include "core/SingletonRegistry.h"
#include "engine/core/ComponentRegistry.h"
#include "launch/AppConfigManager.h"
#include "launch/SafeFiles.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace {

void RemoveFolder(const std::string& path) {
  // std::filesystem throws filesystem_error (a std::exception) on failure: it reaches the caller.
  if (std::filesystem::exists(path)) SafeRemoveTree(path);
}

}  // namespace

std::vector<std::string>& AppRepair::UpdatedPackagePaths() {
  static std::vector<std::string> paths;
  static const bool registered = [] {
    SingletonRegistry::Register([] { UpdatedPackagePaths().clear(); });
    return true;
  }();
  (void)registered;
  return paths;
}

std::string AppRepair::PatchesVersionFolder() { return AppConfigManager::BuildPatchesCacheAppVersionHomePath(); }

std::string AppRepair::GameCacheFolder() { return AppConfigManager::BuildGameCacheHomePath(); }

void AppRepair::RepairAll() {
  RemovePatchesPath();
  RemoveGameCachePath();
}

void AppRepair::RemovePatchesPath() {
  // The sound manager's deinitialisation comes first; the sound layer has nothing to release yet.
  const std::string folder = PatchesVersionFolder();
  if (!std::filesystem::exists(folder)) return;
  // Unmount before deleting, so no mounted package points into a deleted folder.
  for (const std::string& path : UpdatedPackagePaths()) ResourceManager::Unmount(path, "");
  SafeRemoveTree(folder);
}

void AppRepair::RemoveGameCachePath() { RemoveFolder(GameCacheFolder()); }

void AppRepair::RemoveUserCachePath() { RemoveFolder(AppConfigManager::BuildUserCacheHomePath()); }

void AppRepair::Register() { engine::ComponentRegistry::Register<AppRepair>(); }

void AppRepair::RepairServerlist() {
  AppConfigManager::m_bServerListUpdateSuccess = false;
  ServerlistManager::Initialize();
  ServerlistManager::ForceUpdateServerlist();
}

void AppRepair::OnDownloadServerlistSuccess() {
  AppConfigManager::m_bServerListUpdateSuccess = true;
  UpdateServerlistComplete();
}

void AppRepair::OnDownloadServerlistFailed(const std::string&) { UpdateServerlistComplete(); }

void AppRepair::OnDownloadServerlistNoUpdate() { UpdateServerlistComplete(); }

void AppRepair::UpdateServerlistComplete() {
  ServerlistManager::MountPath();
  ServerlistManager::Deinitialize();
  // A copy: the delegate may replace itself.
  const AppRepairDelegate tell = appRepairDelegate;
  if (tell) tell(MSG_REPAIR_SERVERLIST, true, "");
}

}  // namespace kx
