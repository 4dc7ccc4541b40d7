#include "launch/AppRepair.h"

#include <filesystem>

#include "audio/SoundKitManager.h"
#include "engine/core/ComponentRegistry.h"
#include "launch/AppConfigManager.h"
#include "launch/SafeFiles.h"
#include "launch/UpdateManager.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace {

void RemoveFolder(const std::string& path) {
  // std::filesystem throws filesystem_error (a std::exception) on failure: it reaches the caller.
  if (std::filesystem::exists(path)) SafeRemoveTree(path);
}

}  // namespace

std::string AppRepair::PatchesVersionFolder() { return AppConfigManager::BuildPatchesCacheAppVersionHomePath(); }

std::string AppRepair::GameCacheFolder() { return AppConfigManager::BuildGameCacheHomePath(); }

void AppRepair::RepairAll() {
  RemovePatchesPath();
  RemoveGameCachePath();
}

void AppRepair::RemovePatchesPath() {
  SoundKitManager::Deinitialize();
  const std::string folder = PatchesVersionFolder();
  if (!std::filesystem::exists(folder)) return;
  // Unmount before deleting, so no mounted package points into a deleted folder. A copy: the list
  // is the update's and changes with its next run.
  const std::vector<ResPkgPtr> packages = UpdateManager::respkgs();
  for (const ResPkgPtr& package : packages) {
    if (package != nullptr) ResourceManager::Unmount(package->Path, "");
  }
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
